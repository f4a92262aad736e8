// End-to-end tests of a stop that comes before the service's start method
// runs: at the exec, the moment the PID file holds the PID, while the JVM is
// being created. In start mode the launcher catches the stop signals from its
// first instructions on and acts on such a stop once start runs: start, then
// stop or stopFast, the exit code of that stop, the PID file removed. These
// are race tests: every round must come out right, however the processes are
// scheduled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"

using namespace std::chrono_literals;
using e2e::Process;
using e2e::TempDir;

namespace {

using e2e::kJdk;
using e2e::kLauncher;
using e2e::kServiceJar;

constexpr int kRounds = 3;

// How a stop is asked for.
enum class Via { Sigint, Sigusr1, Sigusr2, StopCommand, FastStopCommand };

bool isFast(Via via) {
    return via == Via::Sigusr2 || via == Via::FastStopCommand;
}

int signalOf(Via via) {
    return via == Via::Sigint ? SIGINT : via == Via::Sigusr1 ? SIGUSR1 : SIGUSR2;
}

// The PID a PID file holds; -1 while it holds none (missing, or not written
// yet).
pid_t pidIn(const std::string& file) {
    const std::string text = e2e::readFile(file);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return static_cast<pid_t>(std::stol(text));
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class EarlyStop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { e2e::becomeSubreaper(); }
    void TearDown() override {
        for (pid_t pid : started_) {
            if (e2e::isAlive(pid)) {
                ::kill(pid, SIGKILL);
                // Collected now, so that no later test takes it for its own.
                int status = 0;
                waitpid(pid, &status, 0);
            }
        }
        e2e::reapZombies();
    }

    static std::vector<std::string> startArgs(const TempDir& dir, bool daemon,
                                              const std::vector<std::string>& jvmOptions = {}) {
        std::vector<std::string> args{kLauncher,       "start",
                                      "--javahome",    kJdk,
                                      "--jclasspath",  kServiceJar,
                                      "--jifaceclass", "e2e.Service",
                                      "--pidfile",     dir.file("launcher.pid"),
                                      "--clog",        dir.file("launcher.log"),
                                      "--jifacearg",   "trace=" + dir.file("trace")};
        for (const std::string& option : jvmOptions)
            args.insert(args.end(), {"--jvmopt", option});
        if (daemon)
            args.push_back("--daemon");
        return args;
    }

    // Starts the launcher with the stop signals blocked, sig sent to it
    // before its exec: the signal is pending when the launcher's own code
    // begins, every time, like one that comes at its first instant.
    // (Unblocked, a signal that came while the program is still being loaded
    // would end it by its default action: no program's code can cover that
    // instant.)
    pid_t startWithSignalAtTheExec(const std::vector<std::string>& args, const TempDir& dir, int sig) {
        std::vector<std::string> copy(args);
        std::vector<char*> argv;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = dir.file("out");
        const std::string err = dir.file("err");
        // The child execs once the signal has been sent (the gate closes).
        int gate[2];
        if (pipe2(gate, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return -1;
        }
        sigset_t stops;
        sigemptyset(&stops);
        for (int s : {SIGINT, SIGUSR1, SIGUSR2})
            sigaddset(&stops, s);
        sigset_t previous;
        // Born with them blocked: nothing sent after the fork can arrive early.
        pthread_sigmask(SIG_BLOCK, &stops, &previous);
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0)
                _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            for (int s : {SIGINT, SIGUSR1, SIGUSR2, SIGTERM, SIGHUP, SIGPIPE})
                ::signal(s, SIG_DFL);
            sigprocmask(SIG_SETMASK, &stops, nullptr);
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(gate[0]);
        if (pid > 0) {
            started_.push_back(pid);
            ::kill(pid, sig);
        }
        close(gate[1]);
        return pid;
    }

    // Waits until the PID file holds a PID, polling every millisecond.
    static pid_t waitForPid(const TempDir& dir) {
        pid_t pid = -1;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while ((pid = pidIn(dir.file("launcher.pid"))) <= 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return pid;
    }

    // The exit code of the next child of this subreaper to end other than
    // the ones given (the detached launcher, once its first parent has been
    // collected); its PID in pid. -1 after the time-out.
    static int waitForOtherChild(pid_t& pid) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(-1, &status, WNOHANG);
            if (r > 0) {
                pid = r;
                return exitCodeOf(status);
            }
            if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
    }

    // Asks for a stop of the launcher pid as via says: a signal sent now, or
    // "launcher stop" started now (collected by finishStopCommand).
    Process askToStop(Via via, pid_t pid, const TempDir& dir) {
        if (via != Via::StopCommand && via != Via::FastStopCommand) {
            ::kill(pid, signalOf(via));
            return Process();
        }
        std::vector<std::string> args{kLauncher,           "stop", "--pidfile", dir.file("launcher.pid"), "--clog",
                                      dir.file("stop.log")};
        if (via == Via::FastStopCommand)
            args.push_back("--fast");
        Process stop = Process::start(args, dir.file("stop.out"), dir.file("stop.err"));
        // Sent once the command waits for the launcher to end.
        EXPECT_TRUE(e2e::waitForFileContaining(dir.file("stop.log"), "Waiting for process to stop", 60s))
            << e2e::readFile(dir.file("stop.out")) << e2e::readFile(dir.file("stop.err"));
        return stop;
    }

    // The stop command ended with 0 and said that the launcher stopped.
    static void expectStopCommandSucceeded(Process& stop, pid_t pid, const TempDir& dir) {
        if (stop.pid() <= 0)
            return;
        EXPECT_EQ(0, stop.wait(60s)) << e2e::readFile(dir.file("stop.out")) << e2e::readFile(dir.file("stop.err"));
        EXPECT_EQ("Launcher with PID=" + std::to_string(pid) + " stopped gracefully\n",
                  e2e::readFile(dir.file("stop.err")));
    }

    // A run stopped early: start ran and then the stop of that kind alone,
    // the run ended with the code, its PID file is gone.
    static void expectStoppedAfterStart(const TempDir& dir, bool fast, bool daemon, int code) {
        EXPECT_EQ(daemon ? (fast ? 200 : 100) : 0, code) << "log:\n"
                                                         << e2e::readFile(dir.file("launcher.log")) << "err:\n"
                                                         << e2e::readFile(dir.file("err"));
        const std::string trace = e2e::readFile(dir.file("trace"));
        EXPECT_NE(trace.find("start thread=launcher-start-thread"), std::string::npos) << trace;
        EXPECT_NE(trace.find(fast ? "stopFast thread=launcher-stop-thread" : "stop thread=launcher-stop-thread"),
                  std::string::npos)
            << trace;
        EXPECT_EQ(trace.find(fast ? "stop thread=" : "stopFast thread="), std::string::npos) << trace;
        EXPECT_FALSE(e2e::fileExists(dir.file("launcher.pid")));
    }

    std::vector<pid_t> started_;
    // Launchers run in a directory of root's, never in the one the test
    // command was started in (it may be an ordinary user's clone, where a
    // root launcher refuses to run a service).
    TempDir here_;
    testsupport::ScopedCurrentDirectory inHere_{here_.path()};
};

TEST_F(EarlyStop, StopCommandTheMomentThePidFileHoldsAPid) {
    for (bool daemon : {false, true}) {
        for (bool fast : {false, true}) {
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE(std::string(daemon ? "daemon" : "foreground") + (fast ? ", --fast" : "") + ", round " +
                             std::to_string(round));
                TempDir dir;
                Process p = Process::start(startArgs(dir, daemon), dir.file("out"), dir.file("err"));
                started_.push_back(p.pid());
                const pid_t launcher = waitForPid(dir);
                ASSERT_GT(launcher, 0) << e2e::readFile(dir.file("err"));
                started_.push_back(launcher);
                std::vector<std::string> args{kLauncher, "stop", "--pidfile", dir.file("launcher.pid")};
                if (fast)
                    args.push_back("--fast");
                const e2e::RunResult stop = e2e::run(args);
                EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
                EXPECT_EQ("Launcher with PID=" + std::to_string(launcher) + " stopped gracefully\n", stop.err)
                    << stop.out;
                int code;
                if (daemon) {
                    EXPECT_EQ(0, p.wait(30s)) << "the invoking process ends at once with 0";
                    EXPECT_NE(launcher, p.pid());
                    code = e2e::waitDetached(launcher);
                } else {
                    EXPECT_EQ(launcher, p.pid());
                    code = p.wait(60s);
                }
                expectStoppedAfterStart(dir, fast, daemon, code);
                if (HasFailure())
                    return;
            }
        }
    }
}

// When the stop comes.
enum class Moment {
    // Sent with the exec, before the launcher's own code runs.
    AtTheExec,
    // The PID file is written and the JVM is being created, before it has
    // set up its own signal handling (HotSpot holds its creation there while
    // a pause file exists).
    JvmCreationBegins,
    // The JVM's creation is at its last steps, after it has taken SIGINT,
    // SIGTERM and SIGHUP for its own shutdown (a system class loader of the
    // e2e classes holds it there).
    JvmCreationEnds,
};

struct EarlyStopCase {
    const char* name;
    Moment moment;
    Via via;
    bool daemon;
};

void PrintTo(const EarlyStopCase& c, std::ostream* os) {
    *os << c.name;
}

// The JVM options that hold the JVM's creation at the moment while the
// file pause exists; held is the file that appears once it is held there.
std::vector<std::string> holdingOptions(Moment moment, const std::string& pause, std::string& held) {
    if (moment == Moment::JvmCreationBegins) {
        held = pause;
        return {"-XX:+UnlockDiagnosticVMOptions", "-XX:+PauseAtStartup", "-XX:PauseAtStartupFile=" + pause};
    }
    held = pause + ".held";
    e2e::writeFile(pause, "");
    return {"-Djava.system.class.loader=e2e.PausingLoader", "-De2e.pause=" + pause};
}

class EarlyStopMoments : public EarlyStop, public ::testing::WithParamInterface<EarlyStopCase> {};

TEST_P(EarlyStopMoments, StopIsActedOnOnceStartRuns) {
    const EarlyStopCase& c = GetParam();
    TempDir dir;
    int code = -1;
    if (c.moment == Moment::AtTheExec) {
        const pid_t invoking = startWithSignalAtTheExec(startArgs(dir, c.daemon), dir, signalOf(c.via));
        ASSERT_GT(invoking, 0);
        int status = 0;
        if (c.daemon) {
            ASSERT_EQ(invoking, waitpid(invoking, &status, 0));
            EXPECT_EQ(0, exitCodeOf(status)) << "the invoking process ends at once with 0";
            pid_t detached = -1;
            code = waitForOtherChild(detached);
            EXPECT_NE(invoking, detached);
        } else {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            pid_t r = 0;
            while ((r = waitpid(invoking, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            ASSERT_EQ(invoking, r) << "the launcher did not end: the stop was not seen";
            code = exitCodeOf(status);
        }
        expectStoppedAfterStart(dir, isFast(c.via), c.daemon, code);
        return;
    }

    const std::string pause = dir.file("pause");
    std::string held;
    const std::vector<std::string> options = holdingOptions(c.moment, pause, held);
    Process p = Process::start(startArgs(dir, c.daemon, options), dir.file("out"), dir.file("err"));
    started_.push_back(p.pid());
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::fileExists(held); }, 60s)) << e2e::readFile(dir.file("err"));
    const pid_t launcher = pidIn(dir.file("launcher.pid"));
    ASSERT_GT(launcher, 0) << "the PID file is written before the JVM is created";
    started_.push_back(launcher);
    Process stop = askToStop(c.via, launcher, dir);
    ::unlink(pause.c_str());
    if (c.daemon) {
        EXPECT_EQ(0, p.wait(30s));
        code = e2e::waitDetached(launcher);
    } else {
        code = p.wait(60s);
    }
    expectStopCommandSucceeded(stop, launcher, dir);
    expectStoppedAfterStart(dir, isFast(c.via), c.daemon, code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyStopMoments,
    ::testing::Values(
        EarlyStopCase{"SigintAtTheExec", Moment::AtTheExec, Via::Sigint, false},
        EarlyStopCase{"Sigusr1AtTheExec", Moment::AtTheExec, Via::Sigusr1, false},
        EarlyStopCase{"Sigusr2AtTheExec", Moment::AtTheExec, Via::Sigusr2, false},
        EarlyStopCase{"DaemonSigintAtTheExec", Moment::AtTheExec, Via::Sigint, true},
        EarlyStopCase{"DaemonSigusr1AtTheExec", Moment::AtTheExec, Via::Sigusr1, true},
        EarlyStopCase{"DaemonSigusr2AtTheExec", Moment::AtTheExec, Via::Sigusr2, true},
        EarlyStopCase{"SigintAsTheJvmIsCreated", Moment::JvmCreationBegins, Via::Sigint, false},
        EarlyStopCase{"Sigusr1AsTheJvmIsCreated", Moment::JvmCreationBegins, Via::Sigusr1, false},
        EarlyStopCase{"Sigusr2AsTheJvmIsCreated", Moment::JvmCreationBegins, Via::Sigusr2, false},
        EarlyStopCase{"StopCommandAsTheJvmIsCreated", Moment::JvmCreationBegins, Via::StopCommand, false},
        EarlyStopCase{"DaemonSigintAsTheJvmIsCreated", Moment::JvmCreationBegins, Via::Sigint, true},
        EarlyStopCase{"DaemonFastStopCommandAsTheJvmIsCreated", Moment::JvmCreationBegins, Via::FastStopCommand, true},
        EarlyStopCase{"Sigusr1AtTheJvmsLastSteps", Moment::JvmCreationEnds, Via::Sigusr1, false},
        EarlyStopCase{"FastStopCommandAtTheJvmsLastSteps", Moment::JvmCreationEnds, Via::FastStopCommand, false},
        EarlyStopCase{"DaemonStopCommandAtTheJvmsLastSteps", Moment::JvmCreationEnds, Via::StopCommand, true}),
    [](const ::testing::TestParamInfo<EarlyStopCase>& info) { return std::string(info.param.name); });

// SIGINT, SIGTERM and SIGHUP that come once the JVM has taken them, while it
// is still being created: the JVM's own shutdown ends the launcher with 128 +
// the signal number; start never ran, so nothing is stopped; the JVM's exit
// removes the PID file.
struct JvmShutdownCase {
    const char* name;
    int signal;
};

void PrintTo(const JvmShutdownCase& c, std::ostream* os) {
    *os << c.name;
}

class EarlyJvmShutdown : public EarlyStop, public ::testing::WithParamInterface<JvmShutdownCase> {};

TEST_P(EarlyJvmShutdown, AtTheJvmsLastStepsEndsWith128PlusTheSignal) {
    const JvmShutdownCase& c = GetParam();
    TempDir dir;
    const std::string pause = dir.file("pause");
    std::string held;
    const std::vector<std::string> options = holdingOptions(Moment::JvmCreationEnds, pause, held);
    Process p = Process::start(startArgs(dir, false, options), dir.file("out"), dir.file("err"));
    started_.push_back(p.pid());
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::fileExists(held); }, 60s)) << e2e::readFile(dir.file("err"));
    p.signal(c.signal);
    EXPECT_EQ(128 + c.signal, p.wait(60s)) << e2e::readFile(dir.file("launcher.log"));
    ::unlink(pause.c_str());
    // The JVM's exit, not the signal's default action.
    const std::string log = e2e::readFile(dir.file("launcher.log"));
    EXPECT_NE(log.find("exitCode=" + std::to_string(128 + c.signal)), std::string::npos) << log;
    EXPECT_FALSE(e2e::fileExists(dir.file("trace"))) << e2e::readFile(dir.file("trace"));
    EXPECT_FALSE(e2e::fileExists(dir.file("launcher.pid")));
}

INSTANTIATE_TEST_SUITE_P(Table, EarlyJvmShutdown,
                         ::testing::Values(JvmShutdownCase{"Sigint", SIGINT}, JvmShutdownCase{"Sigterm", SIGTERM},
                                           JvmShutdownCase{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<JvmShutdownCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
