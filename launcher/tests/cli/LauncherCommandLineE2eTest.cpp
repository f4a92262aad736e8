// Black-box tests of the launcher's command line: runs the real program and
// checks what it writes and its exit status.

#include <clocale>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "ExpectedUsage.h"

namespace {

// Result of one launcher run. status stays -1 unless the child exited normally; a failed fork, a
// failed wait or a signal all leave it at -1. out and err hold whatever the two capture files
// contain afterwards.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the launcher (as "launcher", so the usage shows that name) in the
// given directory under the given locale.
Outcome runLauncher(const TempDir& dir, const std::vector<std::string>& args, const std::string& locale = "C") {
    // Both captures are files inside the test directory and are truncated on each run, so a second
    // call in the same test replaces the first run's output.
    const std::string outPath = dir.file(".stdout");
    const std::string errPath = dir.file(".stderr");
    pid_t child = fork();
    // In the child, any failure to open the captures, redirect them or enter the directory ends it
    // with 126 before the launcher runs. Because of the chdir, relative arguments such as "o.txt"
    // later resolve inside dir.
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0) {
            _exit(126);
        }
        // argv points into name and copies, which stay alive until execve replaces the process.
        // copies exists because args is const while execve wants char* entries.
        std::vector<char*> argv;
        std::string name = "launcher";
        argv.push_back(&name[0]);
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);
        // The environment is replaced entirely: only LC_ALL and a fixed PATH reach the launcher,
        // so variables of the test process cannot change its output.
        std::string lcAllText = "LC_ALL=" + locale;
        char* lcAll = &lcAllText[0];
        char path[] = "PATH=/usr/bin:/bin";
        char* env[] = {lcAll, path, nullptr};
        execve(LAUNCHER_PROGRAM, argv.data(), env);
        // Reached only when execve fails; 127 keeps this apart from the 126 of the setup failures.
        _exit(127);
    }
    Outcome outcome;
    int raw = 0;
    // child > 0 guards against a failed fork; an abnormal end such as a signal leaves status at
    // -1.
    if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw)) {
        outcome.status = WEXITSTATUS(raw);
    }
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

// Each test gets a fresh TempDir, which serves as the launcher's working directory and holds the
// capture files.
class LauncherCommandLineE2eTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Help requests must write the usage page to stdout, nothing to stderr, and exit 0; the expected
// text gets one trailing newline.
TEST_F(LauncherCommandLineE2eTest, UsageOnStandardOutputWithExitZero) {
    struct Case {
        std::vector<std::string> args;
        const char* usage;
    };
    // "-h start" still shows the general page, while "help start" shows the start page; with "help
    // stop start" the last mode named decides.
    const std::vector<Case> cases = {
        {{}, USAGE_HELP},
        {{"help"}, USAGE_HELP},
        {{"-h"}, USAGE_HELP},
        {{"-?"}, USAGE_HELP},
        {{"--help"}, USAGE_HELP},
        {{"-h", "start"}, USAGE_HELP},
        {{"help", "start"}, USAGE_START},
        {{"help", "stop", "start"}, USAGE_START},
        {{"help", "stop"}, USAGE_STOP},
    };
    for (const Case& c : cases) {
        // The trace names the last argument, or "(none)" for the empty command line, so a failing
        // case can be told apart.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        Outcome o = runLauncher(dir, c.args);
        EXPECT_EQ(0, o.status);
        EXPECT_EQ(std::string(c.usage) + "\n", o.out);
        EXPECT_EQ("", o.err);
    }
}

// Wherever -v or --version appears, even after help or -h, the run prints only the version line
// and exits 0.
TEST_F(LauncherCommandLineE2eTest, VersionLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"-v"}, {"--version"}, {"help", "--version"}, {"-h", "-v"}, {"help", "start", "--version"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        Outcome o = runLauncher(dir, args);
        EXPECT_EQ(0, o.status);
        EXPECT_EQ("Version 3.10.5+8\n", o.out);
        EXPECT_EQ("", o.err);
    }
}

// Command-line mistakes are reported on stdout, not stderr, one message per line, with exit 1.
TEST_F(LauncherCommandLineE2eTest, CommandLineErrorsOnStandardOutputWithExitOne) {
    // Shared tail of the duplicate-option messages. For "-v --version" the message names both
    // spellings, so the two forms count as one option.
    const std::string dup = " can not be duplicated, only one occurrence is allowed";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // PID cases: 0, negatives and 4294967297, which is larger than any 32-bit value, get the range
    // message. Trailing letters as in "42abc" get the separate syntax message. An empty argument
    // still counts as an unexpected one.
    const std::vector<Case> cases = {
        {{"begin"}, "Unknown mode 'begin'"},
        {{"--daemon", "start"}, "Unknown mode '--daemon'"},
        {{"stop", "--instance", "/tmp"}, "Unexpected CLI arguments: --instance\nUnexpected CLI arguments: /tmp"},
        {{"start", ""}, "Unexpected CLI arguments: "},
        {{"start", "--jvmopt"}, "Option --jvmopt value is not set"},
        {{"start", "--workdir=a", "--workdir=b"}, "--workdir" + dup},
        {{"stop", "-v", "--version"}, "--version | -v" + dup},
        {{"stop", "--pid", "0"}, "Invalid PID: '0'"},
        {{"stop", "--pid", "-3"}, "Invalid PID: '-3'"},
        {{"stop", "--pid", "4294967297"}, "Invalid PID: '4294967297'"},
        {{"stop", "--pid", "42abc"}, "Invalid PID syntax: '42abc'"},
        {{"stop", "--pid", "1", "--timeout", "10x"}, "Invalid timeout '10x'"},
        {{"stop", "--timeout=99999999999999999999"}, "Invalid timeout '99999999999999999999'"},
        {{"start", "--cstd", "s.txt", "--cout", "o.txt"}, "--cout is conflicting with --cstd"},
        {{"stop", "--cerr=e.txt", "--cstd=s.txt"}, "--cerr is conflicting with --cstd"},
        {{"start", "--instance", "missing"}, "Cannot set instance root, because directory 'missing' does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Outcome o = runLauncher(dir, c.args);
        EXPECT_EQ(1, o.status);
        EXPECT_EQ(c.out + "\n", o.out);
        EXPECT_EQ("", o.err);
    }
}

// Each case carries bytes that are not valid UTF-8 in a different place: the mode, an option
// value, an inline value and a help topic. Only exit 1, some stdout text and the absence of a
// usage page are checked, not the wording.
TEST_F(LauncherCommandLineE2eTest, ArgumentsThatAreNotUtf8AreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"st\xff"
         "art"},
        {"start", "--jvmopt", "-Dx=\xc3"},
        {"stop", "--pidfile=\xc0\xaf"
                 "etc"},
        {"help", "\xed\xa0\x80"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        Outcome o = runLauncher(dir, args);
        EXPECT_EQ(1, o.status);
        EXPECT_NE("", o.out);
        EXPECT_EQ(std::string::npos, o.out.find("Usage:"));
    }
}

// The logs directory does not exist beforehand, so a record here also shows that --clog creates
// it. The error reaches stdout and the log exactly once.
TEST_F(LauncherCommandLineE2eTest, ErrorWithLogFileWritesExactlyOneErrorRecord) {
    Outcome o = runLauncher(dir, {"start", "--clog", dir.file("logs/launcher.log"), "--instance", "missing"});
    EXPECT_EQ(1, o.status);
    const std::string error = "Cannot set instance root, because directory 'missing' does not exist.";
    EXPECT_EQ(error + "\n", o.out);
    const std::vector<std::string> lines = readLines(dir.file("logs/launcher.log"));
    ASSERT_EQ(1u, lines.size());
    // Only selected comma-delimited fields of the record are matched, not the whole line.
    EXPECT_NE(std::string::npos, lines[0].find(",level=ERROR,"));
    EXPECT_NE(std::string::npos, lines[0].find(",class=main,"));
    EXPECT_NE(std::string::npos, lines[0].find(",func=main,message=" + error));
}

TEST_F(LauncherCommandLineE2eTest, ParserErrorDropsTheLogFile) {
    // A parse error replaces every value of the command line, --clog included.
    Outcome o = runLauncher(dir, {"start", "--clog", dir.file("launcher.log"), "--bogus"});
    // Besides the message, the run must leave no log file at all, not even an empty one.
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("Unexpected CLI arguments: --bogus\n", o.out);
    EXPECT_FALSE(fileExists(dir.file("launcher.log")));
}

// Once --cstd was accepted, the later instance-root error goes only to the redirection file, whose
// directory "out" is created on the way, and stdout stays empty.
TEST_F(LauncherCommandLineE2eTest, ErrorFoundAfterTheStreamsWereCheckedGoesIntoTheRedirection) {
    Outcome o = runLauncher(dir, {"start", "--cstd", dir.file("out/std.txt"), "--instance", "missing"});
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("Cannot set instance root, because directory 'missing' does not exist.\n",
              readFile(dir.file("out/std.txt")));
}

// "x1" gets the plain message, unlike "42abc" with the syntax message. The message stays on the
// terminal although --cout already created o.txt, which is left empty.
TEST_F(LauncherCommandLineE2eTest, ThrownErrorGoesToTheTerminalEvenWithARedirection) {
    Outcome o = runLauncher(dir, {"stop", "--pid", "x1", "--cout", "o.txt"});
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("Invalid PID: 'x1'\n", o.out);
    EXPECT_TRUE(fileExists(dir.file("o.txt")));
    EXPECT_EQ("", readFile(dir.file("o.txt")));
}

// The message shows the canonical absolute path, so the expectation is built from realpath of the
// directory rather than from dir.path() as given.
TEST_F(LauncherCommandLineE2eTest, LogFileReusingAStreamIsRefusedOnTheTerminal) {
    Outcome o = runLauncher(dir, {"stop", "--pid=1", "--cout", "same.txt", "--clog=same.txt"});
    EXPECT_EQ(1, o.status);
    char resolved[4096];
    ASSERT_NE(nullptr, realpath(dir.path().c_str(), resolved));
    EXPECT_EQ("--clog cannot reuse destination of --cout or --cerr: " + std::string(resolved) + "/same.txt\n", o.out);
}

TEST_F(LauncherCommandLineE2eTest, RelativeDestinationDirectoriesAreCreated) {
    // Every missing directory of a relative path is created, the first one
    // included; the run itself ends at the missing PID file.
    Outcome o = runLauncher(dir, {"stop", "--pidfile", "absent.pid", "--cerr", "newdir/e.txt", "--clog", "d/x/l.log"});
    // Exit 0 despite the missing PID file; on failure the captured output is printed for
    // diagnosis.
    EXPECT_EQ(0, o.status) << o.out << o.err;
    EXPECT_EQ("", o.err);
    EXPECT_TRUE(fileExists(dir.file("newdir/e.txt")));
    EXPECT_NE(std::string::npos, readFile(dir.file("d/x/l.log")).find("message=Launcher started."));
    // Second run: with --cstd, the "Cannot read file" message about the missing PID file lands in
    // std/f, whose directory is created first.
    o = runLauncher(dir, {"stop", "--pidfile", "absent.pid", "--cstd", "std/f"});
    EXPECT_EQ(0, o.status) << o.out << o.err;
    EXPECT_NE(std::string::npos, readFile(dir.file("std/f")).find("Cannot read file")) << readFile(dir.file("std/f"));
}

// "plain" is a regular file, so "plain/o.txt" cannot be reached. The error, with the system's code
// 20 text, is reported on stdout, and e.txt for --cerr still exists afterwards.
TEST_F(LauncherCommandLineE2eTest, UnusableDestinationIsReportedOnTheTerminal) {
    writeFile(dir.file("plain"), "x");
    Outcome o = runLauncher(dir, {"start", "--cout", "plain/o.txt", "--cerr", "e.txt"});
    EXPECT_EQ(1, o.status);
    EXPECT_EQ("'--cout' destination 'plain/o.txt' is not accessible. Error: Cannot read file 'plain/o.txt'. "
              "Error: (20) Not a directory\n",
              o.out);
    EXPECT_TRUE(fileExists(dir.file("e.txt")));
}

// Splits on '\n' and keeps empty pieces: "a\n\nb\n" gives {"a", "", "b", ""} and an empty text
// gives {""}, so a trailing newline shows up as a final empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    lines.push_back(text.substr(from));
    return lines;
}

TEST_F(LauncherCommandLineE2eTest, RussianLocaleTranslatesTextsAndKeepsTheLayout) {
    // Probe only: setlocale in the test process checks that the locale exists, and C is restored
    // right after, so the test process itself keeps its locale.
    if (setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed";
    }
    setlocale(LC_ALL, "C");
    Outcome o = runLauncher(dir, {"help", "stop"}, "ru_RU.UTF-8");
    EXPECT_EQ(0, o.status);
    // Both texts end in a newline, so both splits end with an empty element and the line counts
    // compare like for like.
    const std::vector<std::string> russian = splitLines(o.out);
    const std::vector<std::string> english = splitLines(std::string(USAGE_STOP) + "\n");
    ASSERT_EQ(english.size(), russian.size()) << o.out;
    for (size_t i = 0; i < english.size(); ++i) {
        const std::string& en = english[i];
        // Lines not indented by five blanks, plus the third line whatever its indentation, go to
        // the first branch. A four-blank line must match exactly and an unindented heading must
        // differ. A line of five or more blanks is a description and must start with eight blanks
        // in Russian.
        if (en.empty() || en.compare(0, 5, "     ") != 0 || i == 2) {
            // Names, blank lines and the program line stay; headings differ.
            if (en.empty() || en.compare(0, 4, "    ") == 0) {
                EXPECT_EQ(en, russian[i]) << i;
            } else {
                EXPECT_NE(en, russian[i]) << i;
            }
        } else {
            // Descriptions are translated but keep their indentation.
            EXPECT_EQ("        ", russian[i].substr(0, 8)) << i;
            EXPECT_NE(en, russian[i]) << i;
        }
    }

    // Error messages are translated too, yet the quoted value '0' is kept as given.
    Outcome error = runLauncher(dir, {"stop", "--pid", "0"}, "ru_RU.UTF-8");
    EXPECT_EQ(1, error.status);
    EXPECT_NE("Invalid PID: '0'\n", error.out);
    EXPECT_NE(std::string::npos, error.out.find("'0'"));
}

} // namespace
