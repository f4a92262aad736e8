/*
 * Converts text between UTF-8 and wide characters through IconvConverter, and supplies small
 * string helpers: number formatting, splitting into lines or fields, trimming, character
 * replacement and escaping control characters for display. Every conversion goes through
 * convertUtf8 or wideToUtf8, which report failure by returning an empty or shortened string rather
 * than throwing. The lenient calls keep what converted before a bad sequence, while
 * utf8ToWideStrict and isValidUtf8 also report whether the whole input converted.
 */
#include "StringUtils.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <vector>

#include "FileContent.h"
#include "IconvConverter.h"

namespace {

const char* const UTF8 = "UTF-8";
const char* const WIDE = "WCHAR_T";

// Converts UTF-8 to wide text in one pass; complete tells whether the whole
// input was converted.
std::wstring convertUtf8(const char* text, bool& complete) {
    complete = false;
    // A null text counts as a complete conversion of nothing.
    if (text == nullptr) {
        complete = true;
        return std::wstring();
    }
    IconvConverter converter(UTF8, WIDE);
    if (converter.isInvalid()) {
        return std::wstring();
    }
    size_t n = std::strlen(text);
    std::vector<wchar_t> buffer(n + 1, L'\0');
    char* input = const_cast<char*>(text);
    size_t inputLeft = n;
    char* output = reinterpret_cast<char*>(buffer.data());
    size_t outputLeft = n * sizeof(wchar_t);
    size_t result = converter.convert(&input, &inputLeft, &output, &outputLeft);
    // Only a failure the converter reports as fatal discards the output; otherwise the text
    // converted before the failure is kept and complete stays false.
    if (result == static_cast<size_t>(-1) && converter.hasFatalError()) {
        return std::wstring();
    }
    std::wstring converted(buffer.data());
    // The input holds no zero byte, so the whole text was converted exactly
    // when the call succeeded and nothing is left over.
    complete = result != static_cast<size_t>(-1) && inputLeft == 0;
    // glibc still decodes the obsolete 5- and 6-byte forms to values beyond
    // Unicode; such a sequence is invalid UTF-8 like any other, so the text
    // ends before it.
    for (size_t i = 0; i < converted.size(); ++i) {
        const unsigned long c = static_cast<unsigned long>(converted[i]);
        // Surrogate halves (D800 to DFFF) are not characters either, so they cut the text as well.
        if (c > 0x10FFFFUL || (c >= 0xD800UL && c <= 0xDFFFUL)) {
            converted.resize(i);
            complete = false;
            break;
        }
    }
    return converted;
}

} // namespace

std::wstring utf8ToWide(const char* text) {
    // Lenient: "ab" followed by a sequence that cannot be converted gives "ab".
    bool complete = false;
    return convertUtf8(text, complete);
}

bool utf8ToWideStrict(const char* text, std::wstring& result) {
    bool complete = false;
    result = convertUtf8(text, complete);
    return complete;
}

bool isValidUtf8(const char* text) {
    std::wstring ignored;
    return utf8ToWideStrict(text, ignored);
}

std::wstring toWide(const char* text) {
    return utf8ToWide(text);
}

std::wstring toWide(const std::string& text) {
    return utf8ToWide(text.c_str());
}

std::string wideToUtf8(const std::wstring& text) {
    IconvConverter converter(WIDE, UTF8);
    if (converter.isInvalid()) {
        return std::string();
    }
    // The output gets sizeof(wchar_t) bytes per character, which is enough when wchar_t is 4
    // bytes, since UTF-8 needs at most 4 per code point; the extra zero ends the result.
    size_t inBytes = text.size() * sizeof(wchar_t);
    std::vector<char> buffer(inBytes + 1, '\0');
    char* input = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    size_t inputLeft = inBytes;
    char* output = buffer.data();
    size_t outputLeft = inBytes;
    size_t result = converter.convert(&input, &inputLeft, &output, &outputLeft);
    if (result == static_cast<size_t>(-1) && converter.hasFatalError()) {
        return std::string();
    }
    // A zero character inside text ends the result there, since the string is built up to the
    // first zero byte.
    return std::string(buffer.data());
}

std::string toUtf8(const std::wstring& text) {
    return wideToUtf8(text);
}

std::string toUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    return wideToUtf8(text);
}

namespace {

template <typename T>
std::wstring formatNumber(const char* format, T value) {
    // 24 bytes hold any 64-bit value: up to 20 digits, a sign and the terminator.
    char buffer[24] = {0};
    int n = std::snprintf(buffer, sizeof(buffer), format, value);
    if (n < 0 || n > 24) {
        return L"<format error>";
    }
    return toWide(buffer);
}

} // namespace

std::wstring toWString(long value) {
    return formatNumber("%ld", value);
}

std::wstring toWString(unsigned long value) {
    return formatNumber("%lu", value);
}

std::wstring toWString(long long value) {
    return formatNumber("%lld", value);
}

std::wstring toWString(unsigned long long value) {
    return formatNumber("%llu", value);
}

std::vector<std::wstring> splitLines(FileContent& content) {
    uint8_t* data = content.getData();
    unsigned int size = content.getSize();
    // Every CR becomes LF, so CRLF, CR and LF line ends all split, and the empty line a CRLF
    // leaves is dropped at 398 with any blank line; the content is changed in place.
    for (unsigned int i = 0; i < size; ++i) {
        if (data[i] == 0x0D) {
            data[i] = 0x0A;
        }
    }
    std::wstring text = toWide(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    std::wstring line;
    while (std::getline(in, line, L'\n')) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter) {
    std::vector<std::wstring> fields;
    std::wistringstream in(text);
    std::wstring field;
    // getline yields no field after a trailing delimiter: "a,b," with ',' gives "a" and "b", ",a"
    // gives "" and "a", and "" gives none.
    while (std::getline(in, field, delimiter)) {
        fields.push_back(field);
    }
    return fields;
}

namespace {

// text without the given characters at both ends.
template <typename Text>
Text trimCharacters(const Text& text, const typename Text::value_type* characters) {
    // A text made only of the given characters trims to empty.
    const size_t first = text.find_first_not_of(characters);
    if (first == Text::npos) {
        return Text();
    }
    const size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

} // namespace

std::wstring trim(const std::wstring& text) {
    return trimCharacters(text, L" \t");
}

std::wstring trimWithLineEnds(const std::wstring& text) {
    return trimCharacters(text, L" \t\r\n");
}

std::string trimWithLineEnds(const std::string& text) {
    return trimCharacters(text, " \t\r\n");
}

std::wstring replaceChar(const std::wstring& text, wchar_t from, wchar_t to) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        result.push_back(c == from ? to : c);
    }
    return result;
}

std::wstring escapeControlCharacters(const std::wstring& text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (wchar_t c : text) {
        wchar_t escape[8] = L"";
        if (c == L'\n') {
            shown += L"\\n";
        } else if (c == L'\r') {
            shown += L"\\r";
        } else if (c == L'\t') {
            shown += L"\\t";
        } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
            std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned int>(c));
            shown += escape;
        } else if (c >= 0x80 && c < 0xA0) {
            std::swprintf(escape, 8, L"\\u%04X", static_cast<unsigned int>(c));
            shown += escape;
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}
