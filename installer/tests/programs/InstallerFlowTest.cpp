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

} // namespace
