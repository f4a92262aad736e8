/*
 * Checks how a Java home's major version is found and bucketed. The release file's JAVA_VERSION
 * line is read first, and only when that gives 0 is bin/java run and its output parsed. Version
 * texts map to buckets: anything below 8 becomes 7, 8 to 11 stay as they are, and 12 or more
 * become 12. Text that cannot be read gives 0 rather than an error. Fake homes come from helpers
 * that write a release file or a java script printing the given text, and the FIFO case runs in a
 * forked child so that a blocking open cannot hang the suite.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "JavaVersion.h"
#include "LauncherException.h"
#include "StringUtils.h"
#include "TestSupport.h"

TEST(InstallerJavaVersionTest, ParsesVersionTexts) {
    struct Case {
        std::wstring text;
        int major;
    };
    // For a leading 1 the second field counts, so '1.7.0_80' gives 7 and '1.6' is lifted to 7.
    // '17.0.15' and '21' cap at 12, and '9-ea' stops at the dash. A lone '1', a non-numeric second
    // field, a sign, a leading word or a number too large for an int all give 0.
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
    // The bucket step takes a leading number after optional blanks and ignores what follows ('
    // 11abc' is 11); 0 and 5 are lifted to 7, while no digits at all gives 0.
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
    // A release file without the line gives 0, which sends getJavaVersion on to the executable
    // reporting 1.8.0_292, bucket 8; with no release file at all the executable is asked directly.
    EXPECT_EQ(getJavaVersionFromReleaseFile(withoutLine.wpath()), 0);
    EXPECT_EQ(getJavaVersion(withoutLine.wpath()), 8);

    TempDir withoutFile;
    addJavaScript(withoutFile.path(), "java version \"9\"\n");
    EXPECT_EQ(getJavaVersion(withoutFile.wpath()), 9);
}

TEST(InstallerJavaVersionTest, JavaToolOptionsBannerWithQuotesDoesNotHideTheVersion) {
    TempDir home;
    // The banner's quoted '1.6' comes before the real version line and must not be taken for the
    // version.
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
    // A home with no bin/java gives 0 instead of throwing.
    EXPECT_EQ(getJavaVersion(noJava.wpath()), 0);

    TempDir garbage;
    addJavaScript(garbage.path(), "openjdk version \"banana\"\n");
    EXPECT_EQ(getJavaVersion(garbage.wpath()), 0);
}

TEST(InstallerJavaVersionTest, HomePathWithBlanksAndShellCharactersReachesTheProbe) {
    TempDir dir;
    // The directory name holds blanks, a semicolon, a command substitution and quotes; the probe
    // must hand it over as a path so that none of it runs.
    const std::string home = dir.file("my java; touch pwned; $(touch pwned) 'home'");
    addJavaScript(home, "openjdk version \"17.0.15\"\n");
    // A shell would run in the working directory, where pwned would appear.
    testsupport::ScopedCurrentDirectory inDir(dir.path());
    EXPECT_EQ(getJavaVersion(toWide(home)), 12);
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    // The same path given to a shell does create it: the check can fail.
    EXPECT_NE(std::system((home + "/bin/java -version >/dev/null 2>&1").c_str()), -1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("pwned")));
}

// The release file is read as every file the installer reads: a FIFO there
// is refused at once (the run fails with the file's error), never waited on.
TEST(InstallerJavaVersionTest, ReleaseFileThatIsAFifoIsRefusedAtOnce) {
    TempDir home;
    // Opening a FIFO for reading blocks until a writer appears, so a reader that did not refuse
    // non-regular files would hang here.
    ASSERT_EQ(mkfifo(home.file("release").c_str(), 0600), 0);
    addJavaScript(home.path(), "openjdk version \"11.0.2\"\n");
    // The check runs in a child: a hang is cut off by alarm after 10 seconds, and the outcome
    // returns to the parent only as an exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        try {
            getJavaVersion(home.wpath());
        } catch (const LauncherOsException& e) {
            // _exit leaves the child without running the copied test framework's teardown; 0 means
            // refused with the expected text, 3 refused with another text, 4 no exception at all.
            _exit(e.getMessage() == L"Cannot read file '" + home.wpath() + L"/release'. Error: Not a regular file" ? 0
                                                                                                                   : 3);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " (3: wrong message, 4: accepted, SIGALRM: blocked)";
}

TEST(InstallerJavaVersionTest, RealJdkSeventeen) {
    const std::wstring home = toWide(realJdkHome());
    // Both sources for the JDK given by realJdkHome must agree on bucket 12.
    EXPECT_EQ(getJavaVersionFromReleaseFile(home), 12);
    EXPECT_EQ(getJavaVersionFromJavaExecutable(home), 12);
}

TEST(InstallerJavaVersionTest, OutputParserReadsOnlyTheVersionLine) {
    struct Case {
        std::wstring output;
        int major;
    };
    // Only the line carrying the version is read. Lines starting 'Picked up' or 'NOTE: Picked up'
    // are passed over even when their values hold 'version "1.6"'. Output made only of such lines
    // gives 0, and a missing closing quote still gives 11.
    const Case cases[] = {
        {L"openjdk version \"17.0.15\" 2025-04-15\nOpenJDK Runtime Environment\n", 12},
        {L"Picked up JAVA_TOOL_OPTIONS: -Da=\"1.6\"\njava version \"1.8.0_292\"\n", 8},
        {L"Picked up _JAVA_OPTIONS: \"x\"\n", 0},
        // Banners that hold a version text of their own.
        {L"Picked up JAVA_TOOL_OPTIONS: -Dapp.title='Setup version \"1.6\"'\nopenjdk version \"17.0.9\" 2023-10-17\n",
         12},
        {L"NOTE: Picked up JDK_JAVA_OPTIONS: -Da='x version \"1.6\"'\nPicked up _JAVA_OPTIONS: -Db='y version "
         L"\"1.5\"'\njava version \"1.8.0_292\"\n",
         8},
        {L"Picked up JAVA_TOOL_OPTIONS: -Dt='version \"1.6\"'\n", 0},
        {L"java version \"11.0.2", 11},
        {L"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJavaVersionOutput(c.output), c.major) << toUtf8(c.output);
    }
}
