/*
 * Tests the process and system operations reached through the factory singleton: command-line
 * arguments, pid and executable location, current directory, sleeping, environment lookup, time
 * stamps, error text, locale, dynamic libraries and OS type. Several tests re-run this same binary
 * in a forked child filtered to that one test, passing an output file through an environment
 * variable; the child branch writes what it sees and returns, while the parent waits and compares
 * the file. Tests of error messages call useEnglishCatalogue first so the texts compare exactly.
 * The directory test asserts it runs as root.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeSystemUtils.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LinuxProcessUtils.h"
#include "LinuxSystemUtils.h"
#include "TempDir.h"
#include "support/Process.h"

namespace {

// Shorthand for the process operations of the factory's singleton, fetched anew on each call.
IProcessUtils* process() {
    return IOsUtilsFactory::getInstance()->getProcessUtils();
}

ISystemUtils* systemUtils() {
    return IOsUtilsFactory::getInstance()->getSystemUtils();
}

TEST(ProcessUtilsTest, CommandLineArgsMatchArgv) {
    std::vector<std::wstring> args = process()->getCommandLineArgs();
    ASSERT_FALSE(args.empty());
    EXPECT_NE(std::wstring::npos, args[0].find(L"common_process_tests"));
    for (const std::wstring& arg : args) {
        // Each argument must end at its own terminator; none may carry a NUL inside it.
        EXPECT_EQ(std::wstring::npos, arg.find(L'\0'));
    }
}

// The child re-runs this test program with chosen arguments and prints what
// getCommandLineArgs sees.
TEST(ProcessUtilsTest, CommandLineArgsKeepEmptyArgumentsInPlace) {
    // Child branch: the variable holds the output path, and arguments from index 1 on are written
    // each in brackets, so an empty argument still shows as "[]".
    if (const char* out = std::getenv("COMMON_TEST_PRINT_ARGS")) {
        std::vector<std::wstring> args = process()->getCommandLineArgs();
        std::string joined;
        for (size_t i = 1; i < args.size(); ++i) {
            joined += "[" + toUtf8(args[i]) + "]";
        }
        testsupport::writeFile(out, joined);
        return;
    }
    TempDir dir;
    std::string out = dir / "args";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("COMMON_TEST_PRINT_ARGS", out.c_str(), 1);
        // /proc/self/exe lets the child exec the running test binary wherever it lives; the
        // argv[0] passed below is independent of it.
        const char* self = "/proc/self/exe";
        // The filter keeps the child to this one test; empty arguments on both sides of one
        // holding a space check that position and emptiness both survive.
        execl(self, "common_process_tests", "--gtest_filter=ProcessUtilsTest.CommandLineArgsKeepEmptyArgumentsInPlace",
              "", "x y", "", "last", static_cast<char*>(nullptr));
        // Reached only if execl fails; exiting here keeps the child from running the rest of the
        // parent's tests.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ("[--gtest_filter=ProcessUtilsTest.CommandLineArgsKeepEmptyArgumentsInPlace][][x y][][last]",
              testsupport::readFile(out));
}

TEST(ProcessUtilsTest, ConvertArgsKeepsEveryArgument) {
    char a0[] = "launcher";
    char a1[] = "start";
    // Multi-byte Cyrillic text and an empty last argument must come through unchanged; argc bounds
    // the read, so the trailing nullptr is never an element.
    char a2[] = "--instance=/opt/сервис";
    char a3[] = "";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ((std::vector<std::wstring>{L"launcher", L"start", L"--instance=/opt/сервис", L""}),
              process()->convertArgs(4, argv));
    wchar_t w0[] = L"x";
    wchar_t w1[] = L"ю";
    wchar_t* wargv[] = {w0, w1};
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"ю"}), process()->convertArgs(2, wargv));
    // A count of zero gives an empty vector even though argv still holds entries.
    EXPECT_TRUE(process()->convertArgs(0, argv).empty());
}

TEST(ProcessUtilsTest, ConvertArgsRefusesInvalidUtf8) {
    useEnglishCatalogue();
    char a0[] = "launcher";
    // The literal is split after \xFF so that "b" is not taken into the hex escape.
    char a1[] = "--pidfile=/run/a\xFF"
                "b.pid";
    char* argv[] = {a0, a1, nullptr};
    try {
        process()->convertArgs(2, argv);
        FAIL() << "an argument that is not UTF-8 must be refused";
    } catch (const LauncherException& e) {
        EXPECT_EQ(1, e.getCode());
        // The message gives the argument index and only the valid text before the bad byte.
        EXPECT_EQ(L"Command-line argument 1 is not valid UTF-8 text (it begins with '--pidfile=/run/a')",
                  e.getMessage());
    }
}

TEST(ProcessUtilsTest, PidAndExecutablePath) {
    EXPECT_EQ(static_cast<int>(getpid()), process()->getPid());
    std::wstring path = process()->getExecutablePath();
    // The path is absolute.
    EXPECT_EQ(L'/', path[0]);
    EXPECT_NE(std::wstring::npos, path.find(L"/common_process_tests"));
    std::wstring directory = process()->getExecutableDirectory();
    // The directory is the path up to its last slash, without that slash:
    // "/build/common_process_tests" gives "/build".
    EXPECT_EQ(path.substr(0, path.rfind(L'/')), directory);
}

// Started through a symbolic link, the executable directory is the target's.
TEST(ProcessUtilsTest, ExecutableDirectoryOfAProgramStartedThroughALink) {
    if (const char* out = std::getenv("COMMON_TEST_PRINT_EXE_DIR")) {
        testsupport::writeFile(out, toUtf8(process()->getExecutableDirectory()));
        return;
    }
    TempDir dir;
    std::string target = toUtf8(process()->getExecutablePath());
    std::string link = dir / "linked-program";
    // A link in the scratch directory points at the real binary; the child is started through it,
    // and the expected directory is the target's, not the scratch directory.
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    std::string out = dir / "dir";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("COMMON_TEST_PRINT_EXE_DIR", out.c_str(), 1);
        execl(link.c_str(), link.c_str(),
              "--gtest_filter=ProcessUtilsTest.ExecutableDirectoryOfAProgramStartedThroughALink",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(target.substr(0, target.rfind('/')), testsupport::readFile(out));
}

// Without /proc the executable cannot be located: an error, never ".".
TEST(ProcessUtilsTest, ExecutablePathFailureIsAnError) {
    useEnglishCatalogue();
    // The lambda's char comes back as result: 'y' for the expected error, 'w' for another error,
    // 'n' for none; 's' means the helper could not take /proc away.
    const char result = testsupport::runWithoutProc([] {
        try {
            process()->getExecutablePath();
        } catch (const LauncherOsException& e) {
            bool ok =
                e.getCode() == 20 && e.getMessage().find(L"Unable to resolve path '/proc/self/exe'. Error: (2) ") == 0;
            return ok ? 'y' : 'w';
        }
        return 'n';
    });
    if (result == 's') {
        GTEST_SKIP() << "cannot unmount /proc in a private mount namespace";
    }
    EXPECT_EQ('y', result) << "n: no error raised, w: wrong error";
}

TEST(ProcessUtilsTest, ChangeCurrentDirectory) {
    useEnglishCatalogue();
    TempDir dir;
    process()->changeCurrentDirectory(dir.wide());
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    // getcwd gives the physical path, so the expected side goes through getAbsolutePath instead of
    // being compared raw.
    EXPECT_EQ(IOsUtilsFactory::getInstance()->getFileUtils()->getAbsolutePath(dir.wide()), toWide(cwd));
    try {
        process()->changeCurrentDirectory(dir.wide("missing"));
        FAIL();
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(L"Cannot change current directory to '" + dir.wide("missing") +
                      L"'. Error: (2) No such file or directory",
                  e.getMessage());
    }
    // Refused by the rules of the work directory (the launcher runs as root
    // here): the current directory stays where it was.
    ASSERT_EQ(0u, geteuid()) << "places a link of another user";
    ASSERT_EQ(0, mkdir(dir.file("elsewhere").c_str(), 0755));
    ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()));
    // lchown changes the owner of the link itself, not of the directory it points to, so only the
    // link belongs to another user.
    ASSERT_EQ(0, lchown(dir.file("link").c_str(), 65534, 65534));
    try {
        process()->changeCurrentDirectory(dir.wide("link"));
        FAIL();
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(L"Cannot change current directory to '" + dir.wide("link") +
                      L"'. Error: Symbolic link of another user, not followed",
                  e.getMessage());
    }
    // The refused change must leave the process in the directory it reached first.
    char after[4096];
    ASSERT_NE(nullptr, getcwd(after, sizeof(after)));
    EXPECT_STREQ(cwd, after);
}

TEST(ProcessUtilsTest, SleepServesShortAndLongDurations) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    process()->sleepMilliseconds(100);
    auto afterShort = Clock::now();
    // 1100 ms is over one second, so both a sub-second and a multi-second duration are measured.
    process()->sleepMilliseconds(1100);
    auto afterLong = Clock::now();
    // Zero and negative durations must return without throwing; their time is not checked.
    process()->sleepMilliseconds(0);
    process()->sleepMilliseconds(-5);
    // Only lower bounds are checked; the steady clock is unaffected by changes to the wall clock.
    EXPECT_GE(afterShort - start, std::chrono::milliseconds(100));
    EXPECT_GE(afterLong - afterShort, std::chrono::milliseconds(1100));
}

TEST(ProcessUtilsTest, GetEnv) {
    setenv("COMMON_TEST_VALUE", "значение", 1);
    setenv("COMMON_TEST_EMPTY", "", 1);
    unsetenv("COMMON_TEST_UNSET");
    EXPECT_EQ(L"значение", process()->getEnv(L"COMMON_TEST_VALUE"));
    // An empty value, an unset variable and a null name all give an empty string, so getEnv cannot
    // tell them apart.
    EXPECT_EQ(L"", process()->getEnv(L"COMMON_TEST_EMPTY"));
    EXPECT_EQ(L"", process()->getEnv(L"COMMON_TEST_UNSET"));
    EXPECT_EQ(L"", process()->getEnv(nullptr));
}

// A value cut at an invalid byte would mean something else: refused, and the
// message names the variable but not the value (it may hold a secret).
TEST(ProcessUtilsTest, GetStrictEnvRefusesWhatGetEnvWouldCut) {
    useEnglishCatalogue();
    setenv("COMMON_TEST_VALUE", "значение", 1);
    unsetenv("COMMON_TEST_UNSET");
    EXPECT_EQ(L"значение", process()->getStrictEnv(L"COMMON_TEST_VALUE"));
    EXPECT_EQ(L"", process()->getStrictEnv(L"COMMON_TEST_UNSET"));
    struct Case {
        const char* value;
        const wchar_t* cut; // what getEnv makes of it: the text before the bad byte
    } cases[] = {
        {"/opt/jdk\xFF-missing", L"/opt/jdk"},
        {"\xFF", L""},
        {"-Da --jvmopt -Dsecret=\xC3(", L"-Da --jvmopt -Dsecret="},
    };
    for (const Case& c : cases) {
        setenv("COMMON_TEST_VALUE", c.value, 1);
        // getEnv keeps the text before the first invalid byte: \xC3 opens a two-byte sequence, but
        // '(' cannot continue it, so the cut falls just before \xC3.
        EXPECT_EQ(c.cut, process()->getEnv(L"COMMON_TEST_VALUE")) << c.value;
        try {
            process()->getStrictEnv(L"COMMON_TEST_VALUE");
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const LauncherException& e) {
            EXPECT_EQ(1, e.getCode());
            EXPECT_EQ(L"Environment variable COMMON_TEST_VALUE is not valid UTF-8 text", e.getMessage());
        }
    }
    // Removed so that no later test sees the last invalid value.
    unsetenv("COMMON_TEST_VALUE");
}

TEST(SystemUtilsTest, TimeStampShape) {
    std::wstring stamp = systemUtils()->getTimeStamp();
    // Expected shape: four-digit year, month and day joined by slashes, a dash, hours, minutes and
    // seconds joined by colons, then three digits after a dot.
    EXPECT_TRUE(std::regex_match(toUtf8(stamp), std::regex(R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{3})")))
        << toUtf8(stamp);
}

TEST(SystemUtilsTest, LastErrorText) {
    errno = ENOENT;
    // The text is the errno number in parentheses followed by the system's description; errno 0
    // still gives a text.
    EXPECT_EQ(L"(2) No such file or directory", systemUtils()->getLastErrorText());
    errno = 0;
    EXPECT_EQ(L"(0) Success", systemUtils()->getLastErrorText());
}

// lcAll is the LC_ALL value to set, or null to unset it; the other two fields are the expected
// answers.
struct LocaleCase {
    const char* lcAll;
    const wchar_t* localeName;
    const wchar_t* language;
};

// Each case sets LC_ALL and asks both locale operations.
class LocaleNameTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNameTest, NameAndLanguage) {
    const LocaleCase& c = GetParam();
    // LANG and LC_CTYPE are cleared so LC_ALL alone decides the locale.
    unsetenv("LANG");
    unsetenv("LC_CTYPE");
    if (c.lcAll == nullptr) {
        unsetenv("LC_ALL");
    } else {
        setenv("LC_ALL", c.lcAll, 1);
    }
    // Real locales that setlocale cannot load are skipped; xx_YY.UTF-8 is never skipped, because
    // it must fall back to en_US. The setlocale call also changes the process's LC_CTYPE.
    if (c.lcAll != nullptr && std::string(c.lcAll).find('_') != std::string::npos &&
        std::string(c.lcAll) != "xx_YY.UTF-8" && std::setlocale(LC_CTYPE, "") == nullptr) {
        GTEST_SKIP() << c.lcAll << " is not generated (run scripts/install-deps.sh)";
    }
    EXPECT_EQ(c.localeName, systemUtils()->getLocaleName());
    EXPECT_EQ(c.language, systemUtils()->getLanguage());
}

// Unset, "C", "POSIX" and an unknown locale all map to en_US and en.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleNameTest,
                         ::testing::Values(LocaleCase{"ru_RU.UTF-8", L"ru_RU", L"ru"},
                                           LocaleCase{"de_DE.UTF-8", L"de_DE", L"de"},
                                           LocaleCase{nullptr, L"en_US", L"en"}, LocaleCase{"C", L"en_US", L"en"},
                                           LocaleCase{"POSIX", L"en_US", L"en"},
                                           LocaleCase{"xx_YY.UTF-8", L"en_US", L"en"}));

TEST(LibraryHandleTest, MissingLibraryGivesNullHandleWithError) {
    auto handle = systemUtils()->loadLibrary(L"/nonexistent/libnothing.so");
    // Even a failed load returns a handle object; the failure shows through isNull and
    // getLoadError.
    ASSERT_NE(nullptr, handle);
    EXPECT_TRUE(handle->isNull());
    EXPECT_NE(std::wstring::npos, handle->getLoadError().find(L"libnothing.so"));
    EXPECT_EQ(nullptr, handle->getSymbol("malloc")); // never the whole process
    // Unloading a handle that never loaded still reports success.
    EXPECT_TRUE(handle->unload());
}

TEST(LibraryHandleTest, LoadSymbolAndUnloadTwice) {
    // Loaded by its soname alone, so the loader's search path finds it.
    auto handle = systemUtils()->loadLibrary(L"libm.so.6");
    ASSERT_FALSE(handle->isNull()) << toUtf8(handle->getLoadError());
    EXPECT_EQ(L"", handle->getLoadError());
    // The untyped symbol address is cast to cos's signature before the call.
    auto cosine = reinterpret_cast<double (*)(double)>(handle->getSymbol("cos"));
    ASSERT_NE(nullptr, cosine);
    EXPECT_DOUBLE_EQ(1.0, cosine(0.0));
    EXPECT_EQ(nullptr, handle->getSymbol("no_such_symbol_anywhere"));
    EXPECT_TRUE(handle->unload());
    EXPECT_TRUE(handle->isNull());
    // A second unload of an already unloaded handle also reports success.
    EXPECT_TRUE(handle->unload());
}

TEST(OsTypeTest, IsLinux) {
    EXPECT_EQ(1, getOsType());
}

} // namespace
