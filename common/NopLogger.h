/*
 * Declares a logger that meets the ILogger interface while keeping nothing, reached through one
 * static instance that every caller shares.
 */
#pragma once

#include "ILogger.h"

// Discards every record.
class NopLogger : public ILogger {
public:
    constexpr NopLogger() = default;
    void log(const std::wstring& level, const wchar_t* className, const wchar_t* file, int line, const wchar_t* func,
             const std::wstring& message) override;
    void flush() override;

    // The single instance.
    static NopLogger& instance();
};
