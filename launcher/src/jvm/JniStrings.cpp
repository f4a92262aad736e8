/*
 * Converts between wide text, UTF-16 and modified UTF-8 one code unit at a time. Wide text goes to
 * UTF-16 first, with code points above U+FFFF split into surrogate pairs. Modified UTF-8 is then
 * built from those 16-bit units, so each surrogate gets its own three-byte sequence. Java strings
 * are created and read as UTF-16, and invalid input becomes U+FFFD in both directions.
 */
#include "JniStrings.h"

#include "StringUtils.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

char32_t validCodePoint(wchar_t c) {
    const auto cp = static_cast<char32_t>(c);
    // Values above U+10FFFF and lone surrogates have no valid UTF-16 form, so they are replaced; a
    // negative wchar_t also lands above U+10FFFF after the cast.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return REPLACEMENT;
    }
    return cp;
}

void appendUtf8Unit(std::string& out, char32_t unit) {
    // One BMP unit (or half of a surrogate pair) in at most three bytes; zero
    // takes two bytes in modified UTF-8.
    if (unit != 0 && unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        // Example: the high surrogate 0xD83D gives 0xED, then (0xD83D >> 6) & 0x3F = 0x20 as 0xA0,
        // then 0x3D as 0xBD.
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::u16string wideToUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        char32_t cp = validCodePoint(c);
        if (cp >= 0x10000) {
            // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its
            // low ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::wstring utf16ToWide(const jchar* text, size_t length) {
    std::wstring out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char32_t unit = text[i];
        // A high surrogate combines only with a low one right after it. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i skips the low unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t low = text[++i];
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(REPLACEMENT));
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

std::string wideToModifiedUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : wideToUtf16(text)) {
        appendUtf8Unit(out, unit);
    }
    return out;
}

std::string utf8ToModifiedUtf8(const std::string& text) {
    if (isAscii(text)) {
        return text;
    }
    return wideToModifiedUtf8(toWide(text));
}

jstring newJavaString(JNIEnv* env, const std::wstring& text) {
    const std::u16string utf16 = wideToUtf16(text);
    // The reinterpret_cast of the char16_t buffer to jchar relies on both being 16-bit units.
    static_assert(sizeof(char16_t) == sizeof(jchar), "jchar is a UTF-16 unit");
    return env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size()));
}

bool javaStringToWide(JNIEnv* env, jstring text, std::wstring& result) {
    result.clear();
    if (text == nullptr) {
        return true;
    }
    const jsize length = env->GetStringLength(text);
    // The characters are copied before ReleaseStringChars, so result stays valid after the JVM
    // gives its buffer back.
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {
        return false;
    }
    result = utf16ToWide(chars, static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return true;
}
