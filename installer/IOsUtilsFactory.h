#pragma once

#include <string>

#include "IConsole.h"
#include "IFileUtils.h"
#include "IProcessUtils.h"
#include "ISystemUtils.h"
#include "IWindowUtils.h"

// The process-wide provider of operating-system access.
class IOsUtilsFactory {
public:
    // The one statically initialised factory; usable before and after main.
    static IOsUtilsFactory* getInstance();

    virtual IFileUtils* getFileUtils() = 0;
    virtual IProcessUtils* getProcessUtils() = 0;
    virtual ISystemUtils* getSystemUtils() = 0;
    virtual IWindowUtils* getWindowUtils() = 0;
    // "\n"
    virtual const std::wstring& getLineSeparator() = 0;
    // A new console owned by the caller; empty paths mean no redirection.
    // Redirection failures are reported in errorText, never thrown.
    virtual IConsole* createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                                    std::wstring& errorText) = 0;

protected:
    ~IOsUtilsFactory() = default;
};

// getLastErrorText of the factory's system utilities; call right after the
// failure.
std::wstring lastErrorText();
