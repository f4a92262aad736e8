// The stop protocol and the start check against real processes and real
// signals. The targets are the stand-in program (no JVM needed).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "LauncherException.h"
#include "PidFile.h"
#include "SimpleOptional.h"
#include "StopRequestClient.h"
#include "StopTestSupport.h"
#include "StringUtils.h"

using namespace stoptest;

namespace {

class StopRealProcessTest : public ::testing::Test {
protected:
    void SetUp() override { initLocalization(); }

    // stop as the stop mode runs it, for pid.
    int stop(pid_t pid, const std::string& ownPidFile, const SimpleOptional<unsigned long>& timeout,
             bool fast = false) {
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(pid);
        return StopRequestClient::stop(*client, widen(ownPidFile), timeout, fast, console);
    }

    static std::wstring text(const std::string& format, pid_t pid) {
        std::string t = format;
        t.replace(t.find("%d"), 2, std::to_string(pid));
        return widen(t);
    }

    TempDir dir;
    CapturingConsole console;
};

const SimpleOptional<unsigned long> NO_TIMEOUT = SimpleOptional<unsigned long>::none();

// The content of a regular file; empty for anything else (never opens a FIFO).
std::string readBytesIfRegular(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? readFile(path) : std::string();
}

} // namespace

TEST_F(StopRealProcessTest, IsRunning) {
    EXPECT_TRUE(StopRequestClient::create(getpid())->isRunning());
    EXPECT_FALSE(StopRequestClient::create(unusedPid())->isRunning());
    EXPECT_FALSE(StopRequestClient::create(0)->isRunning());
    EXPECT_FALSE(StopRequestClient::create(-1)->isRunning());

    Child child(targetProgram(), {}, true);
    EXPECT_TRUE(StopRequestClient::create(child.pid())->isRunning());
    // Ended but not reaped: a zombie does not run.
    kill(child.pid(), SIGTERM);
    ASSERT_TRUE(waitUntilEnded(child.pid()));
    EXPECT_TRUE(pathExists("/proc/" + std::to_string(child.pid()) + "/status"));
    EXPECT_FALSE(StopRequestClient::create(child.pid())->isRunning());
}

// The kill of a process that ended by itself after the handle was taken
// (the stop's time-out expired just as it ended) finds it gone: no kill, and
// the stop counts as graceful.
TEST_F(StopRealProcessTest, KillFindsProcessGone) {
    startLog(dir.file("kill.log"));
    for (const bool reaped : {false, true}) {
        SCOPED_TRACE(reaped ? "reaped" : "zombie");
        Child child(targetProgram(), {}, true);
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(child.pid());
        client->openHandle();
        kill(child.pid(), SIGTERM);
        ASSERT_TRUE(waitUntilEnded(child.pid()));
        if (reaped) {
            child.reap();
        }
        EXPECT_EQ(StopRequestResult::Stopped, client->terminateProcess());
        EXPECT_NE(std::string::npos, logContent(dir.file("kill.log"))
                                         .find("message=Terminate process pid=" + std::to_string(child.pid()) +
                                               ", result=ended by itself"));
    }
}

// The user a process runs as is told only while it runs.
TEST_F(StopRealProcessTest, EffectiveUserWhileTheProcessRuns) {
    Child child(targetProgram(), {}, true);
    std::unique_ptr<StopRequestClient> client = StopRequestClient::create(child.pid());
    client->openHandle();
    uid_t user = 12345;
    EXPECT_TRUE(client->effectiveUser(user));
    EXPECT_EQ(geteuid(), user);
    kill(child.pid(), SIGTERM);
    ASSERT_TRUE(waitUntilEnded(child.pid()));
    EXPECT_FALSE(client->effectiveUser(user)) << "a zombie's entry may soon be another process's";
    EXPECT_FALSE(StopRequestClient::create(unusedPid())->effectiveUser(user));
}

TEST_F(StopRealProcessTest, CommandLineOfAnotherProcess) {
    Child child(targetProgram(), {"--ignore", "", "--pidfile", "/run/\xc3\xa4pp.pid"}, true);
    const std::vector<std::wstring> expected = {widen(targetProgram()), L"--ignore", L"", L"--pidfile",
                                                L"/run/\u00e4pp.pid"};
    std::unique_ptr<StopRequestClient> client = StopRequestClient::create(child.pid());
    EXPECT_EQ(expected, client->getCommandLine());
    EXPECT_EQ(L"/run/\u00e4pp.pid", StopRequestClient::getPidFilePath(*client));
    EXPECT_TRUE(StopRequestClient::create(unusedPid())->getCommandLine().empty());
}

TEST_F(StopRealProcessTest, NothingToStop) {
    const pid_t pid = unusedPid();
    EXPECT_EQ(11, stop(pid, "", NO_TIMEOUT));
    EXPECT_EQ(text("Launcher with PID=%d not found, nothing was stopped\n", pid), console.err);
}

// The target ends on the stop signal and stays a zombie (nobody reaps it while
// the stop runs): without a time-out the wait still ends, and with one the
// stop counts as graceful, not forced.
TEST_F(StopRealProcessTest, GracefulStopOfProcessThatStaysZombie) {
    struct Case {
        bool fast;
        SimpleOptional<unsigned long> timeout;
        int signal;
    } cases[] = {
        {false, NO_TIMEOUT, SIGUSR1},
        {true, NO_TIMEOUT, SIGUSR2},
        {false, SimpleOptional<unsigned long>::of(10000), SIGUSR1},
    };
    for (const Case& c : cases) {
        CapturingConsole out;
        Child child(targetProgram(), {}, true);
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(child.pid());
        EXPECT_EQ(0, StopRequestClient::stop(*client, L"", c.timeout, c.fast, out));
        EXPECT_EQ(text("Launcher with PID=%d stopped gracefully\n", child.pid()), out.err);
        const int status = child.reap();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
}

TEST_F(StopRealProcessTest, ForcedStopRemovesPidFileNamedInCommandLine) {
    const std::string pidFile = dir.file("target.pid");
    Child child(targetProgram(), {"--ignore", "--write-pid", pidFile, "--pidfile", pidFile}, true);
    EXPECT_EQ(0, stop(child.pid(), "", SimpleOptional<unsigned long>::of(300)));
    EXPECT_EQ(text("Launcher with PID=%d was forced to stop and its PID-file was removed\n", child.pid()), console.err);
    EXPECT_FALSE(pathExists(pidFile));
    const int status = child.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(StopRealProcessTest, ForcedStopWithTimeoutZeroAndOwnPidFile) {
    const std::string pidFile = dir.file("target.pid");
    startLog(dir.file("stop.log"));
    Child child(targetProgram(), {"--ignore", "--write-pid", pidFile, "--lock"}, true);
    EXPECT_EQ(0, stop(child.pid(), pidFile, SimpleOptional<unsigned long>::of(0), true));
    EXPECT_EQ(text("Launcher with PID=%d was forced to stop and its PID-file was removed\n", child.pid()), console.err);
    EXPECT_FALSE(pathExists(pidFile));
    const std::string log = logContent(dir.file("stop.log"));
    EXPECT_EQ(std::string::npos, log.find("Waiting for process to stop")) << "a limit of 0 makes no poll";
    EXPECT_NE(std::string::npos,
              log.find("message=Terminate process pid=" + std::to_string(child.pid()) + ", result=success"))
        << log;
}

TEST_F(StopRealProcessTest, ForcedStopWithoutPidFile) {
    Child child(targetProgram(), {"--ignore"}, true);
    EXPECT_EQ(0, stop(child.pid(), "", SimpleOptional<unsigned long>::of(200)));
    EXPECT_EQ(text("Launcher with PID=%d was forced to stop\n", child.pid()), console.err);
}

// A path from another process's command line is outside input: only its own
// regular PID file, named by an absolute path, is deleted.
TEST_F(StopRealProcessTest, ForcedStopLeavesPidFilePathsThatAreNotItsOwn) {
    const std::string other = dir.file("other.pid");
    writeFile(other, std::to_string(getpid()));
    const std::string precious = dir.file("precious");
    writeFile(precious, "keep me");
    const std::string link = dir.file("link.pid");
    const std::string directory = dir.file("dir.pid");
    ASSERT_EQ(0, mkdir(directory.c_str(), 0755));

    struct Case {
        const char* name;
        std::string carried;        // the path after --pidfile
        std::string writtenThrough; // where the target writes its pid, or empty
        const char* clause;
        std::vector<std::string> mustStay;
    } cases[] = {
        {"holds another pid", other, "", " but its PID-file was not removed", {other}},
        {"symbolic link to its pid file", link, precious, " but its PID-file was not removed", {link, precious}},
        {"directory", directory, "", " but its PID-file was not removed", {directory}},
        {"relative path",
         "target.pid",
         dir.file("target.pid"),
         " but its PID-file was not removed",
         {dir.file("target.pid")}},
        {"missing", dir.file("missing.pid"), "", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--ignore", "--pidfile", c.carried};
        if (!c.writtenThrough.empty()) {
            args.push_back("--write-pid");
            args.push_back(c.writtenThrough);
        }
        Child child(targetProgram(), args, true);
        if (c.carried == link) {
            unlink(link.c_str());
            ASSERT_EQ(0, symlink(precious.c_str(), link.c_str())); // precious now holds the pid
        }
        CapturingConsole out;
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(child.pid());
        EXPECT_EQ(0, StopRequestClient::stop(*client, L"", SimpleOptional<unsigned long>::of(100), false, out))
            << c.name;
        EXPECT_EQ(text(std::string("Launcher with PID=%d was forced to stop") + c.clause + "\n", child.pid()), out.err)
            << c.name;
        for (const std::string& path : c.mustStay) {
            EXPECT_TRUE(pathExists(path)) << c.name << ": " << path;
        }
    }
}

// Launchers detach; here the test process is the child subreaper that inherits
// the detached target, so its end leaves a zombie until the test reaps it.
TEST_F(StopRealProcessTest, DetachedTargetsUnderSubreaper) {
    ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0));
    struct Case {
        bool ignore;
        SimpleOptional<unsigned long> timeout;
        const char* outcome;
        bool pidFileRemains;
    } cases[] = {
        {false, NO_TIMEOUT, "Launcher with PID=%d stopped gracefully\n", true},
        {false, SimpleOptional<unsigned long>::of(5000), "Launcher with PID=%d stopped gracefully\n", true},
        {true, SimpleOptional<unsigned long>::of(200),
         "Launcher with PID=%d was forced to stop and its PID-file was removed\n", false},
    };
    for (const Case& c : cases) {
        const std::string pidFile = dir.file("detached.pid");
        std::vector<std::string> args = {"--detach", "--write-pid", pidFile, "--pidfile", pidFile};
        if (c.ignore) {
            args.insert(args.begin(), "--ignore");
        }
        Child starter(targetProgram(), args, true);
        EXPECT_EQ(0, WEXITSTATUS(starter.reap()));
        const pid_t pid = std::atoi(readFile(pidFile).c_str());
        ASSERT_GT(pid, 0);
        CapturingConsole out;
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(pid);
        EXPECT_EQ(0, StopRequestClient::stop(*client, L"", c.timeout, false, out));
        EXPECT_EQ(text(c.outcome, pid), out.err);
        // The stand-in cannot remove its own file on a stop; a launcher would.
        EXPECT_EQ(c.pidFileRemains, pathExists(pidFile));
        int status = 0;
        EXPECT_EQ(pid, waitpid(pid, &status, 0));
        unlink(pidFile.c_str());
    }
    // Nothing of ours is left behind.
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
}

// The signal goes out under another user's id: it may not stop root's process.
TEST_F(StopRealProcessTest, NotPermittedAsAnotherUser) {
    const std::string driver = dir.file("stop_client_driver");
    writeFile(driver, readFile(STOP_CLIENT_DRIVER));
    ASSERT_EQ(0, chmod(driver.c_str(), 0755));
    Child child(targetProgram(), {"--ignore"}, true);
    std::string output;
    const int code = runToEnd(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", driver, std::to_string(child.pid()), "100"}, output);
    EXPECT_EQ(12, code) << output;
    EXPECT_EQ("Launcher is not permitted to stop process with PID=" + std::to_string(child.pid()) + "\n", output);
    EXPECT_TRUE(StopRequestClient::create(child.pid())->isRunning()) << "the target was left alone";
}

namespace {

struct StartCheckCase {
    // What stands at the PID-file path: "live" a running child's id, "zombie"
    // an ended unreaped child's, "dead" an unused id, "self" this process's
    // id, "bytes:<text>" the text, "locked" a running child's id with the
    // child holding the write lock, "readlocked" a child's id with another
    // process holding a read lock, "dir" a directory, "fifo" a FIFO, "device"
    // a character device, "none" nothing.
    std::string content;
    // Refused, with the message that begins so; or taken.
    const char* refusal;
};

const StartCheckCase START_CHECKS[] = {
    {"none", nullptr},
    {"live", nullptr},
    {"zombie", nullptr},
    {"dead", nullptr},
    {"self", nullptr},
    {"bytes:", nullptr},
    {"bytes:1\n", nullptr},
    {"bytes:0000000001", nullptr},
    {"bytes:abc", nullptr},
    {"readlocked", nullptr},
    {"fifo", nullptr},
    {"locked", "PID file exists and the process with PID referenced there is running"},
    {"dir", "Cannot write file '"},
    {"device", "Cannot write file '"},
};

std::string caseName(const std::string& content) {
    std::string name;
    for (char c : content) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// Test names and failure messages show the case by its content.
void PrintTo(const StartCheckCase& c, std::ostream* os) {
    *os << c.content;
}

class StopStartCheckTest : public StopRealProcessTest, public ::testing::WithParamInterface<StartCheckCase> {};

} // namespace

// Stale means unlocked: the check takes the lock of any file that no running
// launcher holds, whatever it names, and refuses only while one holds it.
TEST_P(StopStartCheckTest, TakesTheLockUnlessALauncherHoldsIt) {
    const StartCheckCase& c = GetParam();
    const std::string path = dir.file("app.pid");
    std::unique_ptr<Child> child;
    std::unique_ptr<LockHolder> reader;
    if (c.content == "live" || c.content == "zombie" || c.content == "readlocked") {
        child.reset(new Child(targetProgram(), {"--write-pid", path}, true));
        if (c.content == "zombie") {
            kill(child->pid(), SIGTERM);
            ASSERT_TRUE(waitUntilEnded(child->pid()));
        }
        if (c.content == "readlocked") {
            reader.reset(new LockHolder(path, true));
        }
    } else if (c.content == "locked") {
        child.reset(new Child(targetProgram(), {"--write-pid", path, "--lock"}, true));
    } else if (c.content == "dead") {
        writeFile(path, std::to_string(unusedPid()));
    } else if (c.content == "self") {
        writeFile(path, std::to_string(getpid()));
    } else if (c.content.rfind("bytes:", 0) == 0) {
        writeFile(path, c.content.substr(6));
    } else if (c.content == "dir") {
        ASSERT_EQ(0, mkdir(path.c_str(), 0755));
    } else if (c.content == "fifo") {
        ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
    } else if (c.content == "device") {
        ASSERT_EQ(0, mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3))); // a null device
    }
    const std::string before = readBytesIfRegular(path);
    try {
        StopRequestClient::checkClientLauncherIsNotRunning(widen(path));
        EXPECT_TRUE(c.refusal == nullptr) << "taken although refused";
        struct stat info {};
        ASSERT_EQ(0, lstat(path.c_str(), &info));
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ("", readFile(path)) << "the stale content is gone";
        uid_t owner = 1;
        EXPECT_EQ(PidFile::StopTarget::Launcher, PidFile(widen(path)).examineForStop(-1, owner))
            << "this process holds the lock";
        EXPECT_FALSE(pathExists(path + ".new"));
        PidFile(widen(path)).remove();
        EXPECT_FALSE(pathExists(path));
    } catch (const LauncherException& e) {
        ASSERT_TRUE(c.refusal != nullptr) << toUtf8(e.getMessage());
        EXPECT_EQ(3, e.getCode());
        EXPECT_EQ(0u, e.getMessage().find(widen(c.refusal))) << toUtf8(e.getMessage());
        EXPECT_TRUE(pathExists(path));
        EXPECT_EQ(before, readBytesIfRegular(path)) << "a refused start changes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(PidFileContents, StopStartCheckTest, ::testing::ValuesIn(START_CHECKS),
                         [](const ::testing::TestParamInfo<StartCheckCase>& info) {
                             return caseName(info.param.content);
                         });

TEST_F(StopRealProcessTest, StartCheckWithoutPathChecksNothing) {
    EXPECT_NO_THROW(StopRequestClient::checkClientLauncherIsNotRunning(L""));
}
