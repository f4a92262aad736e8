// Fuzz target for the text conversions, line splitting and the log quoting
// rule: outside bytes must never crash them, and their invariants hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "FileContent.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Undoes writeLogValue: strips the quotes and halves the doubled quote.
std::wstring unquote(const std::wstring& text) {
    if (text.size() < 2 || (text[0] != L'\'' && text[0] != L'"')) {
        return text;
    }
    wchar_t quote = text[0];
    check(text.back() == quote);
    std::wstring result;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        result.push_back(text[i]);
        if (text[i] == quote) {
            check(text[i + 1] == quote);
            ++i;
        }
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string cText = bytes.c_str(); // up to the first zero byte

    std::wstring lenient = utf8ToWide(cText.c_str());
    std::wstring strict;
    bool valid = utf8ToWideStrict(cText.c_str(), strict);
    check(strict == lenient);
    if (valid) {
        check(wideToUtf8(lenient) == cText);
    } else {
        check(wideToUtf8(lenient).size() < cText.size());
    }

    FileContent content(static_cast<unsigned int>(size), L"fuzz", true);
    if (size > 0) {
        std::memcpy(content.getData(), data, size);
    }
    for (const std::wstring& line : splitLines(content)) {
        check(!line.empty());
        check(line.find(L'\n') == std::wstring::npos);
    }
    for (size_t i = 0; i < size; ++i) {
        check(content.getData()[i] != '\r');
    }

    std::wostringstream out;
    writeLogValue(out, lenient);
    check(unquote(out.str()) == lenient);
    return 0;
}
