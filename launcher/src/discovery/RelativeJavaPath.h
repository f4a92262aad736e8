#pragma once

#include <string>

#include "LauncherException.h"

// What a relative path taken from the start directory names: the Java home,
// the JVM library, or the instance root (--instance), where launcher.yml's
// ${instance.root} values usually lead (the service's jars, its PID file).
enum class JavaPathKind { JavaHome, JvmLibrary, InstanceRoot };

// The refusal of a relative Java home, JVM library or instance root for its
// start directory (exit code 20), told apart from other failures so that a
// refused start makes nothing in that directory.
class RelativeJavaPathRefused : public LauncherOsException {
public:
    explicit RelativeJavaPathRefused(std::wstring message);
    RelativeJavaPathRefused(const RelativeJavaPathRefused& other);
    ~RelativeJavaPathRefused() override;
};

// A Java home, JVM library or instance root given by a relative path is
// looked up in the directory the launcher was started in, also when the
// service gets a work directory of its own, and root loads the library (or
// the jars the instance root leads to) found there. As root, that directory
// is then held to the start directory's rule (root's, not writable by all,
// every directory above it root's, so no other user can put a directory of
// their own in its place once it is checked); a refusal throws
// RelativeJavaPathRefused naming the path, the directory and the reason. An
// absolute path is the administrator's choice and is not looked at; a
// launcher that does not run as root looks at nothing either.
void requireStartDirectoryForRelativePath(const std::wstring& path, JavaPathKind kind);

// The refusal for a start without a work directory: the service would run in
// the refused directory too, so giving the path by its absolute path helps
// only with a work directory of root's given as well, and the refusal says so.
RelativeJavaPathRefused withoutWorkDirectory(const RelativeJavaPathRefused& refusal);
