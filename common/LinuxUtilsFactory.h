/*
 * Declares the Linux factory, whose utilities are plain members, so the pointers its getters
 * return stay valid as long as the factory.
 */
#pragma once

#include "IOsUtilsFactory.h"
#include "LinuxFileUtils.h"
#include "LinuxProcessUtils.h"
#include "LinuxSystemUtils.h"

class LinuxUtilsFactory : public IOsUtilsFactory {
public:
    /* Must stay constexpr: the factory's union storage is constant-initialised through it, which
       needs every member constexpr-constructible. */
    constexpr LinuxUtilsFactory() = default;

    IFileUtils* getFileUtils() override;
    IProcessUtils* getProcessUtils() override;
    ISystemUtils* getSystemUtils() override;
    const std::wstring& getLineSeparator() override;
    IConsole* createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                            std::wstring& errorText) override;
    IConsole* createConsole(const std::wstring& stdoutPath, int stdoutFile, const std::wstring& stderrPath,
                            int stderrFile, std::wstring& errorText) override;

private:
    LinuxFileUtils fileUtils;
    LinuxProcessUtils processUtils;
    LinuxSystemUtils systemUtils;
};
