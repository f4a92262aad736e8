#pragma once

// Support code of the stop tests: world-readable temporary directories, file
// locks, child processes running the stand-in target, a console that keeps
// what is written to it, and the technical log read back.

#include <sys/types.h>

#include <string>
#include <vector>

#include "IConsole.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace stoptest {

// Makes the message catalogue (English under the C locale) available.
void initLocalization();

using testsupport::pathExists;
using testsupport::readFile;
using testsupport::writeFile;

// A temporary directory (see testsupport::TempDir) that is world-readable, so
// that another user can run programs from it.
class TempDir : public testsupport::TempDir {
public:
    TempDir();
};

// Holds a write lock on a file (an open-file-description lock, as a running
// launcher holds its PID file) or, with forReading, a read lock, until
// destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path, bool forReading = false);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    int fd;
};

// A child process: the stand-in target (or any program), reaped on
// destruction (killed first when it still runs).
class Child {
public:
    // Runs program with args; when waitReady, waits for the "ready" line the
    // stand-in target prints.
    Child(const std::string& program, const std::vector<std::string>& args, bool waitReady);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return childPid; }
    // Waits for the child to end; its wait status.
    int reap();

private:
    pid_t childPid;
    bool reaped;
};

// Runs program with args to its end; standard output and standard error are
// collected into output, in the order written. Returns the exit code (128 +
// the signal number for a death by signal).
int runToEnd(const std::string& program, const std::vector<std::string>& args, std::string& output);

// The stand-in target program built with the tests.
std::string targetProgram();

// Waits (bounded) until the process has become a zombie or is gone.
bool waitUntilEnded(pid_t pid);

// A pid that no process has: a child that was started and reaped.
pid_t unusedPid();

// Keeps everything written to it, by stream.
class CapturingConsole : public IConsole {
public:
    void write(const std::wstring& text) override { out += text; }
    void writeError(const std::wstring& text) override { err += text; }
    void writeLine(const std::wstring& text) override { out += text + L"\n"; }
    void writeErrorLine(const std::wstring& text) override { err += text + L"\n"; }
    std::wstring out;
    std::wstring err;
};

// Starts the technical log in path (once per process).
void startLog(const std::string& path);
// Flushes the log and returns its content.
std::string logContent(const std::string& path);

std::wstring widen(const std::string& text);

} // namespace stoptest
