#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Process operations.
class IProcessUtils {
public:
    virtual ~IProcessUtils() = default;

    // Arguments from /proc/self/cmdline, program name first.
    virtual std::vector<std::wstring> getCommandLineArgs() = 0;
    // main's argument vector as wide text, index 0 included. An argument that
    // is not valid UTF-8 is refused: LauncherException code 1
    // (IDS_ARGUMENT_NOT_UTF8).
    virtual std::vector<std::wstring> convertArgs(int count, char** arguments) = 0;
    virtual std::vector<std::wstring> convertArgs(int count, wchar_t** arguments) = 0;
    virtual int getPid() = 0;
    // Path of the running executable; LauncherOsException (code 20) when it
    // cannot be determined.
    virtual std::wstring getExecutablePath() = 0;
    // Absolute directory of the executable, symbolic links resolved.
    virtual std::wstring getExecutableDirectory() = 0;
    // Enters the directory found as openWorkDirectory finds it (fchdir on its
    // descriptor, never chdir by name); IDS_CANNOT_CWD (path, why) when it is
    // missing or refused.
    virtual void changeCurrentDirectory(const std::wstring& path) = 0;
    // Enters the directory open as directory, found from path earlier (fchdir;
    // nothing is looked up by path again); IDS_CANNOT_CWD (path, why) when it
    // cannot.
    virtual void changeCurrentDirectory(const std::wstring& path, int directory) = 0;
    virtual void sleepMilliseconds(int64_t milliseconds) = 0;
    // Empty for an unset variable (and for a null name).
    virtual std::wstring getEnv(const wchar_t* name) = 0;
    // The same for a variable whose value must arrive whole (a Java home, JVM
    // options): a value that is not valid UTF-8 is refused with
    // LauncherException code 1 (IDS_ENV_NOT_UTF8) instead of being cut.
    virtual std::wstring getStrictEnv(const wchar_t* name) = 0;
};
