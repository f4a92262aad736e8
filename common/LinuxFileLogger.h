#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ILogger.h"
#include "SafeOpen.h"

// Writes records to a file. An existing file of that name is first moved to
// "<name>.<n>" with n one greater than the largest numeric suffix beside it
// (further up when other launchers take that one meanwhile; the smallest
// free number when no larger one is left or its name is too long; a numbered
// copy is never replaced; a suffix that does not fit a signed 64-bit number,
// or after which none fits, is not counted). The log is then created anew
// with CREATED_LOG_MODE less the umask (as root, below another user's directory,
// with root's group and no ACL: see makesOwnIn), so it is this
// process's own file even when other launchers start on the same log at the
// same moment, and no other user reads it. A symbolic link anywhere in the
// path is followed only when it belongs to root or to the effective user, and
// the rotation and the new log act in the directory the path resolved to (see
// resolvePath); the log must be a regular file; its descriptor is
// close-on-exec. Failures raise LauncherException code 10; a failed rotation
// names the copy it tried.
class LinuxFileLogger : public ILogger {
public:
    LinuxFileLogger(const std::wstring& path, int pid);
    // The log at where, the place path was resolved to (see resolvePath):
    // the rotation and the new log act in that directory, by its descriptor,
    // and path is only shown in messages.
    LinuxFileLogger(const std::wstring& path, ResolvedPath where, int pid);
    ~LinuxFileLogger() override;

    LinuxFileLogger(const LinuxFileLogger&) = delete;
    LinuxFileLogger& operator=(const LinuxFileLogger&) = delete;

    void log(const std::wstring& level, const wchar_t* className, const wchar_t* file, int line, const wchar_t* func,
             const std::wstring& message) override;
    void flush() override;

    // Closes the file under the log mutex; later records are discarded.
    void close();
    // The process id written into later records (after the process detached).
    void setPid(int pid);

    // A step of the rotation, public for tests: true and index set when entryName is fileName, one character and a
    // number from 0 up to one less than the largest signed 64-bit number (a larger one, or one after which no
    // number fits, does not count); isLogFile set when entryName equals fileName.
    static bool getRotationIndex(const std::string& entryName, const std::string& fileName, bool& isLogFile,
                                 int64_t& index);

private:
    // Moves the existing log, the name of where, to its next free numbered
    // copy in the same directory.
    static void rotate(const ResolvedPath& where, const std::wstring& path);

    FILE* file;
    std::atomic<int> pid;
};
