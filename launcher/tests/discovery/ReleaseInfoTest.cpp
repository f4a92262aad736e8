// The inventory library's reader of release files.
#include "release_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// inventory_parse_version removes one pair of surrounding double quotes only when both are there,
// so "\"17" and "'17'" fail. It needs at least two characters, so "1" and "\"9\"" fail. A leading
// "1." or "1-" moves to the number after it, so "1.7" gives 7 and "1-9" gives 9.
TEST(ReleaseVersion, ParsesTheFeatureNumber) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"17.0.15", 17},
        {"17", 17},
        {"9-ea", 9},
        {"1.8.0_292", 8},
        {"1.7", 7},
        {"1-9", 9},
        {"11.0.2", 11},
        {"\"17\"", 17},
        {"\"1.8.0_392\"", 8},
        {"\"21-ea\"", 21},
        {" 17", 17},
        {"+17", 17},
        {"999999", 999999},
        {"9999999", 9999999},
        {"2147483647", 2147483647},
        // Not a version: too short, no number where one belongs, or trailing characters.
        {"1", -1},
        {"9", -1},
        {"\"9\"", -1},
        {"\"", -1},
        {"\"\"", -1},
        {"", -1},
        {"1.", -1},
        {"1-", -1},
        {"1.x", -1},
        {"x17", -1},
        {"17a", -1},
        {"21+35", -1},
        {"17 ", -1},
        {"+ 17", -1},
        {"-1", -1},
        {"'17'", -1},
        {"\"17", -1},
        {"2147483648", -1},
        {"99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inventory_parse_version(c.text, std::string(c.text).size()), c.expected) << c.text;
    }
}

TEST(ReleaseVersion, NumberStopsAtDotOrHyphenAndStaysInsideTheText) {
    const std::string text = "1.8.0";
    // In "1.8.0", starting at 2 reads 8 and stops at the dot; starting at 1 lands on the dot and
    // gives -1; starting at 5 or 6 is at or past the length and gives -1 without reading beyond
    // it.
    EXPECT_EQ(inventory_parse_version_number(text.data(), text.size(), 2), 8);
    EXPECT_EQ(inventory_parse_version_number(text.data(), text.size(), 1), -1);
    EXPECT_EQ(inventory_parse_version_number(text.data(), text.size(), 5), -1);
    EXPECT_EQ(inventory_parse_version_number(text.data(), text.size(), 6), -1);
    EXPECT_EQ(inventory_parse_version_number(text.data(), 1, 0), 1) << "the length ends the number";
    const char withZero[] = {'1', '\0', '7'};
    // A zero byte is neither a digit nor a separator, so "1\0" followed by "7" is refused rather
    // than read as 1.
    EXPECT_EQ(inventory_parse_version_number(withZero, sizeof(withZero), 0), -1);
}

inventory_release_info parse(const std::string& text) {
    // info is not initialised here, so the later tests also show that inventory_parse_release sets
    // version and has_arch itself, even for empty input.
    inventory_release_info info;
    inventory_parse_release(text.data(), text.size(), &info);
    return info;
}

TEST(ReleaseFile, ReadsVersionAndArchitecture) {
    inventory_release_info info = parse("IMPLEMENTOR=\"Debian\"\nJAVA_VERSION=\"17.0.15\"\nOS_ARCH=\"x86_64\"\n");
    EXPECT_EQ(info.version, 17);
    EXPECT_TRUE(info.has_arch);
    EXPECT_STREQ(info.arch, "x86_64");
}

TEST(ReleaseFile, AcceptsAnyLineEndAndUnquotedValues) {
    // Values may be unquoted, lines may end with "\r\n" or a lone "\r", and the last line needs no
    // newline.
    inventory_release_info info = parse("OS_ARCH=amd64\r\nJAVA_VERSION=1.8.0_292");
    EXPECT_EQ(info.version, 8);
    EXPECT_STREQ(info.arch, "amd64");
    info = parse("JAVA_VERSION=\"11\"\rOS_ARCH=\"i386\"\r");
    EXPECT_EQ(info.version, 11);
    EXPECT_STREQ(info.arch, "i386");
}

TEST(ReleaseFile, EveryVersionLineCountsAndTheFirstArchitecture) {
    // Across JAVA_VERSION lines the lowest version is kept, while only the first OS_ARCH line is
    // used; the launcher's checker instead refuses conflicting architectures.
    inventory_release_info info = parse("JAVA_VERSION=\"17\"\nJAVA_VERSION=\"11\"\nOS_ARCH=a\nOS_ARCH=b\n");
    EXPECT_EQ(info.version, 11) << "the lowest version counts";
    EXPECT_STREQ(info.arch, "a");
    info = parse("JAVA_VERSION=\"11\"\nJAVA_VERSION=\"17\"\n");
    EXPECT_EQ(info.version, 11);
    // "9" is a single character and therefore unusable, so the result becomes -1 even though 17
    // and 21 are valid.
    info = parse("JAVA_VERSION=\"17\"\nJAVA_VERSION=\"9\"\nJAVA_VERSION=\"21\"\n");
    EXPECT_EQ(info.version, -1) << "one unusable line spoils the lot";
}

TEST(ReleaseFile, KeysMustStartTheLine) {
    // A leading blank, the prefix "X" and the longer key JAVA_VERSION_DATE all fail to match, so
    // nothing is found.
    inventory_release_info info = parse(" JAVA_VERSION=\"17\"\nXOS_ARCH=\"x86_64\"\nJAVA_VERSION_DATE=\"2025\"\n");
    EXPECT_EQ(info.version, -1);
    EXPECT_FALSE(info.has_arch);
}

TEST(ReleaseFile, TextEndsAtTheFirstZeroByte) {
    // The zero byte cuts the text to "JAVA_VERSION=\"17", which has an unclosed quote and gives
    // -1, and the OS_ARCH line after it is never reached.
    const char raw[] = "JAVA_VERSION=\"17\0\"\nOS_ARCH=\"x86_64\"\n";
    inventory_release_info info = parse(std::string(raw, sizeof(raw) - 1));
    EXPECT_EQ(info.version, -1) << "the zero byte ends the text before the closing quote";
    EXPECT_FALSE(info.has_arch);
    // Here the zero byte comes after both valid lines, so the JAVA_VERSION="1.7" line after it is
    // ignored and the version stays 17.
    const char late[] = "OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"17\"\n\0JAVA_VERSION=\"1.7\"\n";
    info = parse(std::string(late, sizeof(late) - 1));
    EXPECT_EQ(info.version, 17);
    EXPECT_STREQ(info.arch, "x86_64");
}

TEST(ReleaseFile, CutsLongArchitectures) {
    inventory_release_info info = parse("JAVA_VERSION=\"17\"\nOS_ARCH=" + std::string(500, 'x'));
    EXPECT_EQ(info.version, 17);
    EXPECT_TRUE(info.has_arch);
    // A 500-character architecture is cut to INVENTORY_ARCH_MAX - 1 characters, which leaves room
    // for the terminator, and has_arch stays true.
    EXPECT_EQ(std::string(info.arch), std::string(INVENTORY_ARCH_MAX - 1, 'x'));
}

TEST(ReleaseFile, EmptyInputGivesNothing) {
    inventory_release_info info = parse("");
    EXPECT_EQ(info.version, -1);
    EXPECT_FALSE(info.has_arch);
    // A lone quote is too short to be a version and gives -1.
    info = parse("\"");
    EXPECT_EQ(info.version, -1);
}

TEST(ReleaseArch, X86_64HasTwoNames) {
    // x86_64 and amd64 match each other in either order; every other name matches only itself, and
    // an empty name matches nothing.
    EXPECT_TRUE(inventory_arch_matches("x86_64", "x86_64"));
    EXPECT_TRUE(inventory_arch_matches("amd64", "x86_64"));
    EXPECT_TRUE(inventory_arch_matches("x86_64", "amd64"));
    EXPECT_TRUE(inventory_arch_matches("aarch64", "aarch64"));
    EXPECT_FALSE(inventory_arch_matches("i386", "x86_64"));
    EXPECT_FALSE(inventory_arch_matches("aarch64", "x86_64"));
    EXPECT_FALSE(inventory_arch_matches("", "x86_64"));
}

} // namespace
