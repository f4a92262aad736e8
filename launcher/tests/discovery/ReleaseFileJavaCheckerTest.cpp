// Judging a Java home by its release file.
#include "DiscoveryTestSupport.h"
#include "FakeJavaHome.h"

#include <gtest/gtest.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "ReleaseFileJavaChecker.h"

#include <sys/stat.h>

using namespace discovery_test;

namespace {

// Each check writes a release file into a fresh temporary home and asks the checker, which is
// built on the file utilities from the factory instance, whether that home meets a minimal
// version.
class ReleaseChecker : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalogue(); }

    bool check(const std::string& release, int minimalVersion) {
        // The release file is overwritten on each call, so one fixture can run many cases in turn.
        writeText(dir.path() / "release", release);
        return checker.check(toWide(dir.path().string()), minimalVersion);
    }

    TempDir dir;
    ReleaseFileJavaChecker checker{IOsUtilsFactory::getInstance()->getFileUtils()};
};

} // namespace

TEST_F(ReleaseChecker, VersionsAndArchitectures) {
    struct Case {
        const char* version; // the text after "JAVA_VERSION="
        const char* arch;    // the text after "OS_ARCH="
        int minimal;
        bool accepted;
    };
    // The old "1." or "1-" prefix is skipped, so "1.8.0_292" counts as 8 and "1-9" as 9; "9-ea"
    // stops at the hyphen; quotes are optional; a one-character version is refused; "99999999999"
    // overflows and is refused.
    const Case cases[] = {
        {"\"1.8.0_292\"", "\"amd64\"", 8, true},
        {"\"1.8.0_292\"", "\"amd64\"", 9, false},
        {"\"17.0.15\"", "\"x86_64\"", 17, true},
        {"\"17.0.15\"", "\"x86_64\"", 18, false},
        {"\"11.0.2\"", "\"aarch64\"", 11, true},
        {"17", "x86_64", 17, true},
        {"\"9-ea\"", "\"x86_64\"", 9, true},
        {"\"9-ea\"", "\"x86_64\"", 10, false},
        {"1-9", "x86_64", 9, true},
        {"\"9\"", "\"x86_64\"", 8, false}, // one character: refused
        {"9", "x86_64", 8, false},
        {"\"1.x\"", "\"x86_64\"", 1, false}, // no number after the old prefix
        {"\"1.\"", "\"x86_64\"", 1, false},
        {"\"\"", "\"x86_64\"", 1, false},
        {"\"17+35\"", "\"x86_64\"", 8, false}, // trailing characters do not parse
        {"\"99999999999\"", "\"x86_64\"", 8, false},
        {"\" 17\"", "\"x86_64\"", 17, true}, // leading blank accepted by the conversion
        {"\"17.0.2\"", "\"i386\"", 8, false},
        {"\"17.0.2\"", "\"\"", 8, false},
    };
    for (const Case& c : cases) {
        std::string release =
            std::string("IMPLEMENTOR=\"x\"\nJAVA_VERSION=") + c.version + "\nOS_ARCH=" + c.arch + "\n";
        EXPECT_EQ(check(release, c.minimal), c.accepted) << release << "minimal " << c.minimal;
    }
}

TEST_F(ReleaseChecker, BothLinesAreNeededAndEveryOneCounts) {
    EXPECT_FALSE(check("JAVA_VERSION=\"17\"\n", 8));
    EXPECT_FALSE(check("OS_ARCH=\"x86_64\"\n", 8));
    EXPECT_FALSE(check("", 8));
    // Both "\r\n" and a lone "\r" end a line, a missing final newline is fine, and the key order
    // does not matter.
    EXPECT_TRUE(check("OS_ARCH=\"x86_64\"\r\nJAVA_VERSION=\"17\"", 8));
    EXPECT_TRUE(check("OS_ARCH=\"x86_64\"\rJAVA_VERSION=\"17\"\r", 8));
    // A repeated key must agree: a second OS_ARCH of i386, or a second JAVA_VERSION of 1.7.0 below
    // the minimum of 8, rejects the home.
    EXPECT_FALSE(check("JAVA_VERSION=\"17\"\nOS_ARCH=\"x86_64\"\nOS_ARCH=\"i386\"\n", 8));
    EXPECT_FALSE(check("JAVA_VERSION=\"17\"\nJAVA_VERSION=\"1.7.0\"\nOS_ARCH=\"x86_64\"\n", 8));
    // Keys count only at the very beginning of a line.
    EXPECT_FALSE(check(" JAVA_VERSION=\"17\"\nOS_ARCH=\"x86_64\"\n", 8));
    // The '=' belongs to the key, so JAVA_VERSION_DATE is not read as a version line.
    EXPECT_TRUE(check("JAVA_VERSION_DATE=\"2025\"\nJAVA_VERSION=\"17\"\nOS_ARCH=\"x86_64\"\n", 8));
}

TEST_F(ReleaseChecker, MissingReleaseFileIsNotAnError) {
    // A missing release file gives false rather than an exception, both for an existing home
    // without the file and for a home that does not exist.
    EXPECT_FALSE(checker.check(toWide(dir.path().string()), 8));
    EXPECT_FALSE(checker.check(toWide((dir.path() / "missing").string()), 8));
}

// Anything but a regular file (a FIFO read as empty before) is a release
// file that cannot be read.
TEST_F(ReleaseChecker, ReleaseThatCannotBeReadThrows) {
    // A directory named release and a FIFO named release both exist here, and both must throw code
    // 20 with "Not a regular file", so the file type is checked before anything is read.
    std::filesystem::create_directories(dir.path() / "directory/release");
    std::filesystem::create_directories(dir.path() / "fifo");
    ASSERT_EQ(0, mkfifo((dir.path() / "fifo/release").c_str(), 0644));
    for (const char* home : {"directory", "fifo"}) {
        SCOPED_TRACE(home);
        const std::string release = (dir.path() / home / "release").string();
        try {
            checker.check(toWide((dir.path() / home).string()), 8);
            FAIL() << "no exception";
        } catch (const LauncherOsException& e) {
            EXPECT_EQ(e.getCode(), 20);
            EXPECT_EQ(L"Cannot read file '" + toWide(release) + L"'. Error: Not a regular file", e.getMessage());
        }
    }
}

// parseVersionNumber reads from the start index up to the first '.' or '-', or to the end. A
// leading '+' or blank is allowed, but a trailing blank, a missing number, a start past the end, a
// minus sign or a value above 2147483647 gives -1.
TEST(ReleaseVersionNumber, ParsesUpToTheFirstDotOrHyphen) {
    struct Case {
        const wchar_t* text;
        size_t start;
        int expected;
    };
    const Case cases[] = {
        {L"17.0.15", 0, 17},
        {L"1.8.0_292", 2, 8},
        {L"9-ea", 0, 9},
        {L"21", 0, 21},
        {L"+21", 0, 21},
        {L" 21", 0, 21},
        {L"21 ", 0, -1},
        {L".5", 0, -1},
        {L"", 0, -1},
        {L"ab", 0, -1},
        {L"1.", 2, -1},
        {L"17", 5, -1},
        {L"2147483647", 0, 2147483647},
        {L"2147483648", 0, -1},
        {L"-5", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReleaseFileJavaChecker::parseVersionNumber(c.text, c.start), c.expected)
            << toUtf8(c.text) << " from " << c.start;
    }
}
