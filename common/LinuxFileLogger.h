#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "ILogger.h"

// Writes records to a file. An existing file of that name is first moved to
// "<name>.<n>" with n one greater than the largest numeric suffix beside it.
// Failures raise LauncherException code 10.
class LinuxFileLogger : public ILogger {
public:
    LinuxFileLogger(const std::wstring& path, int pid);
    ~LinuxFileLogger() override;

    LinuxFileLogger(const LinuxFileLogger&) = delete;
    LinuxFileLogger& operator=(const LinuxFileLogger&) = delete;

    void log(const std::wstring& level, const wchar_t* className, const wchar_t* file, int line,
             const wchar_t* func, const std::wstring& message) override;
    void flush() override;

    // Closes the file under the log mutex; later records are discarded.
    void close();

    // Steps of the rotation, public for tests.
    static std::string getDirectoryName(const std::string& upath);
    static std::string getFileName(const std::string& upath);
    // true and index set when entryName is fileName, one character and a
    // number; isLogFile set when entryName equals fileName.
    static bool getRotationIndex(const std::string& entryName, const std::string& fileName, bool& isLogFile,
                                 int64_t& index);

private:
    FILE* file;
    int pid;
};
