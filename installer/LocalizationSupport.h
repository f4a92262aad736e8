#pragma once

#include <cwchar>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "StringUtils.h"

// The message catalogue: one table chosen at construction. The first instance
// constructed becomes the process-wide one and stays so.
class LocalizationSupport {
public:
    // language: "en" or "ru" choose that table; any other non-empty code gives
    // English; "" chooses by the locale (locale name, then language).
    explicit LocalizationSupport(const std::wstring& language);
    ~LocalizationSupport();
    LocalizationSupport(const LocalizationSupport&) = delete;
    LocalizationSupport& operator=(const LocalizationSupport&) = delete;

    // Throws code 21 "LocalizationSupport was not initialized." before the
    // first instance exists.
    static LocalizationSupport& getInstance();
    // The text of the key, or the key itself when the table lacks it.
    std::wstring findMessage(const char* key) const;
    static std::wstring getMessage(const char* key);

private:
    std::map<std::string, const char*> messages;
};

// The value of the first option that contains "-Duser.language=", up to the
// first white space, unchanged; "" when there is none.
std::wstring getLanguageFromJvmOptions(const std::vector<std::wstring>& jvmOptions);

namespace localization_detail {

// Text values are shown with their control characters escaped
// (escapeControlCharacters).
inline std::wstring prepare(const std::wstring& value) {
    return escapeControlCharacters(value);
}
inline std::wstring prepare(const wchar_t* value) {
    return value ? escapeControlCharacters(value) : std::wstring();
}
inline std::wstring prepare(const char* value) {
    return escapeControlCharacters(toWide(value));
}
inline std::wstring prepare(const std::string& value) {
    return escapeControlCharacters(toWide(value));
}
inline int prepare(int value) {
    return value;
}

inline size_t estimate(const std::wstring& value) {
    return value.size();
}
inline size_t estimate(int) {
    return 32;
}

inline const wchar_t* pass(const std::wstring& value) {
    return value.c_str();
}
inline int pass(int value) {
    return value;
}

std::wstring formatText(const std::wstring& format, size_t capacity, ...);

} // namespace localization_detail

// The text of the key with the values put into its %ls (texts: std::wstring,
// const wchar_t*, const char* UTF-8, std::string UTF-8) and %d (int)
// placeholders. A formatting failure gives "".
// Text values are shown with their control characters escaped, so a path or
// name from outside cannot write raw control characters to a terminal (or
// the error dialog); the message's own text is kept as it is.
template <typename... Values>
std::wstring formatMessage(const char* key, const Values&... values) {
    using namespace localization_detail;
    const std::wstring format = LocalizationSupport::getMessage(key);
    auto prepared = std::make_tuple(prepare(values)...);
    return std::apply(
        [&format](const auto&... items) {
            size_t capacity = format.size() + 1;
            ((capacity += estimate(items)), ...);
            return formatText(format, capacity, pass(items)...);
        },
        prepared);
}
