#pragma once

#include "IProcessUtils.h"
#include "LauncherException.h"

class PosixProcessUtils : public IProcessUtils {
public:
    constexpr PosixProcessUtils() = default;
    std::vector<std::wstring> getCommandLineArgs() override;
    std::vector<std::wstring> convertArgs(int count, char** args) override;
    std::vector<std::wstring> convertArgs(int count, wchar_t** args) override;
    int getPid() override;
    std::wstring getExecutablePath() override;
    std::wstring getExecutableDirectory() override;
    void changeCurrentDirectory(const std::wstring& path) override;
    void sleepMilliseconds(uint64_t milliseconds) override;
    std::wstring getEnv(const std::wstring& name) override;
    bool getValidEnv(const std::wstring& name, std::wstring& value) override;
    void setEnv(const std::wstring& name, const std::wstring& value) override;
    int getOsType() override;
    bool isRoot() override;
    std::wstring runCommand(const std::wstring& executablePath, const std::vector<std::wstring>& arguments) override;
    std::wstring getApplicationDirectory() override;
};

// The path a symbolic link such as /proc/self/exe names, by the rules of
// getExecutablePath.
std::wstring readExecutableLink(const char* link);

// The refusal of a variable whose value (shown as toDisplayText shows it) is
// not valid UTF-8: IDS_ENV_HAS_INVALID_VALUE, code 2.
LauncherException makeInvalidEnvValueError(const std::wstring& name, const std::wstring& shownValue);
