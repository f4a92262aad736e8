#pragma once

#include "IOsUtilsFactory.h"
#include "PosixFileUtils.h"
#include "PosixProcessUtils.h"
#include "PosixSystemUtils.h"
#include "PosixWindowUtils.h"

// The installer's factory. None of its members holds data, so the one global
// instance is initialised statically and never destroyed.
class PosixUtilsFactory : public IOsUtilsFactory {
public:
    constexpr PosixUtilsFactory() = default;
    IFileUtils* getFileUtils() override;
    IProcessUtils* getProcessUtils() override;
    ISystemUtils* getSystemUtils() override;
    IWindowUtils* getWindowUtils() override;
    const std::wstring& getLineSeparator() override;
    IConsole* createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                            std::wstring& errorText) override;

private:
    PosixFileUtils fileUtils;
    PosixProcessUtils processUtils;
    PosixSystemUtils systemUtils;
    PosixWindowUtils windowUtils;
};
