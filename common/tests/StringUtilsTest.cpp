/*
 * Unit tests that fix the behaviour of the UTF-8 and wide-string conversions, integer formatting,
 * the iconv wrapper, line and field splitting, trimming and the zero tail of FileContent. The
 * lenient conversions stop at the first bad byte and return what came before it. The strict ones
 * return the same prefix plus a validity flag. splitLines rewrites its FileContent in place, so
 * its test also checks the buffer afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "FileContent.h"
#include "IconvConverter.h"
#include "StringUtils.h"

namespace {

TEST(Utf8ToWideTest, NullAndEmptyGiveEmpty) {
    EXPECT_EQ(L"", utf8ToWide(nullptr));
    EXPECT_EQ(L"", utf8ToWide(""));
    EXPECT_EQ(L"", toWide(static_cast<const char*>(nullptr)));
}

TEST(Utf8ToWideTest, ConvertsMultiByteText) {
    EXPECT_EQ(L"Привет, €𝄞", utf8ToWide("Привет, €𝄞"));
    EXPECT_EQ("Привет, €𝄞", wideToUtf8(L"Привет, €𝄞"));
    EXPECT_EQ("x", toUtf8(std::wstring(L"x")));
}

// Conversion keeps only the text before the first invalid, incomplete or zero byte, and drops
// everything after it, valid bytes included.
TEST(Utf8ToWideTest, StopsAtInvalidOrIncompleteSequence) {
    EXPECT_EQ(L"ab", utf8ToWide("ab\xFF"
                                "cd"));
    EXPECT_EQ(L"ab", utf8ToWide("ab\xC3"));
    // A std::string with an embedded zero byte: toWide stops at the zero as it would for a C
    // string.
    std::string withZero("ab\0cd", 5);
    EXPECT_EQ(L"ab", toWide(withZero));
}

TEST(Utf8ToWideTest, StrictConversionReportsCutText) {
    struct Case {
        const char* text;
        bool valid;
        const wchar_t* converted;
    } cases[] = {
        {"plain", true, L"plain"},
        {"", true, L""},
        {"путь/файл", true, L"путь/файл"},
        {"ab\xFF"
         "cd",
         false, L"ab"},
        {"ab\xC3", false, L"ab"},
        {"\xC0\xAF", false, L""},               // overlong '/'
        {"\xED\xA0\x80", false, L""},           // UTF-16 surrogate
        {"a\xF9\xB3\xB3\xB3\xB3", false, L"a"}, // obsolete 5-byte form, beyond Unicode
        {"a\xF4\x90\x80\x80", false, L"a"},     // U+110000
        {"\xF4\x8F\xBF\xBF", true, L"\U0010FFFF"},
    };
    // Each case checks that three results agree: the strict flag, the prefix left in result, and
    // isValidUtf8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::wstring result;
        EXPECT_EQ(c.valid, utf8ToWideStrict(c.text, result));
        EXPECT_EQ(c.converted, result);
        EXPECT_EQ(c.valid, isValidUtf8(c.text));
    }
    // Null counts as valid empty input, and the old content of result is replaced rather than
    // appended to.
    std::wstring result = L"old";
    EXPECT_TRUE(utf8ToWideStrict(nullptr, result));
    EXPECT_EQ(L"", result);
}

TEST(WideToUtf8Test, StopsBeforeUnencodableCharacter) {
    std::wstring text;
    text.push_back(L'x');
    text.push_back(static_cast<wchar_t>(0xD800)); // a lone surrogate has no UTF-8 form
    text.push_back(L'y');
    // Conversion stops at the unencodable character, so the valid 'y' after it is lost as well.
    EXPECT_EQ("x", wideToUtf8(text));
    EXPECT_EQ("", toUtf8(static_cast<const wchar_t*>(nullptr)));
}

TEST(ToWStringTest, Extremes) {
    // long and long long give the same digits here, so these expectations assume a 64-bit long.
    EXPECT_EQ(L"-9223372036854775808", toWString(LONG_MIN));
    EXPECT_EQ(L"18446744073709551615", toWString(ULLONG_MAX));
    EXPECT_EQ(L"18446744073709551615", toWString(ULONG_MAX));
    EXPECT_EQ(L"-9223372036854775808", toWString(LLONG_MIN));
    EXPECT_EQ(L"0", toWString(0L));
}

TEST(IconvConverterTest, UnknownCodeSetIsInvalid) {
    IconvConverter converter("UTF-8", "NO-SUCH-CODESET");
    EXPECT_TRUE(converter.isInvalid());
    IconvConverter good("UTF-8", "WCHAR_T");
    EXPECT_FALSE(good.isInvalid());
}

std::shared_ptr<FileContent> contentOf(const std::string& bytes) {
    // Allocated with the zero tail, as readFile gives it; empty input leaves only the four zero
    // bytes.
    auto content = std::make_shared<FileContent>(static_cast<unsigned int>(bytes.size()), L"mem", true);
    if (!bytes.empty()) {
        std::memcpy(content->getData(), bytes.data(), bytes.size());
    }
    return content;
}

TEST(SplitLinesTest, AllLineEndsAndBlankLines) {
    auto content = contentOf(std::string("a\r\nb\n\nc"));
    std::vector<std::wstring> lines = splitLines(*content);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), lines);
    // splitLines works in place: each '\r' in the buffer has become '\n', and the size stays 7.
    EXPECT_EQ(std::string("a\n\nb\n\nc"), std::string(reinterpret_cast<char*>(content->getData()), content->getSize()));

    // A lone '\r' ends a line too, and trailing spaces and tabs stay in the line.
    auto loneCr = contentOf("x\ry \t\r");
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"y \t"}), splitLines(*loneCr));

    auto empty = contentOf("");
    EXPECT_TRUE(splitLines(*empty).empty());

    // Bytes after a zero byte are ignored, even though the size still counts them.
    auto cutAtZero = contentOf(std::string("one\ntwo\0three\n", 14));
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two"}), splitLines(*cutAtZero));
}

TEST(SplitTest, Table) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> fields;
    } cases[] = {
        {L"a,,b,", {L"a", L"", L"b"}}, {L"", {}}, {L",a", {L"", L"a"}}, {L"a", {L"a"}}, {L",", {L""}},
    };
    // A trailing separator adds no empty field but a leading one does, so "," gives a single empty
    // field.
    for (const Case& c : cases) {
        EXPECT_EQ(c.fields, split(c.text, L','));
    }
}

TEST(TrimTest, Table) {
    // Only spaces and tabs are trimmed; '\r' and '\n' are kept.
    EXPECT_EQ(L"x y", trim(L" \tx y\t "));
    EXPECT_EQ(L"x\r", trim(L" x\r"));
    EXPECT_EQ(L"", trim(L" \t "));
    EXPECT_EQ(L"", trim(L""));
    EXPECT_EQ(L"\nx", trim(L"\nx"));
}

TEST(ReplaceCharTest, ReplacesEveryOccurrence) {
    EXPECT_EQ(L"a/b/c", replaceChar(L"a\\b\\c", L'\\', L'/'));
    EXPECT_EQ(L"", replaceChar(L"", L'a', L'b'));
}

// getEnd is data plus size, and four zero bytes follow it whatever the size.
TEST(FileContentTest, SizeZeroHasFourZeroBytesAndEndEqualsData) {
    FileContent content(0, L"p", true);
    EXPECT_EQ(0u, content.getSize());
    EXPECT_EQ(content.getData(), content.getEnd());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, content.getData()[i]);
    }
    FileContent sized(5, L"p", true);
    EXPECT_EQ(sized.getData() + 5, sized.getEnd());
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(0, sized.getData()[i]);
    }
}

} // namespace
