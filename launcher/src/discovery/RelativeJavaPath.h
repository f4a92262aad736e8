#pragma once

#include <string>

#include "LauncherException.h"

// What a relative Java home or JVM library names.
enum class JavaPathKind { JavaHome, JvmLibrary };

// The refusal of a relative Java home or JVM library for its start directory
// (exit code 20), told apart from other failures so that a refused start
// makes nothing in that directory.
class RelativeJavaPathRefused : public LauncherOsException {
public:
    explicit RelativeJavaPathRefused(std::wstring message);
    RelativeJavaPathRefused(const RelativeJavaPathRefused& other);
    ~RelativeJavaPathRefused() override;
};

// A Java home or JVM library given by a relative path is looked up in the
// directory the launcher was started in, also when the service gets a work
// directory of its own, and root loads the library found there. As root,
// that directory is then held to the start directory's rule (root's, not
// writable by all, every directory above it root's, so no other user can
// put a directory of their own in its place once it is checked); a refusal
// throws RelativeJavaPathRefused naming the path, the directory and the
// reason. An absolute path is the administrator's choice and is not looked
// at; a launcher that does not run as root looks at nothing either.
void requireStartDirectoryForRelativePath(const std::wstring& path, JavaPathKind kind);
