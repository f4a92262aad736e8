// Unit tests of the main flow's text handling (console build).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallerFlow.h"

namespace {

TEST(SplitInstallerOptions, WhiteSpaceSeparatesAndQuotesGroup) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> options;
    };
    const std::vector<Case> cases{
        {L"", {}},
        {L" \t\n ", {}},
        {L"-Xmx1g", {L"-Xmx1g"}},
        {L"  -Xmx1g\t\t-Da=b  ", {L"-Xmx1g", L"-Da=b"}},
        {L"-Xmx1g \"-Dname=a b\" '-Dq=\"x\"'", {L"-Xmx1g", L"-Dname=a b", L"-Dq=\"x\""}},
        {L"-Dp=\"a b\"c", {L"-Dp=a bc"}},
        {L"\"\"", {}},
        {L"'' x ''", {L"x"}},
        {L"-Dq='it\"s' -Dr=\"it's\"", {L"-Dq=it\"s", L"-Dr=it's"}},
        {L"-Dopen='to the end", {L"-Dopen=to the end"}},
        {L"-Dtab=\"a\tb\"", {L"-Dtab=a\tb"}},
        {L"-Dru=Привет мир", {L"-Dru=Привет", L"мир"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.options, splitInstallerOptions(c.text)) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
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
        EXPECT_EQ(c.valid, isValidUtf8(c.text)) << ::testing::PrintToString(std::string(c.text));
    }
}

} // namespace
