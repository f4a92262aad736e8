#include <gtest/gtest.h>

#include "JavaVersion.h"
#include "StringUtils.h"
#include "TestSupport.h"

TEST(InstallerJavaVersionTest, ParsesVersionTexts) {
    struct Case {
        std::wstring text;
        int major;
    };
    const Case cases[] = {
        {L"1.7.0_80", 7}, {L"1.8.0_292", 8},  {L"9", 9},
        {L"11.0.2", 11},  {L"17.0.15", 12},   {L"1.7.0", 7},
        {L"1.6", 7},      {L"17", 12},        {L"9-ea", 9},
        {L"10.0.1", 10},  {L"21", 12},        {L"1", 0},
        {L"", 0},         {L"abc", 0},        {L"1.x", 0},
        {L"-1", 0},       {L"garbage 11", 0}, {L"99999999999999999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJavaVersion(c.text), c.major) << toUtf8(c.text);
    }
}

TEST(InstallerJavaVersionTest, MajorVersionBuckets) {
    EXPECT_EQ(toJavaMajorVersion(L"0"), 7);
    EXPECT_EQ(toJavaMajorVersion(L"5"), 7);
    EXPECT_EQ(toJavaMajorVersion(L"8"), 8);
    EXPECT_EQ(toJavaMajorVersion(L" 11abc"), 11);
    EXPECT_EQ(toJavaMajorVersion(L"12"), 12);
    EXPECT_EQ(toJavaMajorVersion(L"x"), 0);
    EXPECT_EQ(toJavaMajorVersion(L""), 0);
}

TEST(InstallerJavaVersionTest, ReleaseFileLastVersionLineCounts) {
    TempDir home;
    addReleaseFile(home.path(),
                   "IMPLEMENTOR=\"X\"\r\nJAVA_VERSION=\"1.8.0_292\"\r\nJAVA_VERSION=\"11.0.2\"\r\nOS_ARCH=\"amd64\"\n");
    addJavaScript(home.path(), "openjdk version \"17.0.1\"\n");
    EXPECT_EQ(getJavaVersionFromReleaseFile(home.wpath()), 11);
    EXPECT_EQ(getJavaVersion(home.wpath()), 11);
}

TEST(InstallerJavaVersionTest, WithoutReleaseVersionAsksTheJavaExecutable) {
    TempDir withoutLine;
    addReleaseFile(withoutLine.path(), "IMPLEMENTOR=\"X\"\n");
    addJavaScript(withoutLine.path(), "openjdk version \"1.8.0_292\"\nOpenJDK Runtime Environment\n");
    EXPECT_EQ(getJavaVersionFromReleaseFile(withoutLine.wpath()), 0);
    EXPECT_EQ(getJavaVersion(withoutLine.wpath()), 8);

    TempDir withoutFile;
    addJavaScript(withoutFile.path(), "java version \"9\"\n");
    EXPECT_EQ(getJavaVersion(withoutFile.wpath()), 9);
}

TEST(InstallerJavaVersionTest, JavaToolOptionsBannerWithQuotesDoesNotHideTheVersion) {
    TempDir home;
    addJavaScript(home.path(), "Picked up JAVA_TOOL_OPTIONS: -Dname=\"1.6\" -Dother=\"x\"\n"
                               "openjdk version \"11.0.2\" 2019-01-15\n"
                               "OpenJDK Runtime Environment (build 11.0.2+9)\n");
    EXPECT_EQ(getJavaVersionFromJavaExecutable(home.wpath()), 11);
}

TEST(InstallerJavaVersionTest, UndeterminableVersionsGiveZero) {
    TempDir noQuotes;
    addJavaScript(noQuotes.path(), "something without a version\n");
    EXPECT_EQ(getJavaVersion(noQuotes.wpath()), 0);

    TempDir noJava;
    EXPECT_EQ(getJavaVersion(noJava.wpath()), 0);

    TempDir garbage;
    addJavaScript(garbage.path(), "openjdk version \"banana\"\n");
    EXPECT_EQ(getJavaVersion(garbage.wpath()), 0);
}

TEST(InstallerJavaVersionTest, HomePathWithBlanksAndShellCharactersReachesTheProbe) {
    TempDir dir;
    const std::string home = dir.file("my java; $(touch pwned) 'home'");
    addJavaScript(home, "openjdk version \"17.0.15\"\n");
    EXPECT_EQ(getJavaVersion(toWide(home)), 12);
    EXPECT_EQ(readFile(dir.file("pwned")), "");
}

TEST(InstallerJavaVersionTest, RealJdkSeventeen) {
    const std::wstring home = toWide(realJdkHome());
    EXPECT_EQ(getJavaVersionFromReleaseFile(home), 12);
    EXPECT_EQ(getJavaVersionFromJavaExecutable(home), 12);
}

TEST(InstallerJavaVersionTest, OutputParserReadsOnlyTheVersionLine) {
    struct Case {
        std::wstring output;
        int major;
    };
    const Case cases[] = {
        {L"openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime Environment\n", 12},
        {L"Picked up JAVA_TOOL_OPTIONS: -Da=\"1.6\"\njava version \"1.8.0_292\"\n", 8},
        {L"Picked up _JAVA_OPTIONS: \"x\"\n", 0},
        {L"java version \"11.0.2", 11},
        {L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJavaVersionOutput(c.output), c.major) << toUtf8(c.output);
    }
}
