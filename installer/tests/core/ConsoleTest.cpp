// The console redirects this process's standard streams, so every case does
// its work in a forked child.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "IOsUtilsFactory.h"
#include "StringUtils.h"
#include "TestSupport.h"

namespace {

// Runs the body in a child process and returns its exit status.
int inChild(const std::function<int()>& body) {
    // Pending output is flushed first; otherwise the child inherits the buffers and writes them a
    // second time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips atexit handlers and static destructors, so the child runs no test-framework
        // teardown; the body's return value becomes the exit status.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Gives -1 when the child did not exit normally, for example after a signal, so the callers'
    // ASSERT_EQ with 0 fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Creates the console, writes one line to each stream and puts the error
// text into errorFile.
int writeThroughConsole(const std::string& out, const std::string& err, const std::string& errorFile) {
    std::wstring error;
    IConsole* console = IOsUtilsFactory::getInstance()->createConsole(toWide(out), toWide(err), error);
    console->writeLine(L"to out");
    console->writeErrorLine(L"to err: Привет");
    // No line end follows "tail", so the files show that write adds none.
    console->write(L"tail");
    delete console;
    // The error text goes to a file because the child's memory is gone once it exits.
    writeTextFile(errorFile, toUtf8(error));
    return 0;
}

} // namespace

TEST(InstallerConsoleTest, SamePathForBothStreamsSharesOneFileInWriteOrder) {
    TempDir dir;
    writeTextFile(dir.file("both.log"), "old\n");
    ASSERT_EQ(inChild([&] { return writeThroughConsole(dir.file("both.log"), dir.file("both.log"), dir.file("e")); }),
              0);
    // Both streams land in one file after its old content, in the order they were written.
    EXPECT_EQ(readFile(dir.file("both.log")), "old\nto out\nto err: Привет\ntail");
    EXPECT_EQ(readFile(dir.file("e")), "");
}

TEST(InstallerConsoleTest, DifferentPathsAppendToTwoFiles) {
    TempDir dir;
    writeTextFile(dir.file("out.log"), "before\n");
    ASSERT_EQ(inChild([&] { return writeThroughConsole(dir.file("out.log"), dir.file("err.log"), dir.file("e")); }), 0);
    EXPECT_EQ(readFile(dir.file("out.log")), "before\nto out\ntail");
    EXPECT_EQ(readFile(dir.file("err.log")), "to err: Привет\n");
    EXPECT_EQ(readFile(dir.file("e")), "");
}

TEST(InstallerConsoleTest, InaccessibleDestinationsAreReportedNotThrown) {
    TempDir dir;
    const std::string badOut = dir.file("missing/out.log");
    ASSERT_EQ(inChild([&] { return writeThroughConsole(badOut, dir.file("err.log"), dir.file("e")); }), 0);
    // An unreachable --cout path is reported through the error text, while the error stream still
    // works.
    EXPECT_EQ(readFile(dir.file("e")),
              "'--cout' destination '" + badOut + "' is not accessible. Error: (2) No such file or directory");
    EXPECT_EQ(readFile(dir.file("err.log")), "to err: Привет\n");

    const std::string badErr = dir.file("missing/err.log");
    ASSERT_EQ(inChild([&] { return writeThroughConsole(badOut, badErr, dir.file("e2")); }), 0);
    EXPECT_EQ(readFile(dir.file("e2")).rfind("'--cerr' destination '" + badErr + "'", 0), 0u);

    // With the same bad path for both streams, a single combined message names the path once.
    ASSERT_EQ(inChild([&] { return writeThroughConsole(badOut, badOut, dir.file("e3")); }), 0);
    EXPECT_EQ(readFile(dir.file("e3")), "--cout and --cerr destinations are not accessible: " + badOut +
                                            ". Error: (2) No such file or directory");
}
