#pragma once

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "StringUtils.h"

class ISystemUtils;

// The message catalogue: the table of the language chosen from the system
// locale. The first catalogue constructed becomes the process-wide one.
class LocalizationSupport {
public:
    explicit LocalizationSupport(ISystemUtils& systemUtils);
    virtual ~LocalizationSupport();

    LocalizationSupport(const LocalizationSupport&) = delete;
    LocalizationSupport& operator=(const LocalizationSupport&) = delete;

    // The process-wide catalogue; code 21 when none was constructed yet.
    static LocalizationSupport& getInstance();

    // Text of the key as wide text; a key without text yields the key itself.
    std::wstring findMessage(const char* key) const;

    // findMessage on the process-wide catalogue (unformatted text).
    static std::wstring getMessage(const char* key);

private:
    std::map<std::string, const char*> messages;
};

// The language named by the first JVM option containing "-Duser.language=",
// lower-cased; empty when there is none or its value is empty.
std::wstring getLanguageFromJvmOptions(const std::vector<std::wstring>& jvmOptions);

namespace localization_detail {

// One formatMessage value made ready for swprintf: text values become a wide
// string, with its control characters escaped (escapeControlCharacters), that
// lives until the formatting is done; numbers are passed as int.
template <typename T, typename Enable = void>
struct FormatArg {
    explicit FormatArg(const T& v) : value(v) {}
    size_t estimate() const { return 32; }
    const T& get() const { return value; }
    const T& value;
};

template <>
struct FormatArg<std::wstring> {
    explicit FormatArg(const std::wstring& v) : shown(escapeControlCharacters(v)) {}
    size_t estimate() const { return shown.size(); }
    const wchar_t* get() const { return shown.c_str(); }
    std::wstring shown;
};

// A null pointer is passed on unchanged.
template <>
struct FormatArg<const wchar_t*> {
    explicit FormatArg(const wchar_t* v) : isNull(v == nullptr), shown(v ? escapeControlCharacters(v) : L"") {}
    size_t estimate() const { return shown.size(); }
    const wchar_t* get() const { return isNull ? nullptr : shown.c_str(); }
    bool isNull;
    std::wstring shown;
};

template <>
struct FormatArg<wchar_t*> : FormatArg<const wchar_t*> {
    using FormatArg<const wchar_t*>::FormatArg;
};

template <>
struct FormatArg<const char*> {
    explicit FormatArg(const char* v) : shown(escapeControlCharacters(toWide(v))) {}
    size_t estimate() const { return shown.size(); }
    const wchar_t* get() const { return shown.c_str(); }
    std::wstring shown;
};

template <>
struct FormatArg<char*> : FormatArg<const char*> {
    using FormatArg<const char*>::FormatArg;
};

// Integral values are handed to %d as int (the values the system formats fit).
template <typename T>
struct FormatArg<T, typename std::enable_if<std::is_integral<T>::value>::type> {
    explicit FormatArg(T v) : value(v) {}
    size_t estimate() const { return 32; }
    int get() const { return static_cast<int>(value); }
    T value;
};

template <typename T>
using FormatArgOf = FormatArg<typename std::decay<T>::type>;

template <typename... Prepared>
std::wstring formatPrepared(const std::wstring& text, const Prepared&... prepared) {
    size_t capacity = text.size() + 1;
    for (size_t e : {static_cast<size_t>(0), prepared.estimate()...}) {
        capacity += e;
    }
    std::vector<wchar_t> buffer(capacity, L'\0');
    // The trailing 0 is never consumed (values beyond the last placeholder are
    // ignored); it keeps the call well-formed when there are no values.
    int n = swprintf(buffer.data(), capacity, text.c_str(), prepared.get()..., 0);
    if (n < 0) {
        return std::wstring();
    }
    return std::wstring(buffer.data(), static_cast<size_t>(n));
}

} // namespace localization_detail

// The text of key with the values put into its %ls and %d placeholders, in
// order. Accepted values: std::wstring, const wchar_t*, const char* (UTF-8),
// numbers and other plain values (passed unchanged). Text values are shown
// with their control characters escaped, so a path or name from outside
// cannot write raw control characters to a terminal; the message's own text
// is kept as it is.
template <typename... Values>
std::wstring formatMessage(const char* key, const Values&... values) {
    const std::wstring text = LocalizationSupport::getMessage(key);
    return localization_detail::formatPrepared(text, localization_detail::FormatArgOf<Values>(values)...);
}
