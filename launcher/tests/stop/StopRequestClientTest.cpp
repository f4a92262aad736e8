// The stop protocol against a scripted client: outcomes, exit codes, polling,
// the other instance's PID file, and its removal after a kill.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "SimpleOptional.h"
#include "StopRequestClient.h"
#include "StopTestSupport.h"

using namespace stoptest;

namespace {

constexpr int FAKE_PID = 4242;

// isRunning answers true for the first runningAnswers calls (all of them when
// negative, until a kill when killEndsIt), false afterwards.
class ScriptedClient : public StopRequestClient {
public:
    ScriptedClient() : StopRequestClient(FAKE_PID) {}

    bool isRunning() override {
        ++isRunningCalls;
        if (killed && killEndsIt) {
            return false;
        }
        if (runningAnswers < 0) {
            return true;
        }
        if (runningAnswers == 0) {
            return false;
        }
        --runningAnswers;
        return true;
    }
    std::vector<std::wstring> getCommandLine() override { return commandLine; }
    StopRequestResult sendStopRequest(bool fast) override {
        ++sends;
        sentFast = fast;
        return sendResult;
    }
    StopRequestResult terminateProcess() override {
        ++terminations;
        killed = terminateResult == StopRequestResult::Killed;
        // The killed launcher's lock ends with it.
        heldLock.reset();
        return terminateResult;
    }
    void openHandle() override { ++handles; }
    void waitForEnd(unsigned long milliseconds) override { waits.push_back(milliseconds); }
    bool runsAsUser(uid_t uid) override {
        askedUser = static_cast<long>(uid);
        return runsAsFileOwner;
    }
    bool effectiveUser(uid_t& uid) override {
        // Taken before any signal, as the real client must.
        userTakenBeforeSignal = sends == 0;
        if (!userKnown) {
            return false;
        }
        uid = user;
        return true;
    }

    int runningAnswers = 0;
    bool killEndsIt = true;
    std::vector<std::wstring> commandLine;
    StopRequestResult sendResult = StopRequestResult::Stopped;
    StopRequestResult terminateResult = StopRequestResult::Killed;
    // The write lock of a launcher's PID file, held as the launcher would.
    std::unique_ptr<LockHolder> heldLock;
    bool runsAsFileOwner = true;
    uid_t user = geteuid();
    bool userKnown = true;
    bool userTakenBeforeSignal = false;

    int isRunningCalls = 0;
    int handles = 0;
    std::vector<unsigned long> waits;
    long askedUser = -1;
    int sends = 0;
    int terminations = 0;
    bool sentFast = false;
    bool killed = false;
};

class StopProtocolTest : public ::testing::Test {
protected:
    void SetUp() override { initLocalization(); }
    TempDir dir;
    CapturingConsole console;
};

struct OutcomeCase {
    const char* name;
    StopRequestResult sendResult;
    int runningAnswers;
    bool withTimeout;
    StopRequestResult terminateResult;
    const wchar_t* errorOutput;
    int exitCode;
};

const OutcomeCase OUTCOMES[] = {
    {"NotFound", StopRequestResult::NotFound, 0, false, StopRequestResult::Killed,
     L"Launcher with PID=4242 not found, nothing was stopped\n", 11},
    {"Graceful", StopRequestResult::Stopped, 2, false, StopRequestResult::Killed,
     L"Launcher with PID=4242 stopped gracefully\n", 0},
    {"GracefulWithinTimeout", StopRequestResult::Stopped, 1, true, StopRequestResult::Killed,
     L"Launcher with PID=4242 stopped gracefully\n", 0},
    {"NotPermitted", StopRequestResult::NotPermitted, -1, true, StopRequestResult::Killed,
     L"Launcher is not permitted to stop process with PID=4242\n", 12},
    {"Forced", StopRequestResult::Stopped, -1, true, StopRequestResult::Killed,
     L"Launcher with PID=4242 was forced to stop\n", 0},
    {"KillRefused", StopRequestResult::Stopped, -1, true, StopRequestResult::StillRunning,
     L"Launcher with PID=4242 is still exist regardless of killing attempt\n", 12},
    {"SignalFailedWhileRunningThenKilled", StopRequestResult::StillRunning, -1, true, StopRequestResult::Killed,
     L"Launcher with PID=4242 was forced to stop\n", 0},
    // The kill found the process ended by itself (how the real client finds
    // that out is tested on a real process): a graceful stop, not a forced one.
    {"KillReportsProcessEndedByItself", StopRequestResult::Stopped, -1, true, StopRequestResult::Stopped,
     L"Launcher with PID=4242 stopped gracefully\n", 0},
    {"UnknownOutcome", static_cast<StopRequestResult>(7), -1, true, StopRequestResult::Killed, L"", 21},
};

// Test names and failure messages show the case by its name.
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class StopOutcomeTest : public StopProtocolTest, public ::testing::WithParamInterface<OutcomeCase> {};

} // namespace

TEST_P(StopOutcomeTest, PrintsOutcomeOnErrorStreamAndReturnsCode) {
    const OutcomeCase& c = GetParam();
    ScriptedClient client;
    client.sendResult = c.sendResult;
    client.runningAnswers = c.runningAnswers;
    client.terminateResult = c.terminateResult;
    const SimpleOptional<unsigned long> timeout =
        c.withTimeout ? SimpleOptional<unsigned long>::of(300) : SimpleOptional<unsigned long>::none();
    EXPECT_EQ(c.exitCode, StopRequestClient::stop(client, L"", timeout, false, console));
    EXPECT_EQ(c.errorOutput, console.err);
    EXPECT_EQ(L"", console.out);
    EXPECT_EQ(1, client.sends);
    EXPECT_FALSE(client.sentFast);
    EXPECT_EQ(1, client.handles) << "one handle, taken before the first signal";
}

INSTANTIATE_TEST_SUITE_P(Outcomes, StopOutcomeTest, ::testing::ValuesIn(OUTCOMES),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

// A process that outlives SIGKILL is not reported as stopped.
TEST_F(StopProtocolTest, KilledProcessThatDoesNotGoAwayIsKillError) {
    ScriptedClient client;
    client.runningAnswers = -1;
    client.killEndsIt = false;
    const std::string pidFile = dir.file("other.pid");
    writeFile(pidFile, std::to_string(FAKE_PID));
    LockHolder stillHeld(pidFile);
    EXPECT_EQ(12, StopRequestClient::stop(client, widen(pidFile), SimpleOptional<unsigned long>::of(0), true, console));
    EXPECT_EQ(L"Launcher with PID=4242 is still exist regardless of killing attempt\n", console.err);
    EXPECT_TRUE(client.sentFast);
    EXPECT_EQ(1, client.terminations);
    EXPECT_TRUE(pathExists(pidFile)) << "the PID file of a process that still runs stays";
}

TEST_F(StopProtocolTest, WaitPollsEveryHundredMillisecondsUpToTheLimit) {
    struct Case {
        unsigned long limit;
        int runningAnswers;
        StopRequestResult result;
        int polls;
    } cases[] = {
        {250, -1, StopRequestResult::StillRunning, 3}, // polls at 0, 100, 200
        {300, -1, StopRequestResult::StillRunning, 3}, // polls at 0, 100, 200
        {301, -1, StopRequestResult::StillRunning, 4}, {0, -1, StopRequestResult::StillRunning, 0}, // no poll at all
        {1000, 2, StopRequestResult::Stopped, 3}, // gone at the third poll
    };
    for (const Case& c : cases) {
        ScriptedClient client;
        client.runningAnswers = c.runningAnswers;
        EXPECT_EQ(c.result, StopRequestClient::waitForTermination(client, c.limit)) << c.limit;
        EXPECT_EQ(c.polls, client.isRunningCalls) << c.limit;
        // Between two looks it waits on the process for one step.
        const size_t steps = c.result == StopRequestResult::Stopped ? c.polls - 1 : c.polls;
        EXPECT_EQ(std::vector<unsigned long>(steps, 100), client.waits) << c.limit;
    }
}

TEST_F(StopProtocolTest, WithoutTimeoutWaitsUntilGoneAndNeverKills) {
    ScriptedClient client;
    client.runningAnswers = 12;
    EXPECT_EQ(StopRequestResult::Stopped,
              StopRequestClient::askToStop(client, SimpleOptional<unsigned long>::none(), false));
    EXPECT_EQ(0, client.terminations);
    EXPECT_EQ(13, client.isRunningCalls);
}

TEST_F(StopProtocolTest, PidFilePathFromCommandLine) {
    struct Case {
        std::vector<std::wstring> args;
        std::wstring expected;
    } cases[] = {
        {{L"/opt/app/launcher", L"start", L"--pidfile", L"/run/app.pid", L"--daemon"}, L"/run/app.pid"},
        {{L"launcher", L"start", L"--pidfile", L"/run/a.pid", L"--pidfile", L"/run/b.pid"}, L"/run/a.pid"},
        {{L"launcher", L"start", L"--pidfile=/run/app.pid"}, L""},
        {{L"launcher", L"start", L"--pidfile"}, L""},
        {{L"launcher", L"start", L"--pid", L"/run/app.pid"}, L""},
        {{L"launcher", L"start", L"--pidfile", L""}, L""},
        {{}, L""},
    };
    for (const Case& c : cases) {
        ScriptedClient client;
        client.commandLine = c.args;
        EXPECT_EQ(c.expected, StopRequestClient::getPidFilePath(client));
    }
}

TEST_F(StopProtocolTest, CleanupOfStopCommandsOwnPidFile) {
    const std::string file = dir.file("app.pid");
    writeFile(file, "123");
    EXPECT_EQ(0, StopRequestClient::cleanupPidFileAfterClientShutdown(L""));
    EXPECT_EQ(0, StopRequestClient::cleanupPidFileAfterClientShutdown(widen(dir.file("missing.pid"))));
    EXPECT_EQ(2, StopRequestClient::cleanupPidFileAfterClientShutdown(widen(dir.path())));
    EXPECT_TRUE(pathExists(dir.path()));
    EXPECT_EQ(1, StopRequestClient::cleanupPidFileAfterClientShutdown(widen(file)));
    EXPECT_FALSE(pathExists(file));
}

// After a kill the stop command's own --pidfile is removed as given; a path
// found in the killed process's command line only when it is that process's
// own PID file: a regular file of the process's user (taken before the
// signal) holding exactly its id.
TEST_F(StopProtocolTest, KilledInstancesPidFile) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    struct Case {
        const char* name;
        bool ownPath;        // given to the stop command, else in the command line
        const char* kind;    // "file", "dir" or "missing"
        std::string content; // of the file
        const wchar_t* clause;
        bool removed;
        uid_t owner = 0;       // of the file
        bool userKnown = true; // the process's user could be taken
        uid_t processUser = 0; // the user the process runs as
    } cases[] = {
        {"own file", true, "file", "4242", L" and its PID-file was removed", true},
        {"own file of another user", true, "file", "4242", L" and its PID-file was removed", true, 65534},
        {"command line, holds its id", false, "file", "4242", L" and its PID-file was removed", true},
        {"command line, holds another id", false, "file", "1", L" but its PID-file was not removed", false},
        {"command line, holds its id and more", false, "file", "4242\n", L" but its PID-file was not removed", false},
        {"command line, empty", false, "file", "", L" but its PID-file was not removed", false},
        {"command line, directory", false, "dir", "", L" but its PID-file was not removed", false},
        {"command line, missing", false, "missing", "", L"", false},
        {"command line, its user's file", false, "file", "4242", L" and its PID-file was removed", true, 65534, true,
         65534},
        {"command line, holds its id, file of root, process of another user", false, "file", "4242",
         L" but its PID-file was not removed", false, 0, true, 65534},
        {"command line, holds its id, file of another user, process of root", false, "file", "4242",
         L" but its PID-file was not removed", false, 65534, true, 0},
        {"command line, user unknown", false, "file", "4242", L" but its PID-file was not removed", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string path = caseDir.file("other.pid");
        if (std::string(c.kind) == "file") {
            writeFile(path, c.content);
            ASSERT_EQ(0, chown(path.c_str(), c.owner, c.owner));
        } else if (std::string(c.kind) == "dir") {
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        }
        ScriptedClient client;
        client.runningAnswers = -1;
        client.user = c.processUser;
        client.userKnown = c.userKnown;
        if (c.ownPath) {
            client.heldLock.reset(new LockHolder(path));
            client.runsAsFileOwner = true;
        } else {
            client.commandLine = {L"launcher", L"start", L"--pidfile", widen(path)};
        }
        CapturingConsole out;
        EXPECT_EQ(0, StopRequestClient::stop(client, c.ownPath ? widen(path) : L"",
                                             SimpleOptional<unsigned long>::of(100), false, out));
        EXPECT_EQ(std::wstring(L"Launcher with PID=4242 was forced to stop") + c.clause + L"\n", out.err);
        if (std::string(c.kind) != "missing") {
            EXPECT_EQ(!c.removed, pathExists(path));
        }
        if (!c.ownPath && std::string(c.kind) != "missing") {
            EXPECT_TRUE(client.userTakenBeforeSignal);
        }
    }
}

// A launcher that started after the kill may hold the file already: a locked
// file is never removed.
TEST_F(StopProtocolTest, CleanupLeavesALockedPidFile) {
    const std::string path = dir.file("app.pid");
    writeFile(path, "4243");
    {
        LockHolder newLauncher(path);
        EXPECT_EQ(2, StopRequestClient::cleanupPidFileAfterClientShutdown(widen(path)));
        EXPECT_TRUE(pathExists(path));
    }
    EXPECT_EQ(1, StopRequestClient::cleanupPidFileAfterClientShutdown(widen(path)));
    EXPECT_FALSE(pathExists(path));
}

// With the stop command's own PID file the process is signalled only while a
// running launcher holds the file and the file names it, and only when the
// file is what a launcher leaves (a regular file with a single link that
// neither group nor others can write); as root, another user's file may name
// only a process of that user.
TEST_F(StopProtocolTest, OwnPidFileMustBeHeldAndNameTheProcess) {
    const wchar_t* const graceful = L"Launcher with PID=4242 stopped gracefully\n";
    const wchar_t* const notFound = L"Launcher with PID=4242 not found, nothing was stopped\n";
    const wchar_t* const refused = L"Launcher is not permitted to stop process with PID=4242\n";
    struct Case {
        const char* name;
        const char* kind; // "file", "dir" or "missing"
        std::string content;
        bool locked;
        uid_t owner;
        bool runsAsOwner;
        const wchar_t* output;
        int exitCode;
        long askedUser;          // -1: not asked
        mode_t mode = 0644;      // of the file
        bool hardLinked = false; // a second name elsewhere
    } cases[] = {
        {"held, names the process", "file", "4242", true, 0, true, graceful, 0, -1},
        {"not locked: stale", "file", "4242", false, 0, true, notFound, 11, -1},
        {"held, names another process", "file", "4243", true, 0, true, notFound, 11, -1},
        {"missing", "missing", "", false, 0, true, notFound, 11, -1},
        {"another user's file, process of that user", "file", "4242", true, 65534, true, graceful, 0, 65534},
        {"another user's file, process of someone else", "file", "4242", true, 65534, false, refused, 12, 65534},
        {"held, writable by others", "file", "4242", true, 0, true, refused, 12, -1, 0646},
        {"held, writable by the group", "file", "4242", true, 0, true, refused, 12, -1, 0664},
        {"held, a second hard link", "file", "4242", true, 0, true, refused, 12, -1, 0644, true},
        {"not locked, writable by others", "file", "4242", false, 0, true, refused, 12, -1, 0666},
        {"another user's file writable by others, process of that user", "file", "4242", true, 65534, true, refused, 12,
         -1, 0666},
        {"readable by its owner only", "file", "4242", true, 0, true, graceful, 0, -1, 0600},
        {"directory", "dir", "", false, 0, true, refused, 12, -1},
    };
    ASSERT_EQ(0u, geteuid()) << "the rule for other users' files applies to root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string path = caseDir.file("app.pid");
        ScriptedClient client;
        client.runningAnswers = 1;
        client.runsAsFileOwner = c.runsAsOwner;
        if (std::string(c.kind) == "file") {
            writeFile(path, c.content);
            ASSERT_EQ(0, chown(path.c_str(), c.owner, c.owner));
            ASSERT_EQ(0, chmod(path.c_str(), c.mode));
            if (c.hardLinked) {
                ASSERT_EQ(0, link(path.c_str(), caseDir.file("other-service.pid").c_str()));
            }
            if (c.locked) {
                client.heldLock.reset(new LockHolder(path));
            }
        } else if (std::string(c.kind) == "dir") {
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        }
        CapturingConsole out;
        EXPECT_EQ(c.exitCode,
                  StopRequestClient::stop(client, widen(path), SimpleOptional<unsigned long>::none(), false, out));
        EXPECT_EQ(c.output, out.err);
        EXPECT_EQ(c.exitCode == 0 ? 1 : 0, client.sends) << "signalled only when allowed";
        EXPECT_EQ(c.askedUser, client.askedUser);
        EXPECT_EQ(1, client.handles);
    }
}

// A relative path in the killed process's command line was meant from that
// process's directory: left alone, whatever file it names from here.
TEST_F(StopProtocolTest, RelativeCommandLinePathIsLeftAlone) {
    const std::string path = dir.file("app.pid");
    writeFile(path, std::to_string(FAKE_PID));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    ScriptedClient client;
    EXPECT_EQ(
        2, StopRequestClient::cleanupPidFileOfKilledProcess(client, L"app.pid", SimpleOptional<uid_t>::of(geteuid())));
    EXPECT_TRUE(pathExists(path));
    ASSERT_EQ(0, chdir("/"));
}
