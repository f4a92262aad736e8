/*
 * Tests how LauncherCliArgs turns a command line into one mode (usage, version, start, stop or
 * error), which values it keeps for that mode, and the exact error texts it produces. They also
 * cover the static PID and timeout parsers and the file-system work parsing does on its own:
 * creating stream destinations, checking the log file and resolving the instance root. The base
 * fixture loads the English catalogue and captures standard output. The file fixture adds a
 * temporary directory and its resolved path. The last tests follow the call order create, then
 * createConsole, then Logger::init, with names changed between the steps.
 */
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CliTestSupport.h"
#include "ExpectedUsage.h"
#include "IConsole.h"
#include "LauncherCliArgs.h"
#include "LauncherException.h"
#include "Logger.h"
#include "support/Process.h"

namespace {

class LauncherCliArgsTest : public ::testing::Test {
protected:
    // The compared error and usage texts come from the catalogue, so each test needs it loaded;
    // ensureCatalogue builds it only on the first call in the process.
    void SetUp() override { ensureCatalogue(); }

    // Parses and returns what the command line wrote on standard output.
    static std::unique_ptr<LauncherCliArgs> createCapturing(const std::vector<std::wstring>& args, std::string& out) {
        ::testing::internal::CaptureStdout();
        // Only the usage and version modes print during create, so this is the one call whose
        // output is captured.
        auto cli = LauncherCliArgs::create(args);
        // Flushing before the capture ends moves any buffered text into the captured output;
        // without it, that text would be missing here and could show up in a later test.
        fflush(stdout);
        out = ::testing::internal::GetCapturedStdout();
        return cli;
    }

    // Start, stop and error parse without printing, so any captured text in those modes is a
    // failure in itself.
    static std::unique_ptr<LauncherCliArgs> createQuiet(const std::vector<std::wstring>& args) {
        std::string out;
        auto cli = createCapturing(args, out);
        EXPECT_EQ("", out);
        return cli;
    }
};

// Suffix of the duplicate error. It follows the option's name, or all its aliases joined by " | "
// (for example "--version | -v").
const std::wstring DUP = L" can not be duplicated, only one occurrence is allowed";

// No arguments, a program path alone, or any help switch gives the general help text. Only the
// word help followed by a mode word gives that mode's usage; with both stop and start, the start
// usage is expected. "-h start" still gives general help, and "help --help" raises no duplicate
// error.
TEST_F(LauncherCliArgsTest, UsageTextOfEachModeByteForByte) {
    struct Case {
        std::vector<std::wstring> args;
        const char* usage;
    };
    const std::vector<Case> cases = {
        {{}, USAGE_HELP},
        {{L"/opt/app/bin/launcher"}, USAGE_HELP},
        {{L"launcher", L"help"}, USAGE_HELP},
        {{L"launcher", L"-h"}, USAGE_HELP},
        {{L"launcher", L"-?"}, USAGE_HELP},
        {{L"launcher", L"--help"}, USAGE_HELP},
        {{L"launcher", L"help", L"--help"}, USAGE_HELP},
        {{L"launcher", L"-h", L"start"}, USAGE_HELP},
        {{L"launcher", L"help", L"start"}, USAGE_START},
        {{L"launcher", L"help", L"stop", L"start"}, USAGE_START},
        {{L"launcher", L"help", L"stop"}, USAGE_STOP},
        {{L"..\\dir\\launcher", L"help", L"stop"}, USAGE_STOP},
    };
    for (const Case& c : cases) {
        // The last argument labels the failing case; an empty vector is labelled "(nothing)"
        // because back() must not be called on it.
        SCOPED_TRACE(toUtf8(c.args.empty() ? L"(nothing)" : c.args.back()));
        std::string out;
        auto cli = createCapturing(c.args, out);
        EXPECT_TRUE(cli->isUsage());
        // The usage text is printed with exactly one trailing newline.
        EXPECT_EQ(std::string(c.usage) + "\n", out);
        EXPECT_EQ(L"", cli->getErrors());
    }
}

// A version switch wins whenever the first word is help, a help switch or a version switch,
// whether it comes before or after the other words. It never triggers a duplicate here because
// each case has only one version switch.
TEST_F(LauncherCliArgsTest, VersionLineWinsOverHelpAndModeWords) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"launcher", L"-v"},
        {L"launcher", L"--version"},
        {L"launcher", L"help", L"--version"},
        {L"launcher", L"-h", L"--version"},
        {L"launcher", L"--version", L"-h"},
        {L"launcher", L"help", L"start", L"-v"},
        {L"launcher", L"-v", L"stop"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(toUtf8(args.back()));
        std::string out;
        auto cli = createCapturing(args, out);
        EXPECT_TRUE(cli->isVersion());
        // The whole output is one version line, so no usage text may be printed alongside it.
        EXPECT_EQ("Version 3.10.5+8\n", out);
    }
}

// Once the first word is start or stop, help and version switches are accepted and ignored. They
// change neither the mode nor the output.
TEST_F(LauncherCliArgsTest, HelpAndVersionSwitchesHaveNoEffectInStartAndStop) {
    auto start = createQuiet({L"launcher", L"start", L"--help", L"-v"});
    EXPECT_TRUE(start->isStart());
    auto stop = createQuiet({L"launcher", L"stop", L"-?", L"--version"});
    EXPECT_TRUE(stop->isStop());
}

// The first word after the program is the mode: matching is case-sensitive, an empty word is
// unknown, and an unknown mode ends parsing, so the "start" that follows adds no error. All other
// errors are collected in argument order and joined by "\n". "--instance /tmp" in stop gives two
// errors because the unknown option does not take the next word as its value. "-vh" and "--" are
// not split. A duplicate is found across the "--opt v" and "--opt=v" forms. Only one conflict with
// --cstd is reported, and --cout is named first when both are present.
TEST_F(LauncherCliArgsTest, CommandLineErrors) {
    struct Case {
        std::vector<std::wstring> args;
        std::wstring errors;
    };
    const std::vector<Case> cases = {
        {{L"l", L"begin", L"start"}, L"Unknown mode 'begin'"},
        {{L"l", L"--daemon", L"start"}, L"Unknown mode '--daemon'"},
        {{L"l", L"START"}, L"Unknown mode 'START'"},
        {{L"l", L""}, L"Unknown mode ''"},
        {{L"l", L"help", L"--fast"}, L"Unexpected CLI arguments: --fast"},
        {{L"l", L"stop", L"--instance", L"/tmp"},
         L"Unexpected CLI arguments: --instance\nUnexpected CLI arguments: /tmp"},
        {{L"l", L"stop", L"--daemon"}, L"Unexpected CLI arguments: --daemon"},
        {{L"l", L"start", L"--fast"}, L"Unexpected CLI arguments: --fast"},
        {{L"l", L"start", L"--pid=1"}, L"Unexpected CLI arguments: --pid=1"},
        {{L"l", L"start", L"-vh"}, L"Unexpected CLI arguments: -vh"},
        {{L"l", L"start", L"--"}, L"Unexpected CLI arguments: --"},
        {{L"l", L"start", L"--pidfile"}, L"Option --pidfile value is not set"},
        {{L"l", L"stop", L"--timeout"}, L"Option --timeout value is not set"},
        {{L"l", L"start", L"--jvmopt"}, L"Option --jvmopt value is not set"},
        {{L"l", L"start", L"--pidfile", L"a", L"--pidfile=b"}, L"--pidfile" + DUP},
        {{L"l", L"stop", L"--pid=1", L"--pid", L"2"}, L"--pid" + DUP},
        {{L"l", L"start", L"--daemon", L"--daemon"}, L"--daemon" + DUP},
        {{L"l", L"stop", L"--fast", L"--fast"}, L"--fast" + DUP},
        {{L"l", L"-v", L"--version"}, L"--version | -v" + DUP},
        {{L"l", L"start", L"-h", L"-?"}, L"--help | -? | -h" + DUP},
        {{L"l", L"start", L"x", L"--quiet", L"--quiet", L"--workdir"},
         L"Unexpected CLI arguments: x\n--quiet" + DUP + L"\nOption --workdir value is not set"},
        {{L"l", L"stop", L"--pid", L"abc"}, L"Invalid PID: 'abc'"},
        {{L"l", L"stop", L"--pid=12x"}, L"Invalid PID syntax: '12x'"},
        {{L"l", L"stop", L"--pid=5", L"--timeout", L"5s"}, L"Invalid timeout '5s'"},
        {{L"l", L"start", L"--cstd=a", L"--cout=b"}, L"--cout is conflicting with --cstd"},
        {{L"l", L"stop", L"--cerr=b", L"--cstd=a"}, L"--cerr is conflicting with --cstd"},
        {{L"l", L"start", L"--cerr=c", L"--cstd=a", L"--cout=b"}, L"--cout is conflicting with --cstd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.errors));
        auto cli = createQuiet(c.args);
        // Each case must end in the error mode with exactly the listed text, and createQuiet also
        // requires that nothing was printed.
        EXPECT_TRUE(cli->isError());
        EXPECT_EQ(c.errors, cli->getErrors());
        // A rejected command line carries none of its values.
        EXPECT_EQ(L"", cli->getPidFile());
        // A PID of -1 is the value of a stop or start line that names no PID.
        EXPECT_EQ(-1, cli->getPid());
        EXPECT_TRUE(cli->getJvmOptions().empty());
        EXPECT_FALSE(cli->isDaemon());
    }
}

// parsePid accepts leading blanks and a '+' and requires a result from 1 to INT_MAX; empty text
// gives -1. Text that does not start with a number, or whose number is out of range or not
// positive, gives "Invalid PID". A number followed by anything, even a space, gives "Invalid PID
// syntax". Hexadecimal is not read: "0x10" stops after the 0. So does "-5x", which is reported for
// its tail before its sign is checked.
TEST_F(LauncherCliArgsTest, ParsePid) {
    struct Case {
        const wchar_t* text;
        // Only read for cases whose error is null.
        int pid;           // when valid
        const char* error; // key of the error, else null
    };
    const Case cases[] = {
        {L"", -1, nullptr},
        {L"1", 1, nullptr},
        {L"4242", 4242, nullptr},
        {L"  17", 17, nullptr},
        {L"\t17", 17, nullptr},
        {L"+17", 17, nullptr},
        {L"2147483647", INT_MAX, nullptr},
        {L"0", 0, "Invalid PID: '0'"},
        {L"-0", 0, "Invalid PID: '-0'"},
        {L"-5", 0, "Invalid PID: '-5'"},
        {L"-2147483648", 0, "Invalid PID: '-2147483648'"},
        {L"2147483648", 0, "Invalid PID: '2147483648'"},
        {L"99999999999999999999999", 0, "Invalid PID: '99999999999999999999999'"},
        {L"abc", 0, "Invalid PID: 'abc'"},
        {L" ", 0, "Invalid PID: ' '"},
        {L"+", 0, "Invalid PID: '+'"},
        {L"12x", 0, "Invalid PID syntax: '12x'"},
        {L"12 ", 0, "Invalid PID syntax: '12 '"},
        {L"1.5", 0, "Invalid PID syntax: '1.5'"},
        {L"0x10", 0, "Invalid PID syntax: '0x10'"},
        {L"-5x", 0, "Invalid PID syntax: '-5x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        if (c.error == nullptr) {
            // Valid text returns the PID directly; empty text returns -1 rather than throwing.
            EXPECT_EQ(c.pid, LauncherCliArgs::parsePid(c.text));
            continue;
        }
        try {
            LauncherCliArgs::parsePid(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const LauncherException& e) {
            // Both PID errors are thrown with code 1.
            EXPECT_EQ(1, e.getCode());
            // The error field holds the whole expected message, which is widened and compared in
            // full.
            EXPECT_EQ(toWide(c.error), e.getMessage());
        }
    }
}

// parseTimeout reads an unsigned long: empty text gives no value, and leading blanks and '+' are
// accepted. "-1" is accepted and wraps to the largest 64-bit value, 18446744073709551615, while
// one more than that is rejected. Any suffix, including a unit, a decimal point or a trailing
// space, is rejected. Every rejection uses the same message with the text quoted.
TEST_F(LauncherCliArgsTest, ParseTimeout) {
    struct Case {
        const wchar_t* text;
        bool valid;
        bool hasValue;
        unsigned long value;
    };
    const Case cases[] = {
        {L"", true, false, 0},
        {L"0", true, true, 0},
        {L"1500", true, true, 1500},
        {L" 7", true, true, 7},
        {L"+7", true, true, 7},
        {L"-1", true, true, 18446744073709551615UL},
        {L"18446744073709551615", true, true, 18446744073709551615UL},
        {L"18446744073709551616", false, false, 0},
        {L"99999999999999999999999", false, false, 0},
        {L"5s", false, false, 0},
        {L"abc", false, false, 0},
        {L"1.5", false, false, 0},
        {L"-", false, false, 0},
        {L"10 ", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        if (c.valid) {
            // SimpleOptional separates "not given" (empty text) from an explicit 0, which is a
            // valid value.
            SimpleOptional<unsigned long> timeout = LauncherCliArgs::parseTimeout(c.text);
            EXPECT_EQ(c.hasValue, timeout.hasValue());
            if (c.hasValue) {
                EXPECT_EQ(c.value, timeout.value());
            }
            continue;
        }
        try {
            LauncherCliArgs::parseTimeout(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const LauncherException& e) {
            EXPECT_EQ(1, e.getCode());
            // The message quotes the text exactly as given, blanks included.
            EXPECT_EQ(L"Invalid timeout '" + std::wstring(c.text) + L"'", e.getMessage());
        }
    }
}

// Stop reads values in both the "--opt v" and "--opt=v" forms. It takes a PID file as well as a
// PID, and it has no instance root.
TEST_F(LauncherCliArgsTest, StopValues) {
    auto cli = createQuiet({L"l", L"stop", L"--pid", L"321", L"--timeout=2500", L"--fast", L"--pidfile", L"x.pid"});
    ASSERT_TRUE(cli->isStop()) << toUtf8(cli->getErrors());
    EXPECT_EQ(321, cli->getPid());
    ASSERT_TRUE(cli->getTimeout().hasValue());
    EXPECT_EQ(2500UL, cli->getTimeout().value());
    EXPECT_TRUE(cli->isFast());
    EXPECT_EQ(L"x.pid", cli->getPidFile());
    EXPECT_EQ(L"", cli->getInstanceRoot());

    // A bare stop keeps the defaults: PID -1, no timeout and not fast.
    auto bare = createQuiet({L"l", L"stop"});
    ASSERT_TRUE(bare->isStop());
    EXPECT_EQ(-1, bare->getPid());
    EXPECT_FALSE(bare->getTimeout().hasValue());
    EXPECT_FALSE(bare->isFast());
}

// Start values are stored as written: the relative work directory is not made absolute and the
// wildcards in paths are not expanded. --jvmopt and --jifacearg may repeat and keep their order.
// The word after --jifacearg is always its value, even "--daemon", so that word is neither a
// switch nor a duplicate.
TEST_F(LauncherCliArgsTest, StartValuesAreKeptUnchanged) {
    auto cli = createQuiet({L"l",
                            L"start",
                            L"--daemon",
                            L"--quiet",
                            L"--procname=tag",
                            L"--workdir",
                            L"rel/work",
                            L"--pidfile=p.pid",
                            L"--servicename",
                            L"svc",
                            L"--javahome=/j",
                            L"--jvmdll",
                            L"/j/lib.so",
                            L"--jclasspath=a/*.jar:b",
                            L"--jmodulepath",
                            L"m/*",
                            L"--jifaceclass=com.x.Main",
                            L"--jvmopt=-Xmx1g",
                            L"--jifacearg",
                            L"--daemon",
                            L"--jvmopt",
                            L"-Da=b",
                            L"--jifacearg=two"});
    ASSERT_TRUE(cli->isStart()) << toUtf8(cli->getErrors());
    EXPECT_TRUE(cli->isDaemon());
    EXPECT_TRUE(cli->isQuiet());
    EXPECT_EQ(L"rel/work", cli->getWorkDir());
    EXPECT_EQ(L"p.pid", cli->getPidFile());
    EXPECT_EQ(L"svc", cli->getServiceName());
    EXPECT_EQ(L"/j", cli->getJavaHome());
    EXPECT_EQ(L"/j/lib.so", cli->getJvmDll());
    EXPECT_EQ(L"a/*.jar:b", cli->getClassPath());
    EXPECT_EQ(L"m/*", cli->getModulePath());
    EXPECT_EQ(L"com.x.Main", cli->getMainClass());
    EXPECT_EQ((std::vector<std::wstring>{L"-Xmx1g", L"-Da=b"}), cli->getJvmOptions());
    EXPECT_EQ((std::vector<std::wstring>{L"--daemon", L"two"}), cli->getMainClassArgs());
    // PID and timeout belong to stop, so start keeps their defaults.
    EXPECT_EQ(-1, cli->getPid());
    EXPECT_FALSE(cli->getTimeout().hasValue());
    EXPECT_EQ(L"", cli->getInstanceRoot());
    // Without --clog the log file stays empty.
    EXPECT_EQ(L"", cli->getLogFile());
}

// The command line reports the instance root and the log file as resolved absolute paths, so
// expected paths are built from absDir, the realpath of the temporary directory, and not from its
// name as given.
class LauncherCliArgsFilesTest : public LauncherCliArgsTest {
protected:
    TempDir dir;
    std::string absDir;

    void SetUp() override {
        LauncherCliArgsTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        // realpath writes into a caller buffer, which is sized for the longest path it may
        // produce.
        char resolved[4096];
        ASSERT_NE(nullptr, realpath(dir.path().c_str(), resolved));
        absDir = resolved;
    }
};

// The relative --instance is resolved against the current directory, which is why the test changes
// into the temporary directory. The resulting -Dinstance.root option goes first in the JVM options
// even though --instance comes after a --jvmopt.
TEST_F(LauncherCliArgsFilesTest, InstanceRootBecomesTheFirstJvmOption) {
    ASSERT_EQ(0, mkdir(dir.file("inst").c_str(), 0755));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    auto cli = createQuiet({L"l", L"start", L"--jvmopt=-Xss1m", L"--instance", L"inst", L"--jvmopt", L"-Dz=1"});
    ASSERT_TRUE(cli->isStart()) << toUtf8(cli->getErrors());
    const std::wstring root = toWide(absDir + "/inst");
    EXPECT_EQ(root, cli->getInstanceRoot());
    EXPECT_EQ((std::vector<std::wstring>{L"-Dinstance.root=" + root, L"-Xss1m", L"-Dz=1"}), cli->getJvmOptions());
}

// Links owned by the launcher's own user are followed, so a link to a file is reported as a file
// and a dangling link as missing. A link owned by another user is not followed and its error is
// reported. A path through a plain file fails with errno 20 from the file read. The test requires
// root because giving a link to another user needs that privilege.
TEST_F(LauncherCliArgsFilesTest, InstanceRootErrors) {
    writeFile(dir.file("plain"), "x");
    ASSERT_EQ(0u, geteuid()) << "places a link of another user";
    ASSERT_EQ(0, mkdir(dir.file("target").c_str(), 0755));
    ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("foreign").c_str()));
    // lchown changes the owner of the link itself; its target directory stays with the running
    // user.
    ASSERT_EQ(0, lchown(dir.file("foreign").c_str(), 65534, 65534));
    // Links of the launcher's own user: to a file, and to nothing.
    ASSERT_EQ(0, symlink(dir.file("plain").c_str(), dir.file("own-link-to-file").c_str()));
    ASSERT_EQ(0, symlink(dir.file("nowhere").c_str(), dir.file("own-dangling-link").c_str()));
    struct Case {
        std::wstring value;
        std::wstring errors;
    };
    const std::vector<Case> cases = {
        {dir.wfile("missing"),
         L"Cannot set instance root, because directory '" + dir.wfile("missing") + L"' does not exist."},
        {dir.wfile("plain"), L"Cannot set instance root, because '" + dir.wfile("plain") + L"' is a file."},
        {dir.wfile("plain/sub"), L"Cannot set instance root: '" + dir.wfile("plain/sub") +
                                     L"'. Error: Cannot read file '" + dir.wfile("plain/sub") +
                                     L"'. Error: (20) Not a directory"},
        {dir.wfile("foreign"), L"Cannot set instance root: '" + dir.wfile("foreign") + L"'. Error: Cannot read file '" +
                                   dir.wfile("foreign") + L"'. Error: Symbolic link of another user, not followed"},
        {dir.wfile("own-link-to-file"),
         L"Cannot set instance root, because '" + dir.wfile("own-link-to-file") + L"' is a file."},
        {dir.wfile("own-dangling-link"),
         L"Cannot set instance root, because directory '" + dir.wfile("own-dangling-link") + L"' does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.value));
        // The --jvmopt after --instance checks that a failed instance root does not disturb
        // options parsed later.
        auto cli = createQuiet({L"l", L"start", L"--instance", c.value, L"--jvmopt=-Dkept=1"});
        EXPECT_TRUE(cli->isError());
        EXPECT_EQ(c.errors, cli->getErrors());
        EXPECT_EQ(L"", cli->getInstanceRoot());
        // An added error keeps the other values: no instance-root option.
        EXPECT_EQ((std::vector<std::wstring>{L"-Dkept=1"}), cli->getJvmOptions());
    }
}

// Destinations are opened during create, and their missing parent directories are made, for both
// the separate and the "=" form.
TEST_F(LauncherCliArgsFilesTest, StreamFilesAndDirectoriesAreCreatedWhileParsing) {
    auto cli = createQuiet({L"l", L"start", L"--cout", dir.wfile("out/a/o.txt"), L"--cerr=" + dir.wfile("err/e.txt")});
    ASSERT_TRUE(cli->isStart()) << toUtf8(cli->getErrors());
    EXPECT_TRUE(fileExists(dir.file("out/a/o.txt")));
    EXPECT_TRUE(fileExists(dir.file("err/e.txt")));
}

// An existing destination is opened without truncation, so its earlier content survives.
TEST_F(LauncherCliArgsFilesTest, ExistingStreamFileKeepsItsContent) {
    writeFile(dir.file("o.txt"), "old\n");
    auto cli = createQuiet({L"l", L"stop", L"--cstd", dir.wfile("o.txt")});
    ASSERT_TRUE(cli->isStop()) << toUtf8(cli->getErrors());
    EXPECT_EQ("old\n", readFile(dir.file("o.txt")));
}

// The launcher's own output and error named as destinations are taken as
// they are, whatever they are: here a pipe and a socket, which no name
// opens (each was refused with "(2) No such file or directory").
TEST_F(LauncherCliArgsFilesTest, OwnStandardStreamsAreDestinationsWhateverTheyAre) {
    // Each line names the launcher's own descriptors 1 or 2 through /dev/stdout, /dev/stderr,
    // /dev/fd or /proc/self/fd.
    const std::vector<std::vector<std::wstring>> commandLines = {
        {L"l", L"start", L"--cout", L"/dev/stdout"},
        {L"l", L"start", L"--cerr", L"/dev/stdout", L"--cout", L"/proc/self/fd/2"},
        {L"l", L"stop", L"--cstd", L"/dev/fd/1"},
        {L"l", L"stop", L"--cout", L"/dev/fd/2", L"--cerr", L"/dev/stderr"},
        {L"l", L"start", L"--cerr", L"/proc/self/fd/1"},
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(toUtf8(args[2] + L" " + args[3]));
        // The descriptors are redirected only inside the lambda given to textFromChild, whose
        // returned string is what gets checked.
        const std::string text = testsupport::textFromChild([&] {
            int out[2];
            int err[2];
            // Descriptor 1 becomes a pipe and descriptor 2 a socket. If any step fails, the
            // returned text cannot equal "ok ", so the case fails instead of passing untested.
            if (pipe(out) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, err) != 0 || dup2(out[1], 1) < 0 ||
                dup2(err[1], 2) < 0) {
                return std::string("no pipe or socket");
            }
            auto cli = LauncherCliArgs::create(args);
            // The error text is appended so a failure shows the reason in the assertion.
            return std::string(cli->isError() ? "error: " : "ok ") + toUtf8(cli->getErrors());
        });
        EXPECT_EQ("ok ", text);
    }
}

// The --cstd conflict is found before any destination is prepared, so neither file, not even the
// --cstd one, is created.
TEST_F(LauncherCliArgsFilesTest, ConflictPreparesNoStream) {
    auto cli = createQuiet({L"l", L"start", L"--cstd", dir.wfile("s.txt"), L"--cerr", dir.wfile("e.txt")});
    EXPECT_TRUE(cli->isError());
    EXPECT_EQ(L"--cerr is conflicting with --cstd", cli->getErrors());
    EXPECT_FALSE(fileExists(dir.file("s.txt")));
    EXPECT_FALSE(fileExists(dir.file("e.txt")));
}

// Each stream is prepared on its own. A --cout path through a plain file fails with errno 20, and
// --cerr is still created.
TEST_F(LauncherCliArgsFilesTest, UnusableStreamDestinationIsAnErrorAndTheOtherStreamIsStillPrepared) {
    writeFile(dir.file("plain"), "x");
    const std::wstring bad = dir.wfile("plain/o.txt");
    auto cli = createQuiet({L"l", L"start", L"--cout", bad, L"--cerr", dir.wfile("e.txt")});
    EXPECT_TRUE(cli->isError());
    EXPECT_EQ(L"'--cout' destination '" + bad + L"' is not accessible. Error: Cannot read file '" + bad +
                  L"'. Error: (20) Not a directory",
              cli->getErrors());
    EXPECT_TRUE(fileExists(dir.file("e.txt")));
}

// --cstd stands for both streams, so one unusable path gives two errors, one naming --cout and one
// naming --cerr, joined by a newline. --cstd itself is never named.
TEST_F(LauncherCliArgsFilesTest, UnusableCstdNamesBothStreams) {
    writeFile(dir.file("plain"), "x");
    const std::wstring bad = dir.wfile("plain/s.txt");
    auto cli = createQuiet({L"l", L"stop", L"--cstd", bad});
    EXPECT_TRUE(cli->isError());
    const std::wstring cause =
        L"' is not accessible. Error: Cannot read file '" + bad + L"'. Error: (20) Not a directory";
    EXPECT_EQ(L"'--cout' destination '" + bad + cause + L"\n'--cerr' destination '" + bad + cause, cli->getErrors());
}

// The log file's missing directories are created and its path is made absolute, but the file
// itself is not created during parsing.
TEST_F(LauncherCliArgsFilesTest, MissingLogFileIsCheckedAndLeftAbsent) {
    auto cli = createQuiet({L"l", L"start", L"--clog", dir.wfile("logs/sub/launcher.log")});
    ASSERT_TRUE(cli->isStart()) << toUtf8(cli->getErrors());
    EXPECT_EQ(toWide(absDir + "/logs/sub/launcher.log"), cli->getLogFile());
    EXPECT_FALSE(fileExists(dir.file("logs/sub/launcher.log")));
    EXPECT_TRUE(fileExists(dir.file("logs/sub")));
}

TEST_F(LauncherCliArgsFilesTest, ExistingLogFileIsKept) {
    writeFile(dir.file("launcher.log"), "earlier records\n");
    // The relative --clog is resolved against the current directory, here the temporary one.
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    auto cli = createQuiet({L"l", L"stop", L"--clog=launcher.log"});
    ASSERT_TRUE(cli->isStop()) << toUtf8(cli->getErrors());
    EXPECT_EQ(toWide(absDir + "/launcher.log"), cli->getLogFile());
    EXPECT_EQ("earlier records\n", readFile(dir.file("launcher.log")));
}

// An unusable log destination is an added error: the log file stays empty while other values such
// as the PID file are kept.
TEST_F(LauncherCliArgsFilesTest, UnusableLogFileIsAnError) {
    writeFile(dir.file("plain"), "x");
    const std::wstring bad = dir.wfile("plain/l.log");
    auto cli = createQuiet({L"l", L"start", L"--clog", bad, L"--pidfile=kept.pid"});
    EXPECT_TRUE(cli->isError());
    EXPECT_EQ(L"'--clog' destination '" + bad + L"' is not accessible. Error: Cannot read file '" + bad +
                  L"'. Error: (20) Not a directory",
              cli->getErrors());
    EXPECT_EQ(L"", cli->getLogFile());
    EXPECT_EQ(L"kept.pid", cli->getPidFile());
}

// Each stream option, --cstd included because it names both streams, is paired with a --clog at
// the same path. Parsing alone accepts this. The clash appears only when createConsole marks the
// command line as an error, and the message gives the resolved path.
TEST_F(LauncherCliArgsFilesTest, LogFileMustNotReuseAStreamDestination) {
    const struct {
        const char* streamOption;
        const char* logName;
    } cases[] = {{"--cout=", "same.txt"}, {"--cerr=", "same.txt"}, {"--cstd=", "same.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.streamOption);
        auto cli = createQuiet(
            {L"l", L"start", toWide(c.streamOption) + dir.wfile(c.logName), L"--clog", dir.wfile(c.logName)});
        ASSERT_TRUE(cli->isStart()) << toUtf8(cli->getErrors());
        // Neither stream is redirected, so this console leaves the test's streams alone.
        std::unique_ptr<IConsole> console = LauncherCliArgs::createConsole(*cli, cli->getLogFile());
        EXPECT_TRUE(cli->isError());
        EXPECT_EQ(L"--clog cannot reuse destination of --cout or --cerr: " + toWide(absDir + "/" + c.logName),
                  cli->getErrors());
    }
}

// An error thrown while parsing, here from parsePid, empties every value, the log file included,
// unlike the added errors above.
TEST_F(LauncherCliArgsFilesTest, ThrownErrorDropsEveryValue) {
    auto cli = createQuiet(
        {L"l", L"stop", L"--pid=0", L"--cout", dir.wfile("o.txt"), L"--clog", dir.wfile("l.log"), L"--pidfile=x"});
    EXPECT_TRUE(cli->isError());
    EXPECT_EQ(L"Invalid PID: '0'", cli->getErrors());
    EXPECT_EQ(L"", cli->getLogFile());
    EXPECT_EQ(L"", cli->getPidFile());
    // The destination was prepared while parsing, before the PID was read.
    EXPECT_TRUE(fileExists(dir.file("o.txt")));
}

// The command line records only through the Logger, so the Logger is started on a file first and
// shut down before the file is read back. Start writes four records, and stop, the error line and
// the raw arguments one each, eight in all. In the raw record every argument is followed by "| ".
// A missing timeout is written "empty", unlike an explicit 0. --cstd appears as both --cout and
// --cerr with its resolved path.
TEST_F(LauncherCliArgsFilesTest, StateRecords) {
    const std::string log = dir.file("state.log");
    Logger::init(toWide(log));
    ASSERT_EQ(0, mkdir(dir.file("inst").c_str(), 0755));
    auto start = createQuiet({L"l", L"start", L"--instance", dir.wfile("inst"), L"--cstd", dir.wfile("std.txt"),
                              L"--jvmopt=-Xmx1m", L"--jifacearg", L"a1", L"--jifacearg", L"a2", L"--daemon"});
    ASSERT_TRUE(start->isStart()) << toUtf8(start->getErrors());
    auto stop = createQuiet({L"l", L"stop", L"--pid=77"});
    auto stopWithTimeout = createQuiet({L"l", L"stop", L"--pid=77", L"--timeout=0"});
    auto error = createQuiet({L"l", L"stop", L"--pid=x"});
    LauncherCliArgs::logRawArgs({L"/bin/launcher", L"stop", L"--pid=77"});
    start->logState();
    stop->logState();
    stopWithTimeout->logState();
    error->logState();
    Logger::shutdown();

    const std::vector<std::string> lines = readLines(log);
    ASSERT_EQ(8u, lines.size());
    // Returns the text after ",message=", or an empty string when the marker is missing, so a
    // malformed line fails the comparison instead of throwing.
    auto messageOf = [](const std::string& line) {
        const std::string marker = ",message=";
        const size_t at = line.find(marker);
        return at == std::string::npos ? std::string() : line.substr(at + marker.size());
    };
    for (const std::string& line : lines) {
        // Every record is written at INFO level from LauncherCliArgs.cpp.
        EXPECT_NE(std::string::npos, line.find(",level=INFO,")) << line;
        EXPECT_NE(std::string::npos, line.find(",class=LauncherCliArgs,file=LauncherCliArgs.cpp,")) << line;
    }
    EXPECT_NE(std::string::npos, lines[0].find(",func=logRawArgs,"));
    EXPECT_EQ("CLI args parsed args='/bin/launcher| stop| --pid=77| '", messageOf(lines[0]));
    const std::string inst = absDir + "/inst";
    const std::string stdFile = absDir + "/std.txt";
    EXPECT_EQ("Mode is Start. Environment: --instance=" + inst +
                  ", --procname=, --workdir=, --pidfile=, --clog=, "
                  "--servicename=, --daemon=true, --cout=" +
                  stdFile + ", --cerr=" + stdFile + ", --quiet=false",
              messageOf(lines[1]));
    EXPECT_EQ("Mode is Start. JVM: --javahome=, --jvmdll=, --jclasspath=, --jmodulepath=, --jifaceclass=",
              messageOf(lines[2]));
    // The instance-root option leads the JVM options, and each option is followed by ';'.
    EXPECT_EQ("Mode is Start. JVM options: options='-Dinstance.root=" + inst + ";-Xmx1m;'", messageOf(lines[3]));
    EXPECT_EQ("Mode is Start. main class args: args=a1;a2;", messageOf(lines[4]));
    EXPECT_EQ("Mode is Stop. Environment: --pidfile=, --pid=77, --timeout=empty, --fast=false, --cout=, --cerr=",
              messageOf(lines[5]));
    EXPECT_EQ("Mode is Stop. Environment: --pidfile=, --pid=77, --timeout=0, --fast=false, --cout=, --cerr=",
              messageOf(lines[6]));
    EXPECT_EQ("Mode is Error. Errors=\"Invalid PID: 'x'\"", messageOf(lines[7]));
}

// A main-class argument shaped like a secret -D option is hidden as well, in
// the state record as in the raw-argument record.
TEST_F(LauncherCliArgsFilesTest, SecretsInJvmOptionsAndMainClassArgumentsAreMaskedInTheRecords) {
    const std::string log = dir.file("secrets.log");
    Logger::init(toWide(log));
    const std::vector<std::wstring> raw = {L"l",
                                           L"start",
                                           L"--jvmopt=-Dkey.Password=p1",
                                           L"--jvmopt",
                                           L"-Dapi.token=t2",
                                           L"--jvmopt",
                                           L"-Dplain=visible",
                                           L"--jifacearg",
                                           L"-Dapp.password=hunter2"};
    auto start = createQuiet(raw);
    ASSERT_TRUE(start->isStart()) << toUtf8(start->getErrors());
    LauncherCliArgs::logRawArgs(raw);
    start->logState();
    Logger::shutdown();

    std::string all;
    // The whole log is joined so that each masked value can be looked for in every record at once.
    for (const std::string& line : readLines(log))
        all += line + "\n";
    EXPECT_EQ(std::string::npos, all.find("p1")) << all;
    EXPECT_EQ(std::string::npos, all.find("t2")) << all;
    EXPECT_NE(std::string::npos, all.find("--jvmopt=-Dkey.Password=***|")) << all;
    EXPECT_NE(std::string::npos, all.find("-Dapi.token=***")) << all;
    EXPECT_NE(std::string::npos, all.find("-Dplain=visible")) << all;
    EXPECT_EQ(std::string::npos, all.find("hunter2")) << all;
    EXPECT_NE(std::string::npos, all.find("main class args: args='-Dapp.password=***;'")) << all;
    // The program itself still gets the real values.
    EXPECT_EQ(L"-Dkey.Password=p1", start->getJvmOptions().at(0));
    EXPECT_EQ(std::vector<std::wstring>{L"-Dapp.password=hunter2"}, start->getMainClassArgs());
}

// Any value outside the five modes, above or below them, is named "Unknown". getProgramName keeps
// the text after the last '/' or '\\', taking either as a separator, so a path ending in a
// separator gives an empty name.
TEST_F(LauncherCliArgsTest, ModeNamesAndProgramNames) {
    EXPECT_EQ(L"Start", LauncherCliArgs::modeToString(LauncherCliArgs::Start));
    EXPECT_EQ(L"Stop", LauncherCliArgs::modeToString(LauncherCliArgs::Stop));
    EXPECT_EQ(L"Error", LauncherCliArgs::modeToString(LauncherCliArgs::Error));
    EXPECT_EQ(L"Version", LauncherCliArgs::modeToString(LauncherCliArgs::Version));
    EXPECT_EQ(L"Usage", LauncherCliArgs::modeToString(LauncherCliArgs::Usage));
    EXPECT_EQ(L"Unknown", LauncherCliArgs::modeToString(static_cast<LauncherCliArgs::Mode>(5)));
    EXPECT_EQ(L"Unknown", LauncherCliArgs::modeToString(static_cast<LauncherCliArgs::Mode>(-1)));

    EXPECT_EQ(L"launcher", LauncherCliArgs::getProgramName(L"/opt/x/launcher"));
    EXPECT_EQ(L"launcher", LauncherCliArgs::getProgramName(L"launcher"));
    EXPECT_EQ(L"l.exe", LauncherCliArgs::getProgramName(L"C:\\x/y\\l.exe"));
    EXPECT_EQ(L"", LauncherCliArgs::getProgramName(L"/opt/x/"));
}

} // namespace

namespace {

// Whether the file holds text.
bool fileHolds(const std::string& path, const std::string& text) {
    // A substring test over the whole file, so it does not depend on how the text is split into
    // lines.
    return readFile(path).find(text) != std::string::npos;
}

} // namespace

// The log and the console files go into the directory the command line
// checked them in, whatever the names on the way lead to by the time they are
// written: the user who owns a directory on the way swaps two of their
// directories, or removes the one the log was to go in. Nothing is created at
// a path read back from that directory and looked up again.
TEST_F(LauncherCliArgsFilesTest, FilesGoWhereTheCommandLineFoundThem) {
    // The directories on the path are given to this user id so that they belong to someone other
    // than the user running the test; chown to another user needs root.
    constexpr uid_t OTHER_USER = 65534;
    // Which name change happens between create and the creation of the console and the log.
    enum class Moment { Never, AboveSwapped, LogDirectorySwapped, LogDirectoryRemoved };
    struct Case {
        const char* name;
        Moment moment;
        // Where the directory the command line found stands afterwards,
        // relative to the row's base.
        const char* foundAt;
    } cases[] = {
        {"nothing changes", Moment::Never, "a/logs"},
        {"the directory above swapped with another", Moment::AboveSwapped, "b/logs"},
        {"the log's directory swapped with another", Moment::LogDirectorySwapped, "elsewhere"},
        {"the log's directory removed", Moment::LogDirectoryRemoved, nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh base for each row, so the rows never share directories. a/logs is not made here:
        // create makes it while checking the log file, and that is the directory the files must
        // reach.
        const std::string base = absDir + "/r" + std::to_string(++number);
        for (const std::string& made : {base, base + "/a", base + "/b", base + "/b/logs", base + "/elsewhere"}) {
            ASSERT_EQ(0, mkdir(made.c_str(), 0755));
            ASSERT_EQ(0, chown(made.c_str(), OTHER_USER, OTHER_USER));
        }
        const std::string log = base + "/a/logs/l.log";
        const std::string out = base + "/a/logs/o.txt";
        // With --cout, parsing creates o.txt inside a/logs, and rmdir could not remove a directory
        // that is not empty. So the removal row runs without a console.
        const bool withConsole = c.moment != Moment::LogDirectoryRemoved;
        const std::string text = testsupport::textFromChild([&] {
            std::vector<std::wstring> args = {L"l", L"start", L"--clog", toWide(log)};
            if (withConsole) {
                args.insert(args.end(), {L"--cout", toWide(out)});
            }
            // create runs before any name changes; this is the moment the directories are found.
            std::unique_ptr<LauncherCliArgs> cli = LauncherCliArgs::create(args);
            if (!cli->isStart()) {
                return "command line: " + toUtf8(cli->getErrors());
            }
            bool moved = true;
            switch (c.moment) {
            case Moment::Never:
                break;
            case Moment::AboveSwapped:
                moved =
                    renameat2(AT_FDCWD, (base + "/a").c_str(), AT_FDCWD, (base + "/b").c_str(), RENAME_EXCHANGE) == 0;
                break;
            case Moment::LogDirectorySwapped:
                moved = renameat2(AT_FDCWD, (base + "/a/logs").c_str(), AT_FDCWD, (base + "/elsewhere").c_str(),
                                  RENAME_EXCHANGE) == 0;
                break;
            case Moment::LogDirectoryRemoved:
                moved = rmdir((base + "/a/logs").c_str()) == 0;
                break;
            }
            if (!moved) {
                return std::string("the names were not changed");
            }
            // createConsole receives the log file so it can check it against the stream
            // destinations; a failed check shows up as an error on cli.
            std::unique_ptr<IConsole> console = LauncherCliArgs::createConsole(*cli, cli->getLogFile());
            if (cli->isError()) {
                return "console: " + toUtf8(cli->getErrors());
            }
            try {
                // getLogFilePlace is handed to the Logger along with the name, and the
                // expectations below require the log to land in the directory found at parse time.
                Logger::init(cli->getLogFile(), cli->getLogFilePlace());
            } catch (const LauncherException& e) {
                return "log, code " + std::to_string(e.getCode()) + ": " + toUtf8(e.getMessage());
            }
            console->writeLine(L"console line");
            Logger::get()->log(LOG_INFO, L"Test", L"test.cpp", 1, L"func", L"log line");
            Logger::shutdown();
            return std::string("written");
        });
        if (c.foundAt == nullptr) {
            // Code 10 with errno 2: the found directory is gone, so the log cannot be created. The
            // removal is reported rather than the log being written somewhere else.
            EXPECT_EQ("log, code 10: Cannot create file '" + log + "'. Error: (2) No such file or directory", text);
            // Not made again, by its name nor by the one read back from the
            // removed directory.
            DIR* entries = opendir((base + "/a").c_str());
            ASSERT_NE(nullptr, entries);
            std::vector<std::string> names;
            while (const struct dirent* entry = readdir(entries)) {
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
                    names.push_back(entry->d_name);
                }
            }
            closedir(entries);
            EXPECT_EQ(std::vector<std::string>(), names);
            continue;
        }
        EXPECT_EQ("written", text);
        const std::string found = base + "/" + c.foundAt;
        // Both files are in the directory found at parse time, now at its new name.
        EXPECT_TRUE(fileHolds(found + "/l.log", "log line"));
        EXPECT_TRUE(fileHolds(found + "/o.txt", "console line"));
        if (c.moment != Moment::Never) {
            // The directory that stands at the path by now was not written.
            EXPECT_NE(0, access(log.c_str(), F_OK));
            EXPECT_NE(0, access(out.c_str(), F_OK));
        }
    }
}
