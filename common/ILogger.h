#pragma once

#include <string>

// Sink of technical-log records.
class ILogger {
public:
    virtual ~ILogger() = default;

    // className, file and func are null-terminated wide texts (null allowed).
    virtual void log(const std::wstring& level, const wchar_t* className, const wchar_t* file, int line,
                     const wchar_t* func, const std::wstring& message) = 0;
    virtual void flush() = 0;
};
