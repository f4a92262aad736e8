/*
 * Converts text between UTF-8, the wide form and Java's modified UTF-8, and prepares it for
 * display. Conversions between UTF-8 and wide strings go through iconv, one descriptor per call.
 * Invalid input cuts the result short rather than failing the call. Byte-level helpers check and
 * decode UTF-8 by hand: validSequenceLength for display and validation, appendUtf8Unit for
 * modified UTF-8. The rest are small line, field and whitespace helpers over wide strings.
 */
#include "StringUtils.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "FileContent.h"

namespace {

const char* const UTF8_CODESET = "UTF-8";
const char* const WIDE_CODESET = "WCHAR_T";

// One iconv descriptor for the duration of one conversion.
class Iconv {
public:
    // iconv_open takes the target codeset first, so the arguments are swapped here; a failed open
    // yields (iconv_t)-1, which isInvalid tests.
    Iconv(const char* from, const char* to) : handle(iconv_open(to, from)) {}
    ~Iconv() {
        if (!isInvalid()) {
            iconv_close(handle);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool isInvalid() const { return handle == reinterpret_cast<iconv_t>(-1); }

    // One conversion call; false when it failed for another reason than an
    // invalid, incomplete or too long input (the text so far is then unusable).
    bool convert(char* in, size_t inLeft, char* out, size_t outLeft) {
        const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
        if (result == static_cast<size_t>(-1)) {
            const int error = errno;
            // On these three errors the output written so far is kept. The callers' buffers are
            // zero-filled, so the text ends where conversion stopped.
            return error == E2BIG || error == EINVAL || error == EILSEQ;
        }
        return true;
    }

private:
    iconv_t handle;
};

// Encodes a value below 0x10000 in one to three bytes, e.g. 0xE9 gives C3 A9; larger values must
// be split by the caller.
void appendUtf8Unit(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence that begins at p (1 to 4), or 0 when
// the byte at p begins none. p points into a zero-terminated text.
size_t validSequenceLength(const unsigned char* p) {
    const unsigned char c = *p;
    size_t length;
    unsigned long value;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0; // also catches the terminating zero
        }
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values past U+10FFFF and encoded surrogates;
    // e.g. ED A0 80 decodes to 0xD800 and gives 0. Two-byte overlongs are already excluded by the
    // 0xC2 lower bound.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    return length;
}

template <typename T>
std::wstring formatNumber(const char* format, T value) {
    // 24 characters hold any 64-bit decimal with its sign.
    char buffer[24] = {0};
    const int length = std::snprintf(buffer, sizeof(buffer), format, value);
    if (length < 0 || length > 24) {
        return L"<format error>";
    }
    return toWide(buffer);
}

} // namespace

std::wstring utf8ToWide(const char* text) {
    if (text == nullptr) {
        return std::wstring();
    }
    Iconv converter(UTF8_CODESET, WIDE_CODESET);
    if (converter.isInvalid()) {
        return std::wstring();
    }
    const size_t length = std::strlen(text);
    // Each UTF-8 byte gives at most one wide character, so length units suffice; the extra zero
    // unit keeps the result terminated.
    std::wstring buffer(length + 1, L'\0');
    if (!converter.convert(const_cast<char*>(text), length, reinterpret_cast<char*>(&buffer[0]),
                           length * sizeof(wchar_t))) {
        return std::wstring();
    }
    // Cuts at the first zero, so after an invalid sequence only the text converted before it
    // remains.
    return std::wstring(buffer.c_str());
}

std::wstring toWide(const char* text) {
    return utf8ToWide(text);
}

std::wstring toWide(const std::string& text) {
    return utf8ToWide(text.c_str());
}

bool isValidUtf8(const char* text) {
    if (text == nullptr) {
        return true;
    }
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        const size_t length = validSequenceLength(p);
        if (length == 0) {
            return false;
        }
        p += length;
    }
    return true;
}

// Result holds the converted text even when it is invalid, cut short at the first bad sequence;
// the return value alone tells validity.
bool utf8ToWideStrict(const char* text, std::wstring& result) {
    result = utf8ToWide(text);
    return isValidUtf8(text);
}

std::wstring toDisplayText(const char* text) {
    if (text == nullptr) {
        return std::wstring();
    }
    std::string valid;
    std::wstring shown;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        const size_t length = validSequenceLength(p);
        if (length > 0) {
            valid.append(reinterpret_cast<const char*>(p), length);
            p += length;
            continue;
        }
        // Each byte that begins no valid sequence is shown as \xHH after the valid run before it;
        // e.g. bytes 61 FF 62 give L"a\\xFFb".
        shown += utf8ToWide(valid.c_str());
        valid.clear();
        wchar_t escape[5];
        std::swprintf(escape, 5, L"\\x%02X", static_cast<unsigned int>(*p));
        shown += escape;
        ++p;
    }
    return shown + utf8ToWide(valid.c_str());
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

std::string wideToUtf8(const std::wstring& text) {
    Iconv converter(WIDE_CODESET, UTF8_CODESET);
    if (converter.isInvalid()) {
        return std::string();
    }
    // A wide character needs at most four UTF-8 bytes; the extra byte keeps the zero terminator.
    std::string buffer(text.size() * 4 + 1, '\0');
    // iconv needs a non-const input pointer, so the text is copied first.
    std::wstring input(text);
    if (!converter.convert(reinterpret_cast<char*>(&input[0]), input.size() * sizeof(wchar_t), &buffer[0],
                           text.size() * 4)) {
        return std::string();
    }
    return std::string(buffer.c_str());
}

std::string toUtf8(const std::wstring& text) {
    return wideToUtf8(text);
}

std::string toUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return std::string();
    }
    return wideToUtf8(std::wstring(text));
}

std::string toModifiedUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (wchar_t wc : text) {
        unsigned int c = static_cast<unsigned int>(wc);
        // NUL becomes C0 80 so the result holds no zero byte.
        if (c == 0) {
            out += static_cast<char>(0xC0);
            out += static_cast<char>(0x80);
        } else if (c < 0x10000) {
            appendUtf8Unit(out, c);
        } else if (c <= 0x10FFFF) {
            // Characters above U+FFFF become a surrogate pair of three-byte units. E.g. U+1F600
            // leaves 0xF600, giving 0xD83D and 0xDE00: six bytes.
            c -= 0x10000;
            appendUtf8Unit(out, 0xD800 | (c >> 10));
            appendUtf8Unit(out, 0xDC00 | (c & 0x3FF));
        } else {
            // Values past U+10FFFF become U+FFFD.
            appendUtf8Unit(out, 0xFFFD);
        }
    }
    return out;
}

std::wstring modifiedUtf8ToWide(const char* text) {
    std::wstring out;
    if (text == nullptr) {
        return out;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        unsigned int c;
        int continuation;
        if (*p < 0x80) {
            c = *p;
            continuation = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F;
            continuation = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F;
            continuation = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07;
            continuation = 3;
        } else {
            // Decoding stops at the first byte that begins no sequence, and the text decoded so
            // far is returned.
            break;
        }
        ++p;
        bool valid = true;
        for (int i = 0; i < continuation; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (!valid) {
            break;
        }
        // A surrogate pair written as two three-byte units is one character.
        if (c >= 0xDC00 && c <= 0xDFFF && !out.empty()) {
            const unsigned int high = static_cast<unsigned int>(out.back());
            if (high >= 0xD800 && high <= 0xDBFF) {
                // E.g. 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                out.back() = static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                continue;
            }
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::wstring toWString(long value) {
    return formatNumber("%ld", value);
}

std::wstring toWString(unsigned long value) {
    return formatNumber("%lu", value);
}

std::vector<std::wstring> splitLines(FileContent& content) {
    uint8_t* data = content.getData();
    const unsigned int size = content.getSize();
    // Rewrites the caller's buffer in place: CR, LF and CRLF all end lines. CRLF leaves an empty
    // line, which the loop below drops.
    for (unsigned int i = 0; i < size; ++i) {
        if (data[i] == 0x0D) {
            data[i] = 0x0A;
        }
    }
    std::wistringstream stream(toWide(std::string(reinterpret_cast<const char*>(data), size)));
    std::vector<std::wstring> lines;
    std::wstring line;
    while (std::getline(stream, line, L'\n')) {
        // Blank lines are dropped too, so "a\r\n\r\nb" yields {"a", "b"}.
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t delimiter) {
    std::wistringstream stream(text);
    std::vector<std::wstring> fields;
    std::wstring field;
    // Empty fields between delimiters are kept, but a trailing delimiter adds none: "a,,b," gives
    // {"a", "", "b"}; empty text gives no fields.
    while (std::getline(stream, field, delimiter)) {
        fields.push_back(field);
    }
    return fields;
}

std::wstring trim(const std::wstring& text) {
    // Only spaces and tabs are trimmed; text of nothing else gives an empty string.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::wstring replaceChar(const std::wstring& text, wchar_t from, wchar_t to) {
    std::wstring result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        result += (c == from) ? to : c;
    }
    return result;
}

std::wstring wildcardToRegex(const std::wstring& mask) {
    std::wstring result;
    for (wchar_t c : mask) {
        // Each '*' becomes ".*" and every other character is copied as is, e.g. "*.log" gives
        // ".*.log".
        if (c == L'*') {
            result += L".*";
        } else {
            result += c;
        }
    }
    return result;
}
