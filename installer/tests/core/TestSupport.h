#pragma once

#include <string>

#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using testsupport::readFile;

// A temporary directory (see testsupport::TempDir) with its path as the
// classes under test take it.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("installer-test") {}
    std::wstring wpath() const { return std::wstring(path().begin(), path().end()); }
};

using testsupport::ScopedEnv;

// Creates parent directories as needed.
void writeTextFile(const std::string& path, const std::string& content, unsigned mode = 0644);
void makeDirectories(const std::string& path);
void makeSymlink(const std::string& target, const std::string& linkPath);

// The real JDK 17 home the build uses, and its libjvm.so.
std::string realJdkHome();
std::string realLibJvm();

// Pieces of a fake Java home under home.
void addRealLibJvm(const std::string& home, const std::string& subPath = "lib/server");
void add32BitLibJvm(const std::string& home, const std::string& subPath = "lib/server");
void addReleaseFile(const std::string& home, const std::string& content);
// bin/java as a shell script that prints the given text to standard error.
void addJavaScript(const std::string& home, const std::string& output);
