#pragma once

#include "IProcessUtils.h"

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
    void setEnv(const std::wstring& name, const std::wstring& value) override;
    int getOsType() override;
    bool isRoot() override;
    std::wstring runCommand(const std::wstring& executablePath, const std::vector<std::wstring>& arguments) override;
    std::wstring getApplicationDirectory() override;
};
