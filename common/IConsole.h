#pragma once

#include <string>

// The program's console: UTF-8 text on standard output or standard error.
class IConsole {
public:
    virtual ~IConsole() = default;

    virtual void write(const std::wstring& text) = 0;
    virtual void writeError(const std::wstring& text) = 0;
    virtual void writeLine(const std::wstring& text) = 0;
    virtual void writeErrorLine(const std::wstring& text) = 0;
};
