#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ILogger.h"
#include "Logger.h"
#include "StringUtils.h"

// The source file as a wide text, for the file argument of log calls.
#define LOG_WIDEN_IMPL(x) L##x
#define LOG_WIDEN(x) LOG_WIDEN_IMPL(x)
#define LOG_WFILE LOG_WIDEN(__FILE__)

// Text of one log-call argument.
inline std::wstring toLogValue(const wchar_t* value) {
    return value;
}
inline std::wstring toLogValue(const std::wstring& value) {
    return value;
}
inline std::wstring toLogValue(const char* value) {
    return toWide(value);
}
inline std::wstring toLogValue(int value) {
    return toWString(static_cast<long>(value));
}
inline std::wstring toLogValue(long value) {
    return toWString(value);
}
inline std::wstring toLogValue(unsigned long value) {
    return toWString(value);
}
inline std::wstring toLogValue(unsigned long long value) {
    return toWString(value);
}
inline std::wstring toLogValue(bool value) {
    return value ? L"true" : L"false";
}

// Every item followed by the separator (the last one included).
std::wstring joinStrings(const std::vector<std::wstring>& items, const wchar_t* separator);

inline void writeLogArgs(std::wostream&, bool, bool) {}

// Writes the arguments as " key=value, key=value" (keys and values quoted
// by writeLogValue).
template <typename First, typename... Rest>
void writeLogArgs(std::wostream& out, bool isKey, bool isFirst, const First& first, const Rest&... rest) {
    if (isFirst) {
        out << L' ';
    } else if (isKey) {
        out << L", ";
    } else {
        out << L'=';
    }
    writeLogValue(out, toLogValue(first));
    writeLogArgs(out, !isKey, false, rest...);
}

// One record: the message followed by its key=value arguments.
template <typename... Args>
void logMessage(ILogger* logger, const std::wstring& level, const wchar_t* className, const wchar_t* file, int line,
                const wchar_t* func, const std::wstring& message, const Args&... args) {
    std::wostringstream out;
    writeLogArgs(out, true, true, args...);
    logger->log(level, className, file, line, func, message + out.str());
}
