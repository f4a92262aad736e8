/*
 * Tests the console that IOsUtilsFactory::createConsole builds for the --cout and --cerr
 * destinations, and the factory's single instance. Each console case runs writeBoth in a forked
 * child, because a redirection replaces that process's own standard streams. The parent then reads
 * back what reached the files, pipes or sockets, together with the error text the console
 * reported. errorText starts as "untouched", so a case expecting that string also shows the
 * console left it alone. Refused destinations (another user's link or file, a second hard link, a
 * FIFO) must leave their targets unchanged and the stream where it was.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeSystemUtils.h"
#include "IOsUtilsFactory.h"
#include "TempDir.h"

namespace {

// Runs body in a child process (the redirections change the process's
// streams) and returns the error text the console reported.
std::string inChild(const TempDir& dir, const std::function<std::wstring()>& body) {
    // The child's memory is gone after _exit, so its error text travels back through a file in the
    // test directory.
    std::string errorFile = dir / "error-text";
    pid_t child = fork();
    if (child == 0) {
        std::wstring errorText = body();
        testsupport::writeFile(errorFile, toUtf8(errorText));
        // _exit skips atexit handlers and stdio flushing in the child, so buffers copied from the
        // parent at fork are not written a second time.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that crashed or was killed fails the case here, even before its error text is
    // compared.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return testsupport::readFile(errorFile);
}

std::wstring writeBoth(const std::wstring& out, const std::wstring& err) {
    // The expected error texts below are English, so the English catalogue is chosen before the
    // console can build a message.
    useEnglishCatalogue();
    // Any text the console stores replaces "untouched", which is how every caller tells success
    // from a reported failure.
    std::wstring errorText = L"untouched";
    IConsole* console = IOsUtilsFactory::getInstance()->createConsole(out, err, errorText);
    console->write(L"o1 ");
    console->writeError(L"e1 ");
    // "Ω" is a non-ASCII wide character; the files are compared as UTF-8 bytes, so this line also
    // checks the console's conversion on output.
    console->writeLine(L"o2 Ω");
    console->writeErrorLine(L"e2");
    delete console;
    return errorText;
}

TEST(ConsoleTest, SamePathForBothStreamsAppendsInWriteOrder) {
    TempDir dir;
    testsupport::writeFile(dir / "all.log", "old\n");
    std::wstring path = dir.wide("all.log");
    // Both streams share one file: "old\n" is kept, and output and error text interleave in the
    // order of the calls.
    EXPECT_EQ("untouched", inChild(dir, [&] { return writeBoth(path, path); }));
    EXPECT_EQ("old\no1 e1 o2 Ω\ne2\n", testsupport::readFile(dir / "all.log"));
}

TEST(ConsoleTest, DifferentPathsGoToTwoFilesAndCreateMissingOnes) {
    TempDir dir;
    testsupport::writeFile(dir / "out.log", "before\n");
    // out.log is appended to, err.log is created, and each file receives only its own stream's
    // text.
    EXPECT_EQ("untouched", inChild(dir, [&] { return writeBoth(dir.wide("out.log"), dir.wide("err.log")); }));
    EXPECT_EQ("before\no1 o2 Ω\n", testsupport::readFile(dir / "out.log"));
    EXPECT_EQ("e1 e2\n", testsupport::readFile(dir / "err.log"));
}

TEST(ConsoleTest, EmptyPathsLeaveStreamsAlone) {
    TempDir dir;
    std::string captured = dir / "captured";
    std::string result = inChild(dir, [&] {
        // With empty paths the console must write to the real standard output, so stdout is
        // pointed at a file before writeBoth runs; the error half reaches the test's own stderr
        // and is not checked.
        FILE* redirected = freopen(captured.c_str(), "w", stdout);
        (void)redirected;
        std::wstring errorText = writeBoth(L"", L"");
        fflush(stdout);
        return errorText;
    });
    EXPECT_EQ("untouched", result);
    EXPECT_EQ("o1 o2 Ω\n", testsupport::readFile(captured));
}

TEST(ConsoleTest, UnreachableOutputPathIsReportedAndErrorStillRedirected) {
    TempDir dir;
    std::wstring badOut = dir.wide("missing/out.log");
    std::string result = inChild(dir, [&] { return writeBoth(badOut, dir.wide("err.log")); });
    // The message carries the option name, the path, and errno with its strerror text; the error
    // destination is still applied after the output one failed.
    EXPECT_EQ("'--cout' destination '" + toUtf8(badOut) + "' is not accessible. Error: (2) No such file or directory",
              result);
    EXPECT_EQ("e1 e2\n", testsupport::readFile(dir / "err.log"));
}

TEST(ConsoleTest, BothPathsInvalidAndDifferentNamesOnlyTheErrorStream) {
    TempDir dir;
    std::wstring badErr = dir.wide("missing/err.log");
    std::string result = inChild(dir, [&] { return writeBoth(dir.wide("missing/out.log"), badErr); });
    // When both different paths fail, only the --cerr failure appears in the error text.
    EXPECT_EQ("'--cerr' destination '" + toUtf8(badErr) + "' is not accessible. Error: (2) No such file or directory",
              result);
}

TEST(ConsoleTest, SameInvalidPathNamesBothOptions) {
    TempDir dir;
    std::wstring bad = dir.wide("missing/all.log");
    std::string result = inChild(dir, [&] { return writeBoth(bad, bad); });
    // One path for both options gives a single message naming both options and the path once.
    EXPECT_EQ("--cout and --cerr destinations are not accessible: " + toUtf8(bad) +
                  ". Error: (2) No such file or directory",
              result);
}

TEST(ConsoleTest, RefusedDestinationsAreNeverOpenedAndLeaveTheStreamAlone) {
    // lchown and chown to another user id need root; without it the test stops here.
    ASSERT_EQ(0u, geteuid()) << "places a link of another user";
    TempDir dir;
    testsupport::writeFile(dir / "root-only", "root's data");
    ASSERT_EQ(0, symlink((dir / "root-only").c_str(), (dir / "link").c_str()));
    ASSERT_EQ(0, lchown((dir / "link").c_str(), 65534, 65534));
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0666));
    // The link belongs to another user and leads to root's file. It is refused unfollowed, so
    // root-only keeps its content, while err.log is still written.
    std::string result = inChild(dir, [&] { return writeBoth(dir.wide("link"), dir.wide("err.log")); });
    EXPECT_EQ("'--cout' destination '" + (dir / "link") +
                  "' is not accessible. Error: Symbolic link of another user, "
                  "not followed",
              result);
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only"));
    EXPECT_EQ("e1 e2\n", testsupport::readFile(dir / "err.log"));

    // Another user's file would hand that user the output; a second name of
    // root's file would append to a file named elsewhere.
    testsupport::writeFile(dir / "others", "theirs");
    ASSERT_EQ(0, chown((dir / "others").c_str(), 65534, 65534));
    ASSERT_EQ(0, link((dir / "root-only").c_str(), (dir / "second-name").c_str()));
    // Both destinations are refused here: "others" as another user's file, "second-name" as a
    // second hard link of root-only. As with two missing paths, only the --cerr reason is
    // reported.
    result = inChild(dir, [&] { return writeBoth(dir.wide("others"), dir.wide("second-name")); });
    EXPECT_EQ("'--cerr' destination '" + (dir / "second-name") +
                  "' is not accessible. Error: File with more than one hard link, not written",
              result);
    // With a usable error destination, the refusal of the other user's file is the one reported.
    result = inChild(dir, [&] { return writeBoth(dir.wide("others"), dir.wide("err.log")); });
    EXPECT_EQ("'--cout' destination '" + (dir / "others") +
                  "' is not accessible. Error: File of another user, not written",
              result);
    EXPECT_EQ("theirs", testsupport::readFile(dir / "others"));
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only"));

    // Without a reader the open would block forever.
    result = inChild(dir, [&] { return writeBoth(dir.wide("fifo"), dir.wide("fifo")); });
    // The same FIFO for both options gets the combined message; the case finishing at all shows
    // that no open waited for a reader.
    EXPECT_EQ("--cout and --cerr destinations are not accessible: " + (dir / "fifo") +
                  ". Error: Neither a regular file nor a character device",
              result);
}

TEST(ConsoleTest, CharacterDeviceIsADestination) {
    TempDir dir;
    // /dev/null is a character device and is accepted as a destination without any error text.
    EXPECT_EQ("untouched", inChild(dir, [&] { return writeBoth(L"/dev/null", L"/dev/null"); }));
}

// Everything readable from the descriptor until its writers are gone.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    // read returns 0 only after every write end is closed, which is why the parent closes its
    // copies of output[1] and error[1] before draining.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The launcher's own standard output or error named as a destination is
// that stream, whatever it is: here standard output is a pipe and standard
// error a socket, which no name opens (their names in /proc/self/fd lead to
// "pipe:[...]" and "socket:[...]"). Standard output is redirected first, so
// an error destination naming standard output follows it. Any other name
// keeps the rule of console destinations.
TEST(ConsoleTest, OwnStandardStreamsAsDestinations) {
    TempDir dir;
    const std::string file = dir / "file.out";
    const std::string all = "o1 e1 o2 Ω\ne2\n";
    struct Case {
        std::wstring out;
        std::wstring err;
        std::string onOutput;
        std::string onError;
        std::string inFile;
        std::string errorText;
    } cases[] = {
        {L"/dev/stdout", L"", "o1 o2 Ω\n", "e1 e2\n", "", "untouched"},
        {L"/proc/self/fd/1", L"/dev/fd/2", "o1 o2 Ω\n", "e1 e2\n", "", "untouched"},
        {L"", L"/dev/stdout", all, "", "", "untouched"},
        {L"/dev/fd/1", L"/proc/self/fd/1", all, "", "", "untouched"},
        {L"/dev/stderr", L"", "", all, "", "untouched"},
        {L"/dev/stdout", L"/dev/stdout", all, "", "", "untouched"},
        {L"/proc/self/fd/2", L"/proc/self/fd/2", "", all, "", "untouched"},
        {L"/dev/stderr", L"/dev/stdout", "", all, "", "untouched"},
        {toWide(file), L"/dev/fd/1", "", "", all, "untouched"},
        {L"/dev/./stdout", L"", "o1 o2 Ω\n", "e1 e2\n", "",
         "'--cout' destination '/dev/./stdout' is not accessible. Error: (2) No such file or directory"},
    };
    // Example rows: {"", "/dev/stdout"} sends both streams into the pipe; {file, "/dev/fd/1"}
    // sends both into file.out, because the error destination follows the already redirected
    // output. "/dev/./stdout" is taken only as a name, fails with ENOENT, and leaves both streams
    // in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.out) + " " + toUtf8(c.err));
        // file.out is removed before each case, so inFile sees only that case's writes.
        unlink(file.c_str());
        int output[2];
        ASSERT_EQ(0, pipe(output));
        int error[2];
        // A socket pair for standard error gives that stream a descriptor of a different kind than
        // the pipe on standard output.
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, error));
        std::string errorText = inChild(dir, [&] {
            // The child makes the pipe and socket its descriptors 1 and 2 and closes the
            // originals; after it exits, only the parent's ends remain open.
            dup2(output[1], STDOUT_FILENO);
            dup2(error[1], STDERR_FILENO);
            for (int fd : {output[0], output[1], error[0], error[1]}) {
                close(fd);
            }
            std::wstring text = writeBoth(c.out, c.err);
            // fflush(nullptr) flushes every output stdio stream, so text still buffered reaches
            // the pipe and socket before _exit, which does not flush.
            std::fflush(nullptr);
            return text;
        });
        close(output[1]);
        close(error[1]);
        EXPECT_EQ(c.errorText, errorText);
        EXPECT_EQ(c.onOutput, drain(output[0]));
        EXPECT_EQ(c.onError, drain(error[0]));
        // A case that expects nothing in the file accepts it as either missing or empty.
        EXPECT_EQ(c.inFile, testsupport::pathExists(file) ? testsupport::readFile(file) : "");
        close(output[0]);
        close(error[0]);
    }
}

TEST(ConsoleTest, RedirectedStreamsStayInheritable) {
    TempDir dir;
    std::string result = inChild(dir, [&] {
        std::wstring errorText = writeBoth(dir.wide("o"), dir.wide("e"));
        // The standard descriptors are what a started process writes to.
        if ((fcntl(1, F_GETFD) & FD_CLOEXEC) != 0 || (fcntl(2, F_GETFD) & FD_CLOEXEC) != 0) {
            // Replacing the console's text makes the parent's comparison with "untouched" fail
            // when either descriptor has FD_CLOEXEC.
            errorText = L"close-on-exec";
        }
        return errorText;
    });
    EXPECT_EQ("untouched", result);
}

TEST(ConsoleTest, TextIsWrittenUpToAZeroCharacter) {
    TempDir dir;
    inChild(dir, [&] {
        std::wstring errorText;
        IConsole* console = IOsUtilsFactory::getInstance()->createConsole(dir.wide("o"), L"", errorText);
        // The wide string holds five characters with a zero in the middle; only "ab" reaches the
        // file before the "|" line.
        console->write(std::wstring(L"ab\0cd", 5));
        console->writeLine(L"|");
        delete console;
        return errorText;
    });
    EXPECT_EQ("ab|\n", testsupport::readFile(dir / "o"));
}

TEST(OsUtilsFactoryTest, OneInstanceAndOneLineSeparator) {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    EXPECT_EQ(factory, IOsUtilsFactory::getInstance());
    // Equal addresses show that getLineSeparator returns a reference to one stored string, not a
    // new string per call.
    EXPECT_EQ(&factory->getLineSeparator(), &factory->getLineSeparator());
    EXPECT_EQ(L"\n", factory->getLineSeparator());
    EXPECT_NE(nullptr, factory->getFileUtils());
    EXPECT_EQ(factory->getFileUtils(), factory->getFileUtils());
    EXPECT_NE(nullptr, factory->getProcessUtils());
    EXPECT_NE(nullptr, factory->getSystemUtils());
    // On Linux the path list separator is ':', as the line separator is "\n".
    EXPECT_EQ(L':', factory->getFileUtils()->getPathListSeparator());
}

} // namespace
