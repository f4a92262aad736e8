// Unit tests of the main flow (console build): its text handling and the
// rules it applies to the lib directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InstallerFlow.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

// Keeps the lines written to standard error.
class RecordingConsole : public IConsole {
public:
    void write(const std::wstring&) override {}
    void writeError(const std::wstring& text) override { errors += text; }
    void writeLine(const std::wstring&) override {}
    void writeErrorLine(const std::wstring& text) override { errors += text + L"\n"; }

    std::wstring errors;
};

class InstallerFlow : public ::testing::Test {
protected:
    void SetUp() override { static LocalizationSupport catalogue(L"en"); }

    testsupport::TempDir dir{"installer-flow"};
};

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

// A class path without a jar is the working directory to the JVM: refused
// as a missing lib directory is, with a notice for each entry left out.
TEST_F(InstallerFlow, ClassPathWithoutAUsableJarIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> entries; // files made in lib
        bool libDirectory;
        std::string notice; // start of the one notice expected, "" for none
    };
    const Case cases[] = {
        {"no lib directory", {}, false, ""},
        {"empty lib directory", {}, true, ""},
        {"no jar", {"readme.txt"}, true, ""},
        {"only a jar holding ':'", {"x:stub.jar"}, true, "Left out of the class path, its path holds"},
        {"only a jar that is not UTF-8", {"\xFF.jar"}, true, "Left out of the class path, its name is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir app("installer-flow-app");
        const std::string lib = app / "lib";
        if (c.libDirectory) {
            std::filesystem::create_directory(lib);
        }
        for (const std::string& entry : c.entries) {
            testsupport::writeFile(lib + "/" + entry, "PK");
        }
        RecordingConsole console;
        try {
            buildClassPath(console, toWide(lib));
            ADD_FAILURE() << "class path accepted";
        } catch (const LauncherException& e) {
            EXPECT_EQ(2, e.getCode());
            EXPECT_EQ(L"Missing \"lib\" directory.", e.getMessage());
        }
        if (c.notice.empty()) {
            EXPECT_EQ(L"", console.errors);
        } else {
            EXPECT_EQ(0u, console.errors.rfind(toWide(c.notice), 0)) << toUtf8(console.errors);
        }
    }
}

TEST_F(InstallerFlow, ClassPathKeepsTheUsableJars) {
    const std::string lib = dir / "lib";
    std::filesystem::create_directory(lib);
    testsupport::writeFile(lib + "/a.jar", "PK");
    testsupport::writeFile(lib + "/x:evil.jar", "PK");
    RecordingConsole console;
    EXPECT_EQ(toWide(std::filesystem::canonical(lib).string() + "/a.jar"), buildClassPath(console, toWide(lib)));
    EXPECT_NE(std::wstring::npos, console.errors.find(L"x:evil.jar")) << toUtf8(console.errors);
}

// The logs directory the Java installer writes to and the crash directory
// under it are found by the link rule: a link another user placed on the way
// (or root's link with a second name) is refused, and nothing is created
// behind it; root's own link is followed.
TEST_F(InstallerFlow, LogsAndCrashDirectoriesFollowOnlyTrustedLinks) {
    ASSERT_EQ(0u, geteuid()) << "places links of another user";
    const std::string rootOnly = dir / "root-only";
    std::filesystem::create_directory(rootOnly);
    ASSERT_EQ(0, chmod(rootOnly.c_str(), 0700));
    const auto linkAs = [](const std::string& target, const std::string& link, uid_t owner) {
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        ASSERT_EQ(0, lchown(link.c_str(), owner, owner));
    };
    linkAs(rootOnly, dir / "other", 65534);
    linkAs(rootOnly, dir / "own", 0);
    linkAs(rootOnly, dir / "own-twice", 0);
    ASSERT_EQ(0, link((dir / "own-twice").c_str(), (dir / "second-name").c_str()));
    const std::string otherUser = "Symbolic link of another user, not followed";
    const std::string severalNames = "Symbolic link with more than one hard link, not followed";
    // The JVM would expand these in its crash file options: refused by the
    // check that comes first, whatever the directories.
    const std::string percent = "The path holds a percent sign, which the JVM replaces in the names of its crash files";
    struct Case {
        std::string logs;
        std::string refusal; // "" when the logs directory passes
        int steps;           // 2: the crash directory is refused too; 1: only the check
    };
    const Case cases[] = {
        {dir / "absent/logs", "", 0},
        {dir / "own/logs", "", 0},
        {dir / "other/logs", otherUser, 2},
        {dir / "other", otherUser, 2},
        {dir / "own-twice/logs", severalNames, 2},
        {dir / "own/logs-%p", percent, 1},
        {dir / "absent/100%%/logs", percent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logs);
        const std::wstring crash = toWide(c.logs + "/zvk-installer-crash");
        if (c.refusal.empty()) {
            EXPECT_NO_THROW(checkLogsDirectory(toWide(c.logs)));
            continue;
        }
        const std::wstring expected = toWide("Unable to resolve path '" + c.logs + "'. Error: " + c.refusal);
        for (int step = 0; step < c.steps; ++step) {
            try {
                if (step == 0) {
                    checkLogsDirectory(toWide(c.logs));
                } else {
                    preparePrivateDirectory(crash);
                }
                ADD_FAILURE() << (step == 0 ? "checked" : "prepared");
            } catch (const LauncherException& e) {
                EXPECT_EQ(20, e.getCode());
                EXPECT_EQ(expected, e.getMessage());
            }
        }
        EXPECT_TRUE(std::filesystem::is_empty(rootOnly)) << "created behind the link";
    }
    // Root's own link is followed: the crash directory is made behind it.
    EXPECT_TRUE(preparePrivateDirectory(toWide(dir / "own/logs/zvk-installer-crash")));
    struct stat info {};
    ASSERT_EQ(0, lstat((rootOnly + "/logs/zvk-installer-crash").c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0700u, info.st_mode & 07777);
}

} // namespace
