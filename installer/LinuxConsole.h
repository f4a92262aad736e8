#pragma once

#include "IConsole.h"

// Writes to the process's standard streams, optionally redirected into files
// (opened for appending; the same path for both shares one file).
class LinuxConsole : public IConsole {
public:
    LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText);
    void write(const std::wstring& text) override;
    void writeError(const std::wstring& text) override;
    void writeLine(const std::wstring& text) override;
    void writeErrorLine(const std::wstring& text) override;
};
