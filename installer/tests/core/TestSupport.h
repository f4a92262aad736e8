#pragma once

#include <string>

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::wstring wpath() const;
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string dir;
};

// Sets (or, with a null value, unsets) an environment variable for a scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name;
    std::string saved;
    bool wasSet;
};

// Changes the working directory for a scope.
class CwdGuard {
public:
    explicit CwdGuard(const std::string& directory);
    ~CwdGuard();
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    std::string saved;
};

// Creates parent directories as needed.
void writeTextFile(const std::string& path, const std::string& content, unsigned mode = 0644);
void makeDirectories(const std::string& path);
void makeSymlink(const std::string& target, const std::string& linkPath);
std::string readTextFile(const std::string& path);

// The real JDK 17 home the build uses, and its libjvm.so.
std::string realJdkHome();
std::string realLibJvm();

// Pieces of a fake Java home under home.
void addRealLibJvm(const std::string& home, const std::string& subPath = "lib/server");
void add32BitLibJvm(const std::string& home, const std::string& subPath = "lib/server");
void addReleaseFile(const std::string& home, const std::string& content);
// bin/java as a shell script that prints the given text to standard error.
void addJavaScript(const std::string& home, const std::string& output);
