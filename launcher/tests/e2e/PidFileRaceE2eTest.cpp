// End-to-end tests of the PID file as the launcher's lock: launchers started
// at the same instant with one PID file, stale PID files, and a stop that
// races the end of the launcher it stops. These are correctness tests: every
// round must come out right, however the processes are scheduled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"

using namespace std::chrono_literals;
using e2e::TempDir;

namespace {

using e2e::kJdk;
using e2e::kLauncher;
using e2e::kServiceJar;

constexpr int kLaunchers = 4;
constexpr int kRounds = 20;

// Starts copies of one command at the same instant: every child waits on a
// pipe until all of them exist, then runs the command. Output goes to
// out.N and err.N in dir.
std::vector<pid_t> startTogether(const std::vector<std::string>& argv, int count, const TempDir& dir) {
    int gate[2];
    if (pipe(gate) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<std::string> args(argv);
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const std::string out = dir.file("out." + std::to_string(i));
        const std::string err = dir.file("err." + std::to_string(i));
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || in < 0)
                _exit(120 + (o < 0 ? 1 : 0) + (e < 0 ? 2 : 0) + (in < 0 ? 4 : 0));
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int sig : {SIGINT, SIGUSR1, SIGUSR2, SIGTERM, SIGPIPE})
                ::signal(sig, SIG_DFL);
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            execv(argp[0], argp.data());
            _exit(127);
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]); // all of them go
    return pids;
}

// The exit code of pid (a child of ours), -1 after the time-out.
int waitExit(pid_t pid, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR)
            return -2;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(5ms);
    }
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PidFileRace : public ::testing::Test {
protected:
    static void SetUpTestSuite() { e2e::becomeSubreaper(); }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (e2e::isAlive(pid))
                ::kill(pid, SIGKILL);
        }
        e2e::reapZombies();
    }

    static std::vector<std::string> startArgs(const TempDir& round, const std::string& cls,
                                              const std::vector<std::string>& behaviour, bool daemon) {
        std::vector<std::string> args{kLauncher,
                                      "start",
                                      "--javahome",
                                      kJdk,
                                      "--jclasspath",
                                      kServiceJar,
                                      "--jifaceclass",
                                      cls,
                                      "--pidfile",
                                      round.file("launcher.pid"),
                                      "--quiet",
                                      "--jifacearg",
                                      "trace=" + round.file("trace")};
        for (const auto& b : behaviour) {
            args.push_back("--jifacearg");
            args.push_back(b);
        }
        if (daemon)
            args.push_back("--daemon");
        return args;
    }

    // The launcher that runs the service, from its PID file once the service
    // has started.
    static pid_t runningLauncher(const TempDir& round) {
        if (!e2e::waitForFileContaining(round.file("trace"), "start thread=", 60s))
            return -1;
        pid_t pid = -1;
        e2e::waitUntil(
            [&] {
                const std::string text = e2e::readFile(round.file("launcher.pid"));
                pid = text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
                return pid > 0;
            },
            30s);
        return pid;
    }

    // Four launchers at the same instant with one PID file: exactly one runs
    // the service, the others end with 3, and a stop leaves nothing running.
    void race(bool daemon) {
        for (int round = 0; round < kRounds && !HasFailure(); ++round) {
            SCOPED_TRACE((daemon ? "daemon round " : "foreground round ") + std::to_string(round));
            raceRound(daemon);
        }
    }

    void raceRound(bool daemon) {
        TempDir dir;
        const std::vector<pid_t> pids = startTogether(startArgs(dir, "e2e.Service", {}, daemon), kLaunchers, dir);
        ASSERT_EQ(static_cast<size_t>(kLaunchers), pids.size());
        started_.insert(started_.end(), pids.begin(), pids.end());

        // Once the service runs, every other launcher has ended or is about
        // to; in the foreground the one that won runs on.
        const pid_t launcher = runningLauncher(dir);
        ASSERT_GT(launcher, 0) << "no launcher runs the service";
        started_.push_back(launcher);
        std::map<int, int> codes; // exit code -> how many
        for (size_t i = 0; i < pids.size(); ++i) {
            if (!daemon && pids[i] == launcher) {
                continue;
            }
            const int code = waitExit(pids[i]);
            ++codes[code];
            EXPECT_TRUE(code == 3 || (daemon && code == 0))
                << code << ": " << e2e::readFile(dir.file("err." + std::to_string(i)));
            if (code == 3) {
                EXPECT_NE(std::string::npos,
                          e2e::readFile(dir.file("err." + std::to_string(i)))
                              .find("PID file exists and the process with PID referenced there is running"));
            }
        }
        if (daemon) {
            EXPECT_EQ((std::map<int, int>{{0, 1}, {3, kLaunchers - 1}}), codes);
        } else {
            EXPECT_EQ((std::map<int, int>{{3, kLaunchers - 1}}), codes) << "the winner is one of the four";
        }
        EXPECT_EQ(1, countOf(e2e::readFile(dir.file("trace")), "start thread=")) << "services started";

        const e2e::RunResult stop = e2e::run({kLauncher, "stop", "--pidfile", dir.file("launcher.pid")});
        EXPECT_EQ(0, stop.exitCode) << stop.err;
        EXPECT_EQ("Launcher with PID=" + std::to_string(launcher) + " stopped gracefully\n", stop.err);
        EXPECT_EQ(daemon ? 100 : 0, waitExit(launcher));
        EXPECT_FALSE(e2e::fileExists(dir.file("launcher.pid")));
        // Every launcher of the round has been collected: nothing is left.
        int status = 0;
        EXPECT_EQ(-1, waitpid(-1, &status, WNOHANG)) << "a process is left running";
    }

    std::vector<pid_t> started_;
    // Launchers started by the test run in a directory of root's, never in
    // the one the test command was started in (an ordinary user's clone,
    // where a root launcher refuses to run a service).
    TempDir here_;
    testsupport::ScopedCurrentDirectory inHere_{here_.path()};
};

} // namespace

TEST_F(PidFileRace, FourForegroundLaunchersAtOnce) {
    race(false);
}

TEST_F(PidFileRace, FourDaemonLaunchersAtOnce) {
    race(true);
}

// A PID file whose id belongs to an unrelated process, as after a launcher
// was killed and its id reused: the start goes on and runs the service, and
// a stop reaches the new launcher only. A launcher killed with SIGKILL leaves
// its file behind, unlocked: a stop then signals nothing.
TEST_F(PidFileRace, StalePidFiles) {
    TempDir dir;
    const std::string pidFile = dir.file("launcher.pid");
    e2e::Process unrelated = e2e::Process::start({"/bin/sleep", "120"}, dir.file("sleep.out"), dir.file("sleep.err"));
    e2e::writeFile(pidFile, std::to_string(unrelated.pid()));
    e2e::Process launcher =
        e2e::Process::start(startArgs(dir, "e2e.Service", {}, false), dir.file("out"), dir.file("err"));
    ASSERT_EQ(launcher.pid(), runningLauncher(dir)) << e2e::readFile(dir.file("err"));
    const e2e::RunResult stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile});
    EXPECT_EQ(0, stop.exitCode) << stop.err;
    EXPECT_EQ(0, launcher.wait(30s));
    EXPECT_TRUE(e2e::isAlive(unrelated.pid()));

    TempDir second;
    e2e::Process killed =
        e2e::Process::start(startArgs(second, "e2e.Service", {}, false), second.file("out"), second.file("err"));
    ASSERT_EQ(killed.pid(), runningLauncher(second));
    killed.kill();
    ASSERT_TRUE(e2e::fileExists(second.file("launcher.pid")));
    const e2e::RunResult stale =
        e2e::run({kLauncher, "stop", "--pidfile", second.file("launcher.pid"), "--timeout", "0"});
    EXPECT_EQ(11, stale.exitCode) << stale.err;
    EXPECT_EQ("Launcher with PID=" + std::to_string(killed.pid()) + " not found, nothing was stopped\n", stale.err);
}

// A launcher that ends by itself just as the stop's time-out expires: the
// kill finds no process, which is a stop, never "still exist" (12).
TEST_F(PidFileRace, KillAtTheEndOfTheLauncherIsNeverAFailure) {
    for (int timeout : {1300, 1400, 1450, 1500, 1550, 1600, 1700}) {
        SCOPED_TRACE("timeout " + std::to_string(timeout));
        TempDir dir;
        // Without a stop method the launcher waits for start, which returns
        // after 1.5 s.
        e2e::Process launcher = e2e::Process::start(startArgs(dir, "e2e.NoStopService", {"start=sleep:1500"}, false),
                                                    dir.file("out"), dir.file("err"));
        ASSERT_EQ(launcher.pid(), runningLauncher(dir));
        const e2e::RunResult stop =
            e2e::run({kLauncher, "stop", "--pidfile", dir.file("launcher.pid"), "--timeout", std::to_string(timeout)});
        EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
        // On a loaded machine the launcher may end and remove its PID file
        // before the stop command reads it: that too is a stop that succeeds.
        const std::string prefix = "Launcher with PID=" + std::to_string(launcher.pid());
        const bool alreadyGone = stop.err.empty() && stop.out == "Cannot read file '" + dir.file("launcher.pid") +
                                                                     "'. Error: (2) No such file or directory\n";
        EXPECT_TRUE(alreadyGone || stop.err == prefix + " stopped gracefully\n" ||
                    stop.err.rfind(prefix + " was forced to stop", 0) == 0)
            << stop.out << stop.err;
        const int code = launcher.wait(30s);
        EXPECT_TRUE(code == 0 || code == 128 + SIGKILL) << code;
    }
}
