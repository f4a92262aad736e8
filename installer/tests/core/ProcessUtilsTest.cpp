/*
 * Tests the process and system utilities that the factory singleton hands out: running programs,
 * environment variables, locating the executable, error and locale text, and loading shared
 * libraries. runCommand is expected to start a program directly from its argument vector and to
 * return stdout and stderr as one text. A program that cannot be started gives empty text, while a
 * pipe that cannot be made throws LauncherOsException. Environment changes go through ScopedEnv,
 * and tests that lower limits or hide /proc do so in a forked child. Each runCommand test ends by
 * checking that no child process is left unreaped.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "PosixProcessUtils.h"
#include "StringUtils.h"
#include "TestSupport.h"
#include "support/Process.h"

namespace {

// Looked up through the factory on every call, so each test reaches the same shared utilities
// object.
IProcessUtils* processes() {
    return IOsUtilsFactory::getInstance()->getProcessUtils();
}

// true when this process has no child left, running or unreaped.
bool noChildLeft() {
    // With pid -1 and WNOHANG, waitpid returns 0 for a running child and a pid for an unreaped
    // one, so only -1 with ECHILD means none remains.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace

TEST(InstallerProcessUtilsTest, RunCommandCollectsBothStreams) {
    const std::wstring output =
        processes()->runCommand(L"/bin/sh", {L"-c", L"echo to-out; echo to-err >&2; echo again-out"});
    // The stderr line sits between the two stdout lines, which holds only if both streams reach
    // one reader in write order.
    EXPECT_EQ(output, L"to-out\nto-err\nagain-out\n");
    EXPECT_TRUE(noChildLeft());
}

TEST(InstallerProcessUtilsTest, RunCommandPassesArgumentsUnchangedWithoutShell) {
    TempDir dir;
    const std::string odd = dir.file("dir with blanks; $(touch pwned) 'q'");
    writeTextFile(odd + "/echo-args", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done\n", 0755);
    const std::wstring output =
        processes()->runCommand(toWide(odd + "/echo-args"), {L"a b", L"", L"$HOME", L"*", L"Привет", L"\"q\""});
    // The script brackets each argument, so the empty one shows as [] and $HOME and * stay
    // literal, proving no expansion happened.
    EXPECT_EQ(output, L"[a b][][$HOME][*][Привет][\"q\"]");
    EXPECT_EQ(access(dir.file("pwned").c_str(), F_OK), -1);
    EXPECT_TRUE(noChildLeft());
}

// A missing file, a file without execute permission (0644), a directory and a bare name all give
// empty text rather than an exception.
TEST(InstallerProcessUtilsTest, RunCommandOfSomethingThatCannotRunGivesEmptyText) {
    TempDir dir;
    writeTextFile(dir.file("not-executable"), "#!/bin/sh\necho hi\n", 0644);
    EXPECT_EQ(processes()->runCommand(toWide(dir.file("missing")), {L"-version"}), L"");
    EXPECT_EQ(processes()->runCommand(toWide(dir.file("not-executable")), {}), L"");
    EXPECT_EQ(processes()->runCommand(dir.wpath(), {}), L"");
    // No PATH search: a bare name is not looked up.
    EXPECT_EQ(processes()->runCommand(L"sh", {L"-c", L"echo found"}), L"");
    EXPECT_TRUE(noChildLeft());
}

TEST(InstallerProcessUtilsTest, RunCommandCollectsOutputLargerThanPipeBuffer) {
    // The child ends with output larger than a pipe buffer.
    const std::wstring output = processes()->runCommand(L"/bin/sh", {L"-c", L"head -c 200000 /dev/zero | tr '\\0' x"});
    EXPECT_EQ(output.size(), 200000u);
    EXPECT_TRUE(noChildLeft());
}

// Runs in a forked child so the lowered descriptor limit never touches the test process; fflush
// first keeps buffered output from being written twice.
TEST(InstallerProcessUtilsTest, RunCommandWithoutPipeIsAnOsError) {
    // In a child whose descriptor limit leaves no room for the pipe.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The sanitizers' type checks need files once; let them look first.
        try {
            throw LauncherOsException(L"warm-up");
        } catch (const LauncherException&) {
        }
        // A limit of 3 leaves room only for descriptors 0 to 2, so creating the pipe fails with
        // EMFILE (24). Exit 0 means the exact message, 2 a wrong message, and 1 no exception at
        // all.
        struct rlimit limit = {3, 3};
        setrlimit(RLIMIT_NOFILE, &limit);
        try {
            processes()->runCommand(L"/bin/true", {});
        } catch (const LauncherOsException& e) {
            _exit(e.getMessage() == L"Unable to start process \"/bin/true\". Error: (24) Too many open files" ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InstallerProcessUtilsTest, SetEnvReplacesValue) {
    ScopedEnv guard("INSTALLER_TEST_VARIABLE", "old");
    EXPECT_EQ(processes()->getEnv(L"INSTALLER_TEST_VARIABLE"), L"old");
    processes()->setEnv(L"INSTALLER_TEST_VARIABLE", L"новое значение");
    EXPECT_EQ(processes()->getEnv(L"INSTALLER_TEST_VARIABLE"), L"новое значение");
    // An unset variable reads as empty text, not as an error.
    ScopedEnv unset("INSTALLER_TEST_UNSET", nullptr);
    EXPECT_EQ(processes()->getEnv(L"INSTALLER_TEST_UNSET"), L"");
}

// The program's location decides which lib directory it runs: a location
// that cannot be read whole, or that is not UTF-8, is an error, never a guess.
TEST(InstallerProcessUtilsTest, ExecutableLinkThatIsCutOrNotUtf8IsRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string target; // "" for no link at all
        int code;
        std::wstring message;
    };
    // With "/" in front of 4094 x's, the target is still 4095 characters long.
    const std::string longest(4095, 'x'); // as long as a link's target can be
    const Case cases[] = {
        {"missing", "", 20, L"Unable to resolve path '" + toWide(dir.file("missing")) + L"'. Error: (2) "},
        {"cut", "/" + longest.substr(1), 20,
         L"Unable to resolve path '" + toWide(dir.file("cut")) + L"'. Error: (36) "},
        {"notUtf8", "/opt/d\xFFx/zvk-installer-cli", 2,
         L"The program's path is not valid UTF-8 text: '/opt/d\\xFFx/zvk-installer-cli'.\nPlease move the program to "
         L"a directory whose path is valid UTF-8 text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "missing" case creates no link, so reading it fails with ENOENT (2).
        if (!c.target.empty()) {
            ASSERT_EQ(symlink(c.target.c_str(), dir.file(c.name).c_str()), 0);
        }
        try {
            readExecutableLink(dir.file(c.name).c_str());
            ADD_FAILURE() << "accepted";
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), c.code);
            // Only the prefix is compared, leaving the system's wording after the errno number
            // unpinned.
            EXPECT_EQ(e.getMessage().substr(0, c.message.size()), c.message);
        }
    }
    makeSymlink("/opt/app/Привет/zvk-installer", dir.file("fine"));
    EXPECT_EQ(readExecutableLink(dir.file("fine").c_str()), L"/opt/app/Привет/zvk-installer");
}

// Without /proc the executable cannot be located: an error, never ".".
TEST(InstallerProcessUtilsTest, ExecutablePathWithoutProcIsAnError) {
    // The lambda reports by letter: y for the expected error, w for a wrong one, n for none. The
    // skip message implies that s comes from the helper itself when it cannot hide /proc.
    const char result = testsupport::runWithoutProc([] {
        try {
            processes()->getApplicationDirectory();
        } catch (const LauncherOsException& e) {
            const bool ok = e.getCode() == 20 &&
                            e.getMessage().rfind(L"Unable to resolve path '/proc/self/exe'. Error: (2) ", 0) == 0;
            return ok ? 'y' : 'w';
        }
        return 'n';
    });
    if (result == 's') {
        GTEST_SKIP() << "cannot unmount /proc in a private mount namespace";
    }
    EXPECT_EQ(result, 'y') << "n: no error raised, w: wrong error";
}

// getEnv throws code 2 and escapes the bad byte in the message. getValidEnv returns false instead
// of throwing but still fills value with the escaped text.
TEST(InstallerProcessUtilsTest, GetEnvRefusesValueThatIsNotUtf8) {
    ScopedEnv bad("INSTALLER_TEST_VARIABLE", "/opt/jdk\xFF-does-not-exist");
    try {
        processes()->getEnv(L"INSTALLER_TEST_VARIABLE");
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_EQ(e.getMessage(), L"INSTALLER_TEST_VARIABLE environment variable has invalid value: "
                                  L"'/opt/jdk\\xFF-does-not-exist'.\nPlease unset or correct the "
                                  L"INSTALLER_TEST_VARIABLE environment variable.");
    }
    std::wstring value;
    EXPECT_FALSE(processes()->getValidEnv(L"INSTALLER_TEST_VARIABLE", value));
    EXPECT_EQ(value, L"/opt/jdk\\xFF-does-not-exist");
    // A second ScopedEnv on the same name sets the valid value for the rest of the test.
    ScopedEnv good("INSTALLER_TEST_VARIABLE", "Привет");
    EXPECT_TRUE(processes()->getValidEnv(L"INSTALLER_TEST_VARIABLE", value));
    EXPECT_EQ(value, L"Привет");
}

// convertArgs accepts both narrow and wide argv, and an empty entry stays in place instead of
// being dropped.
TEST(InstallerProcessUtilsTest, ConvertArgsKeepsEveryEntry) {
    char a0[] = "prog";
    char a1[] = "Привет";
    char a2[] = "";
    char* narrow[] = {a0, a1, a2};
    EXPECT_EQ(processes()->convertArgs(3, narrow), (std::vector<std::wstring>{L"prog", L"Привет", L""}));
    wchar_t w0[] = L"x";
    wchar_t* wide[] = {w0};
    EXPECT_EQ(processes()->convertArgs(1, wide), (std::vector<std::wstring>{L"x"}));
}

TEST(InstallerProcessUtilsTest, ChangeCurrentDirectoryFailureIsOsError) {
    try {
        processes()->changeCurrentDirectory(L"/nonexistent/installer/dir");
        FAIL() << "no exception";
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(e.getCode(), 20);
        EXPECT_EQ(
            e.getMessage(),
            L"Cannot change current directory to '/nonexistent/installer/dir'. Error: (2) No such file or directory");
    }
}

TEST(InstallerSystemUtilsTest, LastErrorTextAndTimeStamp) {
    ISystemUtils* system = IOsUtilsFactory::getInstance()->getSystemUtils();
    errno = ENOENT;
    // errno is set directly, and getLastErrorText formats it as "(number) text".
    EXPECT_EQ(system->getLastErrorText(), L"(2) No such file or directory");
    const std::wstring stamp = system->getTimeStamp();
    // Only the layout is checked: 23 characters with '/', '-' and '.' at fixed places, never the
    // values.
    ASSERT_EQ(stamp.size(), 23u) << toUtf8(stamp);
    EXPECT_EQ(stamp[4], L'/');
    EXPECT_EQ(stamp[10], L'-');
    EXPECT_EQ(stamp[19], L'.');
}

TEST(InstallerSystemUtilsTest, LocaleNameAndLanguage) {
    ISystemUtils* system = IOsUtilsFactory::getInstance()->getSystemUtils();
    {
        // Both the C locale and a locale that is not installed fall back to en_US and en.
        ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(system->getLocaleName(), L"en_US");
        EXPECT_EQ(system->getLanguage(), L"en");
    }
    {
        ScopedEnv all("LC_ALL", "xx_NOT_INSTALLED.UTF-8");
        EXPECT_EQ(system->getLocaleName(), L"en_US");
        EXPECT_EQ(system->getLanguage(), L"en");
    }
    ScopedEnv all("LC_ALL", "ru_RU.UTF-8");
    // An en_US answer under ru_RU.UTF-8 means the fallback applied, so the locale is absent and
    // the rest is skipped.
    if (system->getLocaleName() == L"en_US") {
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    EXPECT_EQ(system->getLocaleName(), L"ru_RU");
    EXPECT_EQ(system->getLanguage(), L"ru");
}

TEST(InstallerSystemUtilsTest, LibraryHandlesReportLoaderErrorAndUnload) {
    ISystemUtils* system = IOsUtilsFactory::getInstance()->getSystemUtils();
    TempDir dir;
    // The file exists, so the error text must come from the loader rather than from ENOENT.
    writeTextFile(dir.file("garbage.so"), "definitely not an ELF file, but it exists");
    std::unique_ptr<ILibraryHandle> garbage = system->loadLibrary(toWide(dir.file("garbage.so")));
    EXPECT_TRUE(garbage->isNull());
    // The loader's own words, not a stale errno.
    EXPECT_NE(garbage->getLoadError().find(toWide(dir.file("garbage.so"))), std::wstring::npos);
    EXPECT_EQ(garbage->getLoadError().find(L"No such file or directory"), std::wstring::npos)
        << toUtf8(garbage->getLoadError());
    // Unloading a handle that never loaded reports success, and its lookups give null.
    EXPECT_TRUE(garbage->unload());
    EXPECT_EQ(garbage->getSymbol("anything"), nullptr);

    std::unique_ptr<ILibraryHandle> fake = system->loadLibrary(toWide(INSTALLER_TEST_FAKE_LIBJVM));
    ASSERT_FALSE(fake->isNull()) << toUtf8(fake->getLoadError());
    EXPECT_EQ(fake->getLoadError(), L"");
    EXPECT_NE(fake->getSymbol("JNI_CreateJavaVM"), nullptr);
    EXPECT_EQ(fake->getSymbol("JNI_NoSuchFunction"), nullptr);
    EXPECT_TRUE(fake->unload());
    EXPECT_TRUE(fake->isNull());
    // A second unload of an already unloaded handle also reports success.
    EXPECT_TRUE(fake->unload());

    // A handle deleted while loaded unloads its library.
    const std::string path = INSTALLER_TEST_FAKE_LIBJVM;
    std::unique_ptr<ILibraryHandle> loaded = system->loadLibrary(toWide(path));
    ASSERT_FALSE(loaded->isNull());
    void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    dlclose(probe);
    loaded.reset();
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}
