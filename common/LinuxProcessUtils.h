/*
 * Declares the Linux process utilities behind IProcessUtils. MAX_PATH_LENGTH, defined after the
 * class, sizes the executable path buffer. The second changeCurrentDirectory takes a directory
 * descriptor already opened and checked; the path-only overload opens one and calls it.
 */
#pragma once

#include "IProcessUtils.h"

class LinuxProcessUtils : public IProcessUtils {
public:
    std::vector<std::wstring> getCommandLineArgs() override;
    std::vector<std::wstring> convertArgs(int count, char** arguments) override;
    std::vector<std::wstring> convertArgs(int count, wchar_t** arguments) override;
    int getPid() override;
    std::wstring getExecutablePath() override;
    std::wstring getExecutableDirectory() override;
    void changeCurrentDirectory(const std::wstring& path) override;
    void changeCurrentDirectory(const std::wstring& path, int directory) override;
    void sleepMilliseconds(int64_t milliseconds) override;
    std::wstring getEnv(const wchar_t* name) override;
    std::wstring getStrictEnv(const wchar_t* name) override;
};

// Maximum path length in bytes (buffer size for executable path and arguments).
constexpr int MAX_PATH_LENGTH = 4096;
