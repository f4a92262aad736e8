#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Process operations. Never deleted through this interface.
class IProcessUtils {
public:
    virtual std::vector<std::wstring> getCommandLineArgs() = 0;
    virtual std::vector<std::wstring> convertArgs(int count, char** args) = 0;
    virtual std::vector<std::wstring> convertArgs(int count, wchar_t** args) = 0;
    virtual int getPid() = 0;
    // readlink of /proc/self/exe. A location that cannot be read or does not
    // fit is LauncherOsException IDS_UNABLE_TO_RESOLVE_PATH (code 20); one
    // that is not valid UTF-8 is refused with IDS_EXECUTABLE_PATH_NOT_UTF8
    // (code 2): a cut path would name another directory.
    virtual std::wstring getExecutablePath() = 0;
    // Absolute directory of the executable, symbolic links resolved.
    virtual std::wstring getExecutableDirectory() = 0;
    virtual void changeCurrentDirectory(const std::wstring& path) = 0;
    virtual void sleepMilliseconds(uint64_t milliseconds) = 0;
    // "" when unset. A value that is not valid UTF-8 is refused with
    // IDS_ENV_HAS_INVALID_VALUE naming the variable (code 2): a cut value
    // would mean something else.
    virtual std::wstring getEnv(const std::wstring& name) = 0;
    // The same without the refusal: true with the value ("" when unset), or
    // false with the value as toDisplayText shows it.
    virtual bool getValidEnv(const std::wstring& name, std::wstring& value) = 0;
    // Sets (overwrites) a variable of this process's environment.
    virtual void setEnv(const std::wstring& name, const std::wstring& value) = 0;
    // 1 on Linux.
    virtual int getOsType() = 0;
    virtual bool isRoot() = 0;
    // Runs the executable directly (no shell, no PATH search) with the given
    // arguments (argv[0] is the executable path) and returns what it wrote to
    // standard output and standard error together, as one text. An executable
    // that cannot be run gives "". Throws IDS_UNABLE_TO_START_PROCESS (code 20)
    // when no child process can be started or its output cannot be read.
    virtual std::wstring runCommand(const std::wstring& executablePath, const std::vector<std::wstring>& arguments) = 0;
    // Same as getExecutableDirectory.
    virtual std::wstring getApplicationDirectory() = 0;

protected:
    ~IProcessUtils() = default;
};
