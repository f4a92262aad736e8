#pragma once

#include <string>

#include "IConsole.h"
#include "IFileUtils.h"
#include "IProcessUtils.h"
#include "ISystemUtils.h"

// The single entry point to the operating system.
class IOsUtilsFactory {
public:
    virtual ~IOsUtilsFactory() = default;

    // The process-wide factory; never null; safe from any thread.
    static IOsUtilsFactory* getInstance();

    virtual IFileUtils* getFileUtils() = 0;
    virtual IProcessUtils* getProcessUtils() = 0;
    virtual ISystemUtils* getSystemUtils() = 0;
    // "\n"; the same object on every call.
    virtual const std::wstring& getLineSeparator() = 0;
    // A new console owned by the caller; empty paths mean no redirection.
    // Redirection failures are reported in errorText.
    virtual IConsole* createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                                    std::wstring& errorText) = 0;
    // The same with the destination files opened already (by
    // IFileUtils::createDestination; -1 where a path is to be opened): the
    // streams write into those files, nothing is opened by the paths again.
    virtual IConsole* createConsole(const std::wstring& stdoutPath, int stdoutFile, const std::wstring& stderrPath,
                                    int stderrFile, std::wstring& errorText) = 0;
};

// getLastErrorText of the factory's system utilities: "(errno) text" of the
// current errno; call right after the failure.
std::wstring lastErrorText();
