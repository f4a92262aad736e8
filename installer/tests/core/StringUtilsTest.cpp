/*
 * Tests text helpers that convert between UTF-8, modified UTF-8 and wide strings, split and trim
 * text, and show invalid UTF-8 as readable text. The lenient converters keep whatever comes before
 * the first bad or truncated sequence. The strict ones also report whether the whole input was
 * valid. The modified UTF-8 cases pin the encoding that JNI strings use. FileContent tests show
 * that splitLines rewrites the buffer in place and that a zero-length buffer still ends in zero
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FileContent.h"
#include "StringUtils.h"

TEST(InstallerStringUtilsTest, Utf8ToWideHandlesNullEmptyAndInvalidInput) {
    // Null and empty input give empty text, and any invalid or truncated sequence cuts the result
    // at its start: "ab\xFFcd" keeps only "ab".
    EXPECT_EQ(utf8ToWide(nullptr), L"");
    EXPECT_EQ(utf8ToWide(""), L"");
    EXPECT_EQ(utf8ToWide("ab\xFF"
                         "cd"),
              L"ab");
    EXPECT_EQ(utf8ToWide("ab\xC3"), L"ab");
    // The narrow string holds 5 bytes, but conversion stops at the embedded NUL.
    EXPECT_EQ(toWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(toWide("Привет, \xF0\x9F\x98\x80"), L"Привет, \U0001F600");
}

TEST(InstallerStringUtilsTest, WideToUtf8RoundTripsAndStopsAtUnencodable) {
    EXPECT_EQ(toUtf8(L"Привет \U0001F600"), "Привет \xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(static_cast<const wchar_t*>(nullptr)), "");
    std::wstring bad = L"x";
    bad += static_cast<wchar_t>(0xD800); // a lone surrogate cannot be UTF-8
    bad += L"y";
    // Conversion stops at the unencodable surrogate, so the "y" after it is lost too.
    EXPECT_EQ(wideToUtf8(bad), "x");
}

TEST(InstallerStringUtilsTest, ModifiedUtf8EncodesNulAndSupplementaryCharactersAsJniExpects) {
    struct Case {
        std::wstring wide;
        std::string encoded;
    };
    const Case cases[] = {
        {L"abc", "abc"},
        {std::wstring(L"a\0b", 3), "a\xC0\x80"
                                   "b"},
        {L"\u00E9", "\xC3\xA9"},
        {L"\u20AC", "\xE2\x82\xAC"},
        // U+1F600 = surrogates D83D DE00, each as three bytes.
        {L"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
        {L"\U00010000x", "\xED\xA0\x80\xED\xB0\x80x"},
        {L"\U0010FFFF", "\xED\xAF\xBF\xED\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toModifiedUtf8(c.wide), c.encoded);
        if (c.wide.find(L'\0') == std::wstring::npos) {
            EXPECT_EQ(modifiedUtf8ToWide(c.encoded.c_str()), c.wide);
        }
    }
    // Beyond Unicode (iconv decodes such UTF-8): the replacement character.
    EXPECT_EQ(toModifiedUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(modifiedUtf8ToWide("a\xC0\x80"
                                 "b"),
              std::wstring(L"a\0b", 3));
    // Decoding stops at the invalid byte, dropping "no".
    EXPECT_EQ(modifiedUtf8ToWide("ok\xFFno"), L"ok");
    EXPECT_EQ(modifiedUtf8ToWide(nullptr), L"");
}

TEST(InstallerStringUtilsTest, ToWStringPrintsFullRange) {
    // The smallest long and the largest unsigned long are printed in full, which assumes 64-bit
    // longs.
    EXPECT_EQ(toWString(static_cast<long>(-9223372036854775807L - 1)), L"-9223372036854775808");
    EXPECT_EQ(toWString(18446744073709551615UL), L"18446744073709551615");
    EXPECT_EQ(toWString(0L), L"0");
}

TEST(InstallerStringUtilsTest, SplitLinesDropsEmptyLinesAndRewritesCarriageReturns) {
    // Seven bytes with no terminating NUL. splitLines turns each \r into \n in place, so "a\r\nb"
    // becomes "a\n\nb", and it drops the empty lines.
    const char bytes[] = "a\r\nb\n\nc";
    FileContent content(7, L"test", true);
    std::memcpy(content.getData(), bytes, 7);
    EXPECT_EQ(splitLines(content), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content.getData()), 7), std::string("a\n\nb\n\nc"));

    FileContent lone(3, L"test", true);
    // A lone \r also ends a line.
    std::memcpy(lone.getData(), "x\ry", 3);
    EXPECT_EQ(splitLines(lone), (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(InstallerStringUtilsTest, EmptyFileContentHasZeroTail) {
    FileContent content(0, L"test", true);
    EXPECT_EQ(content.getSize(), 0u);
    EXPECT_EQ(content.getEnd(), content.getData());
    // Reads four bytes at the data pointer of empty content, so at least four zero bytes must
    // follow the zero-length data.
    EXPECT_EQ(std::memcmp(content.getData(), "\0\0\0\0", 4), 0);
}

TEST(InstallerStringUtilsTest, SplitKeepsInnerEmptyFieldsOnly) {
    // A trailing empty field is dropped, while leading and inner ones stay, and empty input gives
    // no fields.
    EXPECT_EQ(split(L"a,,b,", L','), (std::vector<std::wstring>{L"a", L"", L"b"}));
    EXPECT_EQ(split(L"", L','), std::vector<std::wstring>{});
    EXPECT_EQ(split(L",a", L','), (std::vector<std::wstring>{L"", L"a"}));
    EXPECT_EQ(split(L"/bin::/usr/bin", L':'), (std::vector<std::wstring>{L"/bin", L"", L"/usr/bin"}));
}

TEST(InstallerStringUtilsTest, TrimReplaceAndWildcard) {
    EXPECT_EQ(trim(L" \tx y\t "), L"x y");
    // Only spaces and tabs are trimmed, so a trailing \r remains.
    EXPECT_EQ(trim(L" x\r"), L"x\r");
    EXPECT_EQ(trim(L" \t "), L"");
    EXPECT_EQ(replaceChar(L"a\\b\\c", L'\\', L'/'), L"a/b/c");
    // Only '*' is rewritten, to ".*"; '.' and '?' pass through unchanged.
    EXPECT_EQ(wildcardToRegex(L"*.jar"), L".*.jar");
    EXPECT_EQ(wildcardToRegex(L"a?b"), L"a?b");
}

TEST(InstallerStringUtilsTest, IsValidUtf8AcceptsWellFormedTextOnly) {
    struct Case {
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases{
        {"", true},
        {"plain ASCII -x --flag=1", true},
        {"Привет", true},
        {"\xE2\x82\xAC", true},     // euro sign
        {"\xF0\x9F\x98\x80", true}, // outside the basic plane
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xEF\xBF\xBF", true},     // U+FFFF
        {"bad\xFF", false},
        {"\x80", false},  // lone continuation byte
        {"\xC3", false},  // truncated at the end
        {"\xC3x", false}, // truncated before ASCII
        {"\xE2\x82", false},
        {"\xC0\xAF", false}, // overlong '/'
        {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},     // overlong, three bytes
        {"\xF0\x80\x80\xAF", false}, // overlong, four bytes
        {"\xED\xA0\x80", false},     // surrogate U+D800
        {"\xED\xBF\xBF", false},     // surrogate U+DFFF
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false}, // five-byte form
    };
    for (const Case& c : cases) {
        // Overlong forms, surrogates, values above U+10FFFF and truncated sequences are all
        // rejected.
        EXPECT_EQ(c.valid, isValidUtf8(c.text)) << ::testing::PrintToString(std::string(c.text));
    }
}

// The strict conversion and the message form of text that is not UTF-8.
TEST(InstallerStringUtilsTest, StrictConversionAndDisplayText) {
    struct Case {
        const char* text;
        bool valid;
        std::wstring converted; // the whole text, or the part before the first bad byte
        std::wstring shown;
    };
    const Case cases[] = {
        {"", true, L"", L""},
        {"/opt/Привет", true, L"/opt/Привет", L"/opt/Привет"},
        {"/opt/d\xFFx/app", false, L"/opt/d", L"/opt/d\\xFFx/app"},
        {"\xFF", false, L"", L"\\xFF"},
        {"a\xC3", false, L"a", L"a\\xC3"},
        {"\xC0\xAF/x", false, L"", L"\\xC0\\xAF/x"},
        {"ok\xED\xA0\x80Ж", false, L"ok", L"ok\\xED\\xA0\\x80Ж"},
    };
    for (const Case& c : cases) {
        // "junk" shows that converted is overwritten even on failure, with the valid part before
        // the first bad byte.
        std::wstring converted = L"junk";
        EXPECT_EQ(utf8ToWideStrict(c.text, converted), c.valid) << ::testing::PrintToString(std::string(c.text));
        EXPECT_EQ(converted, c.converted) << ::testing::PrintToString(std::string(c.text));
        // toDisplayText escapes each invalid byte as \xHH and keeps the valid text around it,
        // including the Cyrillic after a bad sequence.
        EXPECT_EQ(toDisplayText(c.text), c.shown) << ::testing::PrintToString(std::string(c.text));
    }
    std::wstring none = L"junk";
    // Null input counts as valid and gives empty text.
    EXPECT_TRUE(utf8ToWideStrict(nullptr, none));
    EXPECT_EQ(none, L"");
    EXPECT_EQ(toDisplayText(nullptr), L"");
}
