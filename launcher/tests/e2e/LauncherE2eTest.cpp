// End-to-end tests: the real launcher program hosts the e2e service classes
// in the real JDK 17 and is stopped by signals and by "launcher stop".
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "E2eSupport.h"

using namespace std::chrono_literals;
using e2e::Process;
using e2e::TempDir;

namespace {

using e2e::kInventory;
using e2e::kJdk;
using e2e::kLauncher;
using e2e::kServiceJar;
// Root of the launcher sources, searched by sourceLineOf to find the line of each logging call
// that is checked.
const std::string kSourceDir = LAUNCHER_SOURCE_DIR;

// Each test gets its own TempDir, which is also its current directory. Foreground launchers go in
// processes_, and PIDs of detached ones read from PID files go in detached_; TearDown ends both.
class LauncherE2e : public ::testing::Test {
protected:
    // Set once for the suite, before any test starts a daemon, so every detached launcher is
    // reparented to this process and waitDetached can collect its status.
    static void SetUpTestSuite() { e2e::becomeSubreaper(); }
    // Kills whatever a test left running and collects it, so that a later test's waitpid(-1) never
    // gets a child of an earlier test.
    void TearDown() override {
        for (auto& p : processes_)
            p.kill();
        // Detached launchers are our children through the subreaper.
        for (pid_t pid : detached_) {
            // Only live ones are killed; the ones that already ended are collected by reapZombies
            // below.
            if (e2e::isAlive(pid))
                ::kill(pid, SIGKILL);
        }
        // Detached launchers killed above, or ended earlier, are collected here rather than left
        // as zombies of this process.
        e2e::reapZombies();
    }

    // All files of a run are in the test's own TempDir, so no two tests share a PID file, log or
    // trace.
    std::string pidFile() const { return dir_.file("launcher.pid"); }
    std::string logFile() const { return dir_.file("launcher.log"); }
    std::string traceFile() const { return dir_.file("trace.txt"); }
    std::string outFile() const { return dir_.file("out.txt"); }
    std::string errFile() const { return dir_.file("err.txt"); }

    // The start command for one of the e2e service classes.
    std::vector<std::string> startArgs(const std::string& cls, const std::vector<std::string>& behaviour,
                                       bool daemon = false) const {
        // The trace file always goes to the service as a --jifacearg; the service writes its
        // progress lines there, and the tests search them.
        std::vector<std::string> args{
            kLauncher, "start",     "--javahome", kJdk,     "--jclasspath", kServiceJar,   "--jifaceclass",
            cls,       "--pidfile", pidFile(),    "--clog", logFile(),      "--jifacearg", "trace=" + traceFile()};
        // Each behaviour word becomes its own --jifacearg pair after the trace one, e.g.
        // {"start=return"} adds "--jifacearg start=return".
        for (const auto& b : behaviour) {
            args.push_back("--jifacearg");
            args.push_back(b);
        }
        if (daemon)
            args.push_back("--daemon");
        return args;
    }

    // processes_ is a std::list, so the reference returned here stays valid when later starts
    // append; a vector could move its elements and leave callers holding dangling references.
    Process& start(const std::vector<std::string>& args) {
        processes_.push_back(Process::start(args, outFile(), errFile()));
        return processes_.back();
    }

    // Waits until the Java start method has begun (it writes its trace line
    // first) and returns the launcher's PID from the PID file.
    pid_t waitForServiceStart() {
        // EXPECT, not ASSERT: a start that never comes is recorded as a failure, and the PID file
        // is still read, giving -1 when empty.
        EXPECT_TRUE(e2e::waitForFileContaining(traceFile(), "start thread=", 60s))
            << "log:\n"
            << e2e::readFile(logFile()) << "\nerr:\n"
            << e2e::readFile(errFile());
        // The launcher writes the PID file before it creates the JVM, so once start has written
        // its trace line the file holds the PID.
        std::string pid = e2e::readFile(pidFile());
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }

    // A private copy of the program and the inventory library in dir/bin, so
    // that it reads the launcher.yml written there.
    std::string privateProgram(const std::string& yml) {
        std::string bin = dir_.file("bin");
        // EXPECT, so a failed copy is reported while the test goes on and fails later at the
        // start.
        EXPECT_EQ(std::system(
                      ("mkdir -p '" + bin + "' && cp '" + kLauncher + "' '" + kInventory + "' '" + bin + "/'").c_str()),
                  0);
        // Written beside the copied program, where the copy looks for its configuration.
        e2e::writeFile(bin + "/launcher.yml", yml);
        return bin + "/launcher";
    }

    // dir_ is declared before inDir_, so the directory exists before the process changes into it,
    // and on destruction the current directory is restored before the TempDir is removed.
    TempDir dir_;
    // Launchers started by the test run in its own directory, one of root's,
    // never in the one the test command was started in (an ordinary user's
    // clone, where a root launcher refuses to run a service).
    testsupport::ScopedCurrentDirectory inDir_{dir_.path()};
    std::list<Process> processes_;
    // PIDs of detached launchers taken from PID files; they are no children at the fork and reach
    // this process only through the subreaper.
    std::vector<pid_t> detached_;
};

TEST_F(LauncherE2e, ForegroundServiceWhoseStartReturnsEndsWithZero) {
    // The service's start returns by itself and no stop is asked for, so the launcher ends with 0
    // and no stop method is called.
    auto& p = start(startArgs("e2e.Service", {"start=return"}));
    ASSERT_EQ(p.wait(60s), 0) << e2e::readFile(errFile()) << e2e::readFile(logFile());
    std::string trace = e2e::readFile(traceFile());
    EXPECT_NE(trace.find("start thread=launcher-start-thread"), std::string::npos) << trace;
    EXPECT_NE(trace.find("start-end"), std::string::npos);
    // "stop" also matches "stopFast", so neither stop method may appear in the trace.
    EXPECT_EQ(trace.find("stop"), std::string::npos) << "no stop method may be called";
    std::string out = e2e::readFile(outFile());
    // In the foreground the started process is the launcher itself, so its banner carries the PID
    // of p.
    EXPECT_NE(out.find("launcher started (launcher 3.10.5+8, x86-64), PID=" + std::to_string(p.pid())),
              std::string::npos)
        << out;
    EXPECT_FALSE(e2e::fileExists(pidFile())) << "the PID file is removed at the end";
    std::string log = e2e::readFile(logFile());
    EXPECT_NE(log.find("message=Launcher started."), std::string::npos);
    EXPECT_NE(log.find("message=JVM created"), std::string::npos);
    EXPECT_NE(log.find("message=Normal exit exitCode=0"), std::string::npos) << log;
}

// How a run ends, by the signal that stops it and the behaviour of the
// service; daemon runs add 100 (simple) or 200 (fast) to the code.
struct StopCase {
    const char* name;
    const char* cls;
    // Each item is passed to the service as its own --jifacearg.
    std::vector<std::string> behaviour;
    bool daemon;
    int signal; // 0: none, the service ends by itself
    // For example, DaemonFastStopStartThrows expects 208: the fast stop's base of 200 plus the 8
    // of a start method that throws.
    int expectedCode;
    const char* expectedTrace; // a line the service must have written
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherStopCodes : public LauncherE2e, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LauncherStopCodes, ExitCodeFollowsTheStopKindAndTheJavaOutcome) {
    const StopCase& c = GetParam();
    auto& p = start(startArgs(c.cls, c.behaviour, c.daemon));
    int code;
    // The invoking process ends at once; the launcher that runs the service is a different,
    // detached process.
    if (c.daemon) {
        ASSERT_EQ(p.wait(30s), 0) << "the invoking process ends at once with 0";
        // The detached PID is only known from the PID file, which this read gives once start has
        // begun.
        pid_t pid = waitForServiceStart();
        ASSERT_GT(pid, 0);
        ASSERT_NE(pid, p.pid()) << "the PID file names the detached process";
        detached_.push_back(pid);
        // A signal of 0 means none is sent: the service ends by itself.
        if (c.signal)
            ::kill(pid, c.signal);
        // Collected through the subreaper, because the detached launcher is no direct child of
        // this process.
        code = e2e::waitDetached(pid);
    } else {
        // Waiting for start first makes the signal land while the service runs, when the stop
        // methods can be called.
        waitForServiceStart();
        if (c.signal)
            p.signal(c.signal);
        code = p.wait(60s);
    }
    EXPECT_EQ(code, c.expectedCode) << "log:\n" << e2e::readFile(logFile()) << "err:\n" << e2e::readFile(errFile());
    std::string trace = e2e::readFile(traceFile());
    EXPECT_NE(trace.find(c.expectedTrace), std::string::npos) << trace;
    // The PID file is gone at the end of every case, whatever the exit code.
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

// Foreground stops end with 0; a start method that throws gives 8 and a stop method that throws
// gives 9. Daemon runs add 100 for a simple stop (SIGINT or SIGUSR1) or 200 for a fast one
// (SIGUSR2), e.g. 200 + 9 = 209. When the service has no matching stop method, the launcher waits
// for start to end.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherStopCodes,
    ::testing::Values(
        StopCase{"ForegroundSigint", "e2e.Service", {}, false, SIGINT, 0, "stop thread=launcher-stop-thread"},
        StopCase{"ForegroundSigusr1", "e2e.Service", {}, false, SIGUSR1, 0, "stop thread=launcher-stop-thread"},
        StopCase{"ForegroundSigusr2CallsStopFast", "e2e.Service", {}, false, SIGUSR2, 0, "stopFast thread="},
        StopCase{"ForegroundStartThrows", "e2e.Service", {"start=throw"}, false, 0, 8, "start thread="},
        StopCase{"ForegroundStopThrows", "e2e.Service", {"stop=throw"}, false, SIGINT, 9, "stop thread="},
        StopCase{"ForegroundStartThrowsAfterStop", "e2e.Service", {"start=waitthrow"}, false, SIGINT, 8, "start-throw"},
        StopCase{"DaemonSimpleStop", "e2e.Service", {}, true, SIGUSR1, 100, "stop thread="},
        StopCase{"DaemonSigintIsSimpleStop", "e2e.Service", {}, true, SIGINT, 100, "stop thread="},
        StopCase{"DaemonFastStop", "e2e.Service", {}, true, SIGUSR2, 200, "stopFast thread="},
        StopCase{"DaemonFastStopStartThrows", "e2e.Service", {"start=waitthrow"}, true, SIGUSR2, 208, "start-throw"},
        StopCase{"DaemonSimpleStopStopThrows", "e2e.Service", {"stop=throw"}, true, SIGUSR1, 109, "stop thread="},
        StopCase{
            "DaemonFastStopStopFastThrows", "e2e.Service", {"stopFast=throw"}, true, SIGUSR2, 209, "stopFast thread="},
        StopCase{"DaemonStartReturnsByItself", "e2e.Service", {"start=sleep:1500"}, true, 0, 0, "start-end"},
        StopCase{"DaemonNoStopMethodWaitsForStart",
                 "e2e.NoStopService",
                 {"start=sleep:4000"},
                 true,
                 SIGUSR1,
                 100,
                 "start-end"},
        StopCase{"DaemonNoStopMethodsFastStopWaitsForStart",
                 "e2e.NoStopService",
                 {"start=sleep:4000"},
                 true,
                 SIGUSR2,
                 200,
                 "start-end"},
        StopCase{"ForegroundNoStopFastWaitsForStart",
                 "e2e.OnlyStopService",
                 {"start=sleep:4000"},
                 false,
                 SIGUSR2,
                 0,
                 "start-end"},
        StopCase{"TwoArgumentStart", "e2e.MapService", {}, true, SIGUSR1, 100, "map={daemon=true"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A SIGINT to a service without a stop method is only logged, and the launcher keeps waiting until
// start's 3000 ms sleep ends, then ends with 0.
TEST_F(LauncherE2e, StopEventWithoutStopMethodIsLoggedAndTheLauncherKeepsWaiting) {
    auto& p = start(startArgs("e2e.NoStopService", {"start=sleep:3000"}));
    waitForServiceStart();
    p.signal(SIGINT);
    // The text is matched exactly as the launcher writes it.
    ASSERT_TRUE(e2e::waitForFileContaining(logFile(), "Service stop method not fount.", 20s));
    // Checked as soon as the record appears, while start's sleep is expected to be still running.
    EXPECT_TRUE(p.running()) << "the launcher must keep waiting for start to end";
    EXPECT_EQ(p.wait(60s), 0);
    EXPECT_NE(e2e::readFile(traceFile()).find("start-end"), std::string::npos);
}

// One stop per run: a fast stop that comes while a slow stop method runs is
// not acted on. stopFast is never called, and the detached launcher ends
// with the simple stop's 100 once stop and start have returned.
TEST_F(LauncherE2e, LaterFastStopDuringASlowStopIsNotActedOn) {
    // The stop method sleeps 3000 ms, so a second stop request can arrive while it runs.
    auto& p = start(startArgs("e2e.Service", {"stop=sleep:3000"}, true));
    ASSERT_EQ(p.wait(30s), 0);
    pid_t pid = waitForServiceStart();
    ASSERT_GT(pid, 0);
    detached_.push_back(pid);
    ::kill(pid, SIGUSR1);
    // Waits until stop has begun, so that SIGUSR2 lands during it and not before.
    ASSERT_TRUE(e2e::waitForFileContaining(traceFile(), "stop thread=", 30s)) << e2e::readFile(logFile());
    ::kill(pid, SIGUSR2);
    // 100 is the simple stop's base; a fast stop acted on would have given 200.
    EXPECT_EQ(e2e::waitDetached(pid), 100) << e2e::readFile(logFile());
    std::string trace = e2e::readFile(traceFile());
    EXPECT_EQ(trace.find("stopFast"), std::string::npos) << trace;
    EXPECT_NE(trace.find("start-end"), std::string::npos) << trace;
}

// In the foreground the launcher is the process started, so the PID file names p itself.
TEST_F(LauncherE2e, StopCommandStopsAnotherLauncherGracefully) {
    auto& p = start(startArgs("e2e.Service", {}));
    pid_t pid = waitForServiceStart();
    ASSERT_EQ(pid, p.pid());
    // Without --fast the stop command asks for the simple stop; its report is on standard error.
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile()});
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.err.find("Launcher with PID=" + std::to_string(pid) + " stopped gracefully"), std::string::npos)
        << stop.err;
    EXPECT_EQ(p.wait(30s), 0);
    EXPECT_NE(e2e::readFile(traceFile()).find("stop thread=launcher-stop-thread"), std::string::npos);
}

TEST_F(LauncherE2e, StopCommandWithFastCallsStopFast) {
    auto& p = start(startArgs("e2e.Service", {}));
    pid_t pid = waitForServiceStart();
    // The target is given by --pid instead of by a PID file.
    auto stop = e2e::run({kLauncher, "stop", "--pid", std::to_string(pid), "--fast"});
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_EQ(p.wait(30s), 0);
    std::string trace = e2e::readFile(traceFile());
    EXPECT_NE(trace.find("stopFast thread="), std::string::npos) << trace;
}

TEST_F(LauncherE2e, StopCommandKillsAfterTimeoutAndRemovesThePidFile) {
    // The stop method sleeps 120000 ms, far beyond the stop command's --timeout of 1500 ms, so the
    // command kills the launcher.
    auto& p = start(startArgs("e2e.Service", {"stop=sleep:120000"}));
    pid_t pid = waitForServiceStart();
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile(), "--timeout", "1500"});
    // The stop command still ends with 0 after a forced stop; the report on standard error tells
    // the two cases apart.
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.err.find("Launcher with PID=" + std::to_string(pid) + " was forced to stop"), std::string::npos)
        << stop.err;
    // Killed with SIGKILL (9): 128 + 9 = 137.
    EXPECT_EQ(p.wait(30s), 128 + SIGKILL);
    // A killed launcher cannot remove its own PID file, so this checks that the stop command
    // removes it.
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

TEST_F(LauncherE2e, StopCommandForMissingProcessEndsWith11) {
    // PID 999999 is expected to name no process, so nothing is stopped and the command ends with
    // 11, which its log also records.
    auto stop = e2e::run({kLauncher, "stop", "--pid", "999999", "--clog", logFile()});
    EXPECT_EQ(stop.exitCode, 11) << stop.out << stop.err;
    EXPECT_NE(stop.err.find("Launcher with PID=999999 not found, nothing was stopped"), std::string::npos);
    EXPECT_NE(e2e::readFile(logFile()).find("message=Normal exit exitCode=11"), std::string::npos);
}

TEST_F(LauncherE2e, SystemExitInsideTheServiceEndsTheProcessAndRemovesThePidFile) {
    // start=exit makes the service exit with 3 from inside start; that becomes the process's code.
    auto& p = start(startArgs("e2e.Service", {"start=exit:3"}));
    EXPECT_EQ(p.wait(60s), 3) << e2e::readFile(logFile());
    EXPECT_NE(e2e::readFile(traceFile()).find("start-exit"), std::string::npos);
    EXPECT_FALSE(e2e::fileExists(pidFile())) << "a stale PID file would name a reusable PID";
    EXPECT_NE(e2e::readFile(logFile()).find("message=JVM exited"), std::string::npos);
}

// A class that is not there ends the run with 7, writes a message on standard error, and leaves no
// PID file.
TEST_F(LauncherE2e, MissingClassEndsWith7) {
    auto& p = start(startArgs("e2e.DoesNotExist", {}));
    EXPECT_EQ(p.wait(60s), 7) << e2e::readFile(errFile());
    EXPECT_FALSE(e2e::readFile(errFile()).empty());
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

// A class without a start method ends with 8, the same code as a start that throws.
TEST_F(LauncherE2e, ClassWithoutStartMethodEndsWith8) {
    auto& p = start(startArgs("e2e.NoStartService", {}));
    EXPECT_EQ(p.wait(60s), 8) << e2e::readFile(errFile());
}

// The class path becomes a mask in an empty lib directory, so nothing matches; the run ends with 2
// before any PID file is written.
TEST_F(LauncherE2e, ClassPathWildcardThatMatchesNothingEndsWith2) {
    std::string mask = dir_.path() + "/lib/*.jar";
    auto args = startArgs("e2e.Service", {});
    // The i + 1 bound keeps args[i + 1] inside the vector when "--jclasspath" is the last item.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--jclasspath")
            args[i + 1] = mask;
    }
    auto r = e2e::run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("Classpath was set but no files meet the mask. Search path: " + mask), std::string::npos)
        << r.err;
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

// A second start with the same PID file is refused with 3 while the first launcher lives; the
// first is then stopped with SIGINT and ends with 0.
TEST_F(LauncherE2e, SecondStartIsRefusedWhileTheFirstRuns) {
    auto& p = start(startArgs("e2e.Service", {}));
    waitForServiceStart();
    auto second = e2e::run(startArgs("e2e.Service", {}));
    EXPECT_EQ(second.exitCode, 3) << second.out << second.err;
    EXPECT_NE(second.err.find("PID file exists and the process with PID referenced there is running"),
              std::string::npos);
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(30s), 0);
}

TEST_F(LauncherE2e, StopSignalRacingTheEndOfStartNeverHangs) {
    // The start method ends on its own at about the moment the stop signal
    // arrives; whichever comes first, the run ends cleanly.
    for (int delay : {150, 200, 250, 300}) {
        // A TempDir per round keeps the trace of one round from matching in the next.
        TempDir round;
        std::string trace = round.file("trace");
        // No --pidfile or --clog here: the runs leave no PID file or log.
        std::vector<std::string> args{kLauncher,      "start",          "--javahome",    kJdk,
                                      "--jclasspath", kServiceJar,      "--jifaceclass", "e2e.Service",
                                      "--jifacearg",  "trace=" + trace, "--jifacearg",   "start=sleep:200"};
        Process p = Process::start(args, round.file("out"), round.file("err"));
        ASSERT_TRUE(e2e::waitForFileContaining(trace, "start thread=", 60s));
        // Start sleeps about 200 ms after its trace line, so 150 ms sends the signal before start
        // returns and 300 ms after it; both must end with 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        p.signal(SIGINT);
        EXPECT_EQ(p.wait(30s), 0) << "delay " << delay << ": " << e2e::readFile(round.file("err"));
    }
}

// A private Java root holding only a view of the Debian JDK 17, so a run
// does not depend on other runtimes installed on the machine.
std::string makeJavaRoot(const TempDir& dir) {
    // The Java home holds only a copy of the release file and a link to libjvm.so, the files the
    // inventory search reads here.
    std::string root = dir.file("jvms");
    std::string home = root + "/jdk17";
    int rc = std::system(("mkdir -p '" + home + "/lib/server' && cp '" + kJdk + "/release' '" + home +
                          "/release' && ln -s '" + kJdk + "/lib/server/libjvm.so' '" + home + "/lib/server/libjvm.so'")
                             .c_str());
    EXPECT_EQ(rc, 0);
    return root;
}

// Without --javahome and JAVA_HOME, and with INVENTORY_JAVA_ROOTS naming only the private root,
// the launcher can only find the JDK through the inventory library.
TEST_F(LauncherE2e, InventoryLibraryFindsJavaWithoutJavaHome) {
    std::string root = makeJavaRoot(dir_);
    auto args = startArgs("e2e.Service", {"start=return"});
    args.erase(args.begin() + 2, args.begin() + 4); // drop --javahome
    auto r = e2e::run(args, {{"INVENTORY_JAVA_ROOTS", root}, {"JAVA_HOME", e2e::kUnset}});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << e2e::readFile(logFile());
    EXPECT_NE(e2e::readFile(traceFile()).find("start-end"), std::string::npos);
}

// A Java root that cannot be read is tolerated when another root gives a usable Java, and reported
// only when the search finds none.
TEST_F(LauncherE2e, UnreadableJavaRootFailsTheSearchOnlyWhenNoJavaIsFound) {
    std::string root = makeJavaRoot(dir_);
    auto args = startArgs("e2e.Service", {"start=return"});
    args.erase(args.begin() + 2, args.begin() + 4); // drop --javahome
    // /etc/passwd is a plain file, so reading it as a directory fails with "Not a directory".
    const std::string unreadable = "Cannot read Java root directory '/etc/passwd': Not a directory";

    // A usable Java beside a root that is a plain file: the run goes on.
    for (const std::string& roots : {root + ":/etc/passwd", "/etc/passwd:" + root}) {
        // The unreadable root is tried both before and after the usable one.
        auto r = e2e::run(args, {{"INVENTORY_JAVA_ROOTS", roots}, {"JAVA_HOME", e2e::kUnset}});
        EXPECT_EQ(r.exitCode, 0) << roots << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("IDS_INVENTORY_CALL_ERROR"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(unreadable), std::string::npos) << r.out;
        EXPECT_NE(e2e::readFile(traceFile()).find("start-end"), std::string::npos);
        // Removed so that the next round's check sees only its own trace.
        std::remove(traceFile().c_str());
    }

    // Only the unreadable root: the search fails with its text.
    auto r = e2e::run(args, {{"INVENTORY_JAVA_ROOTS", "/etc/passwd"}, {"JAVA_HOME", e2e::kUnset}});
    // 4 is the code for a Java that cannot be found, as in
    // RelativePathsInLauncherYmlFollowTheStartDirectory; the message is on standard output.
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.out.find(unreadable), std::string::npos) << r.out;
    EXPECT_FALSE(e2e::fileExists(traceFile()));
}

// Secret values may come from launcher.yml, the command line in both --jvmopt forms, the JVM_OPTS
// environment variable and main-class arguments; each must be masked in the log.
TEST_F(LauncherE2e, SecretsInJvmOptionsNeverReachTheLogInTheClear) {
    // A private copy of the program, so that it reads its own launcher.yml.
    std::string bin = dir_.file("bin");
    ASSERT_EQ(
        std::system(("mkdir -p '" + bin + "' && cp '" + kLauncher + "' '" + kInventory + "' '" + bin + "/'").c_str()),
        0);
    // The key names differ in case (Secret, TOKEN, password, passwd), so the test expects masking
    // to match them whatever their case.
    e2e::writeFile(bin + "/launcher.yml", "launcher-parameters:\n"
                                          "  jvm-opts:\n"
                                          "  - -Ddb.Secret=fromYml\n"
                                          "  - -Dvisible.option=plainValue\n"
                                          "  main-class-args:\n"
                                          "  - -Dyml.arg.token=fromYmlArgument\n");
    auto args = startArgs("e2e.Service", {"start=return"});
    args[0] = bin + "/launcher";
    // Both the spaced "--jvmopt value" form and the glued "--jvmopt=value" form are covered.
    args.insert(args.end(), {"--jvmopt", "-Dkeystore.password=fromCli", "--jvmopt=-Dapi.TOKEN=fromGlued"});
    // Main-class arguments shaped like secret -D options are hidden too.
    args.insert(args.end(), {"--jifacearg", "-Dcli.arg.secret=fromCliArgument"});
    // JVM_OPTS holds options in the command-line form; -Xmx64m is there with them.
    auto r = e2e::run(args, {{"JVM_OPTS", "--jvmopt -Dmail.passwd=fromEnv --jvmopt -Xmx64m"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string log = e2e::readFile(logFile());
    // No secret value may appear anywhere in the log.
    for (const char* secret : {"fromYml", "fromCli", "fromGlued", "fromEnv", "fromYmlArgument", "fromCliArgument"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " appears in the log";
    }
    // The key stays readable and only its value becomes ***.
    EXPECT_NE(log.find("-Ddb.Secret=***"), std::string::npos);
    EXPECT_NE(log.find("-Dkeystore.password=***"), std::string::npos);
    EXPECT_NE(log.find("-Dmail.passwd=***"), std::string::npos);
    EXPECT_NE(log.find("-Dcli.arg.secret=***"), std::string::npos);
    EXPECT_NE(log.find("-Dyml.arg.token=***"), std::string::npos);
    EXPECT_NE(log.find("-Dvisible.option=plainValue"), std::string::npos) << "other options stay readable";
}

// The 1-based number of the one line of a launcher source file that holds
// the text; 0 when none or more than one does.
int sourceLineOf(const std::string& file, const std::string& text) {
    int found = 0;
    int number = 0;
    // The default path is replaced by any file of that name below kSourceDir; the last match wins.
    std::string path = kSourceDir + "/" + file;
    // The sources stand in one folder per subsystem below kSourceDir.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSourceDir)) {
        if (entry.path().filename() == file)
            path = entry.path().string();
    }
    for (const auto& line : e2e::lines(e2e::readFile(path))) {
        ++number;
        if (line.find(text) != std::string::npos) {
            // A second match makes the text ambiguous, so 0 is returned.
            if (found != 0)
                return 0;
            found = number;
        }
    }
    return found;
}

// The line= value of the first record written from file by func whose
// message begins with message; -1 when there is none.
int recordLine(const std::string& log, const std::string& file, const std::string& func, const std::string& message) {
    // A record looks like "...,file=Daemon.cpp,line=57,func=run,message=...". The line field is
    // found by its fixed prefix, and the function and message anywhere in the same record.
    const std::string fileField = ",file=" + file + ",line=";
    const std::string tail = ",func=" + func + ",message=" + message;
    for (const auto& record : e2e::lines(log)) {
        size_t at = record.find(fileField);
        if (at == std::string::npos || record.find(tail) == std::string::npos)
            continue;
        // atoi reads the digits after "line=" and stops at the next comma: the record above gives
        // 57.
        return std::atoi(record.c_str() + at + fileField.size());
    }
    return -1;
}

// Every checked record's line= value must equal the line of the source that holds its call, so the
// logging macros must pass the caller's line and not their own.
TEST_F(LauncherE2e, LogRecordsCarryTheLineOfTheirCall) {
    struct Case {
        const char* behaviour; // how the service's start method ends
        const char* file;
        const char* func;
        const char* message;    // the beginning of the record's message
        const char* sourceText; // the text of the source line of the call
    };
    const Case cases[] = {
        {"start=return", "Daemon.cpp", "run", "Start running service routine...",
         "L\"Start running service routine...\""},
        {"start=return", "Daemon.cpp", "run", "Wait for service.start() to finish.",
         "L\"Wait for service.start() to finish.\""},
        {"start=return", "Daemon.cpp", "serviceStartMethodCallback", "Java start method finished",
         "L\"Java start method finished\""},
        {"start=return", "IMethodVariant.cpp", "call", "JMethod called successfully",
         "finishCall(env, SINGLE_CLASS_NAME,"},
        {"start=return", "PidFileLock.cpp", "lock", "PID-file is locked", "L\"PID-file is locked\", path"},
        {"start=exit:3", "Daemon.cpp", "jvmStopCallback", "JVM exited", "L\"JVM exited\""},
        {"start=exit:3", "JavaVmManager.cpp", "JvmSystemExitHook", "", "runExitHook(\"IDS_JAVA_EXIT_ABNORMALLY\","},
    };
    // Each run's log is kept by behaviour and the file is removed before the next run, so
    // recordLine, which takes the first match, never reads the other run's records.
    std::map<std::string, std::string> logs;
    for (const char* behaviour : {"start=return", "start=exit:3"}) {
        auto& p = start(startArgs("e2e.Service", {behaviour}));
        // start=exit:3 makes the service exit with 3.
        EXPECT_EQ(p.wait(60s), std::string(behaviour) == "start=return" ? 0 : 3);
        logs[behaviour] = e2e::readFile(logFile());
        std::remove(logFile().c_str());
    }
    for (const Case& c : cases) {
        const int expected = sourceLineOf(c.file, c.sourceText);
        // ASSERT, so that a source change that leaves the text on no line, or on two, stops the
        // test instead of comparing with 0.
        ASSERT_GT(expected, 0) << c.sourceText << " must stand on exactly one line of " << c.file;
        EXPECT_EQ(recordLine(logs[c.behaviour], c.file, c.func, c.message), expected)
            << c.file << " " << c.func << " " << c.message << "\n"
            << logs[c.behaviour];
    }
}

TEST_F(LauncherE2e, LogRecordsFollowTheRecordFormat) {
    auto& p = start(startArgs("e2e.Service", {"start=return"}));
    ASSERT_EQ(p.wait(60s), 0);
    for (const auto& line : e2e::lines(e2e::readFile(logFile()))) {
        // time,SYSTEM,0,level=...,pid=...,tid=...,component=launcher,class=...
        ASSERT_GE(line.size(), 23u) << line;
        // The first 23 characters are the time; ",SYSTEM,0,level=" (16 characters) must follow at
        // once.
        EXPECT_EQ(line.substr(23, 16), ",SYSTEM,0,level=") << line;
        EXPECT_NE(line.find(",component=launcher,class="), std::string::npos) << line;
    }
}

} // namespace

namespace {

// SIGTERM and SIGHUP are no stop requests: they reach the JVM, which runs its
// shutdown hooks and ends the process with 128 + the signal number, without
// calling stop or stopFast; in daemon mode no base is added.
struct ShutdownCase {
    const char* name;
    int signal;
    bool daemon;
    // 128 + the signal number in both modes, e.g. SIGTERM (15) gives 143.
    int expectedCode;
};

// Lets gtest print a case by its name.
void PrintTo(const ShutdownCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherJvmShutdownSignals : public LauncherE2e, public ::testing::WithParamInterface<ShutdownCase> {};

// With hook=on the service registers a shutdown hook; the signal is sent only after
// "hook-registered", or it could come before the hook exists.
TEST_P(LauncherJvmShutdownSignals, EndTheJvmWithoutCallingStop) {
    const ShutdownCase& c = GetParam();
    auto& p = start(startArgs("e2e.Service", {"hook=on"}, c.daemon));
    int code;
    if (c.daemon) {
        ASSERT_EQ(p.wait(30s), 0);
        pid_t pid = waitForServiceStart();
        ASSERT_GT(pid, 0);
        detached_.push_back(pid);
        ASSERT_TRUE(e2e::waitForFileContaining(traceFile(), "hook-registered", 30s));
        ::kill(pid, c.signal);
        // The detached launcher's code also has no daemon base added.
        code = e2e::waitDetached(pid);
    } else {
        waitForServiceStart();
        ASSERT_TRUE(e2e::waitForFileContaining(traceFile(), "hook-registered", 30s));
        p.signal(c.signal);
        code = p.wait(60s);
    }
    EXPECT_EQ(code, c.expectedCode) << e2e::readFile(logFile());
    std::string trace = e2e::readFile(traceFile());
    EXPECT_NE(trace.find("shutdown-hook"), std::string::npos) << trace;
    // "stop" also matches "stopFast", so neither method may appear in the trace.
    EXPECT_EQ(trace.find("stop"), std::string::npos) << "neither stop nor stopFast may be called: " << trace;
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

// SIGTERM and SIGHUP in the foreground, and SIGTERM in daemon mode.
INSTANTIATE_TEST_SUITE_P(Table, LauncherJvmShutdownSignals,
                         ::testing::Values(ShutdownCase{"ForegroundSigterm", SIGTERM, false, 128 + SIGTERM},
                                           ShutdownCase{"ForegroundSighup", SIGHUP, false, 128 + SIGHUP},
                                           ShutdownCase{"DaemonSigterm", SIGTERM, true, 128 + SIGTERM}),
                         [](const ::testing::TestParamInfo<ShutdownCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(LauncherE2e, StartThatReturnsWhileItsThreadsRunLeavesTheLauncherWaitingForTheJvm) {
    // start returns at once and leaves a thread of its own running: the
    // launcher destroys the JVM, which waits for that thread; stop is never
    // called, so a stop request cannot end the run, only a kill can.
    auto& p = start(startArgs("e2e.Service", {"start=serve"}));
    pid_t pid = waitForServiceStart();
    ASSERT_EQ(pid, p.pid());
    // "Destroying JVM." shows that start has returned and the launcher is waiting in the JVM's
    // destruction for the service's own thread.
    ASSERT_TRUE(e2e::waitForFileContaining(logFile(), "message=Destroying JVM.", 30s)) << e2e::readFile(logFile());
    // SIGUSR1 asks for a stop, but stop is never called at this stage, so it cannot end the run.
    p.signal(SIGUSR1);
    // The stop command gives up after 2000 ms and kills the launcher.
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile(), "--timeout", "2000"});
    EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
    EXPECT_NE(stop.err.find("Launcher with PID=" + std::to_string(pid) + " was forced to stop"), std::string::npos)
        << stop.err;
    // 128 + SIGKILL (9) = 137.
    EXPECT_EQ(p.wait(30s), 128 + SIGKILL);
    std::string trace = e2e::readFile(traceFile());
    EXPECT_NE(trace.find("start-end"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("stop"), std::string::npos) << trace;
}

// Without --cstd the detached launcher keeps writing to the caller's standard streams; with --cstd
// it writes to the file and lets the caller's pipe go.
TEST_F(LauncherE2e, DaemonKeepsTheCallersStandardStreamsUnlessRedirected) {
    for (bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "with --cstd" : "without redirection");
        TempDir round;
        std::string trace = round.file("trace");
        std::string pid = round.file("pid");
        std::string std = round.file("std.txt");
        // No --clog here; "say=service output" makes the service print that text.
        std::vector<std::string> args{kLauncher,        "start",       "--javahome",        kJdk,
                                      "--jclasspath",   kServiceJar,   "--jifaceclass",     "e2e.Service",
                                      "--pidfile",      pid,           "--daemon",          "--jifacearg",
                                      "trace=" + trace, "--jifacearg", "say=service output"};
        if (redirected)
            args.insert(args.end(), {"--cstd", std});
        int fds[2];
        // O_CLOEXEC closes the original pipe ends at the exec, while the dup2 copies on 1 and 2
        // have no close-on-exec flag and stay open, so the pipe's only writers are the launcher's
        // standard output and error.
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            std::vector<char*> argp;
            for (auto& a : args)
                argp.push_back(a.data());
            argp.push_back(nullptr);
            execv(argp[0], argp.data());
            // _exit ends a child whose exec failed without running the test process's exit
            // handlers.
            _exit(127);
        }
        ::close(fds[1]);
        int status = 0;
        // Only the invoking process is waited for; the detached launcher carries on.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the invoking process ends with 0";
        ASSERT_TRUE(e2e::waitForFileContaining(trace, "start thread=", 60s));
        // The PID file is written before the JVM is created, so once start has traced it holds the
        // detached PID.
        pid_t detached = static_cast<pid_t>(std::stol(e2e::readFile(pid)));
        detached_.push_back(detached);
        // Non-blocking, so drain returns when the pipe is empty instead of blocking while a writer
        // still holds it.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // What the pipe holds now; 0 from read means every writer has closed it.
        std::string received;
        bool closed = false;
        auto drain = [&] {
            char buffer[4096];
            for (;;) {
                // EOF (0) comes only once every write end is closed, the test's own one included,
                // which is why it was closed above; -1 with the pipe empty leaves closed false.
                ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n > 0) {
                    received.append(buffer, static_cast<size_t>(n));
                } else {
                    closed = (n == 0);
                    return;
                }
            }
        };
        // With --cstd the pipe must already be at EOF: the invoking process has ended and the
        // detached launcher holds none of its ends.
        if (redirected) {
            drain();
            EXPECT_TRUE(closed) << "the detached launcher must not hold the caller's pipe";
            EXPECT_EQ(received, "");
            EXPECT_TRUE(e2e::waitForFileContaining(std, "service output", 30s));
        } else {
            // Polled, because the service may print its text some time after start has traced.
            EXPECT_TRUE(e2e::waitUntil(
                [&] {
                    drain();
                    return received.find("service output") != std::string::npos;
                },
                30s))
                << received;
            EXPECT_FALSE(closed) << "the detached launcher keeps the caller's pipe open while it runs";
        }
        ::kill(detached, SIGUSR1);
        // SIGUSR1 is a simple stop: 100 in daemon mode.
        EXPECT_EQ(e2e::waitDetached(detached), 100);
        if (!redirected) {
            // Once the detached launcher has ended, no writer remains and the pipe reaches EOF.
            EXPECT_TRUE(e2e::waitUntil(
                [&] {
                    drain();
                    return closed;
                },
                30s))
                << "the pipe closes when the service ends";
        }
        ::close(fds[0]);
    }
}

TEST_F(LauncherE2e, DaemonStartFailureIsSeenOnlyByTheDetachedProcess) {
    // The invoking command ends with 0 before the service starts; the class
    // is then missing, which only the detached launcher's own exit code (to
    // its new parent, here this subreaper) and its message on the kept
    // standard error tell.
    auto& p = start(startArgs("e2e.DoesNotExist", {}, true));
    // The invoking process ends with 0, before the missing class is found.
    ASSERT_EQ(p.wait(30s), 0);
    int code = -1;
    // waitpid(-1) takes the first child of this process to end, here the detached launcher;
    // earlier tests' children were collected in their TearDown. A launcher killed by a signal
    // leaves code at -1.
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            int status = 0;
            pid_t r = waitpid(-1, &status, WNOHANG);
            if (r > 0 && WIFEXITED(status))
                code = WEXITSTATUS(status);
            return r > 0;
        },
        60s));
    // 7, the same code a foreground run gives for a missing class.
    EXPECT_EQ(code, 7) << e2e::readFile(errFile());
    EXPECT_FALSE(e2e::readFile(errFile()).empty());
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

TEST_F(LauncherE2e, RelativePathsInLauncherYmlFollowTheStartDirectory) {
    // A view of the JDK named "jre" and the service jar in "lib", both in
    // the program's directory and in one start directory.
    auto populate = [&](const std::string& where) {
        // Each place gets a "jre" made of a release copy and a libjvm.so link, and "lib" holding
        // the service jar.
        ASSERT_EQ(std::system(("mkdir -p '" + where + "/jre/lib/server' '" + where + "/lib' && cp '" + kJdk +
                               "/release' '" + where + "/jre/release' && ln -s '" + kJdk + "/lib/server/libjvm.so' '" +
                               where + "/jre/lib/server/libjvm.so' && cp '" + kServiceJar + "' '" + where + "/lib/'")
                                  .c_str()),
                  0);
    };
    // Every path here is relative, so what is found depends on how the launcher resolves it.
    const std::string relative = "launcher-parameters:\n"
                                 "  java-home: jre\n"
                                 "  class-path: lib/*.jar\n"
                                 "  main-class: e2e.Service\n"
                                 "  pid-file: service.pid\n"
                                 "  log-file: launcher.log\n";
    std::string program = privateProgram(relative);
    std::string bin = dir_.file("bin");
    populate(bin);
    std::string started = dir_.file("started");
    populate(started);
    std::string elsewhere = dir_.file("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);

    // From another directory, the program's own jre and lib are not found.
    auto r = e2e::run({program, "start"}, {{"JAVA_HOME", e2e::kUnset}}, elsewhere);
    // From the empty directory, "jre" does not resolve to a JDK: the run ends with 4 and reports
    // on standard output that it cannot find the JVM library.
    EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("Cannot find JVM library"), std::string::npos) << r.out;

    struct Case {
        const char* what;
        std::string yml; // empty: keep the relative one
        std::string startDir;
        std::string pidAndLogDir; // where the PID file (and a named log) appear
        bool logged;
    };
    // In order: relative paths against the populated start directory; ${launcher.dir} naming the
    // program's directory; and a work-dir in which the class-path mask resolves while the PID file
    // still follows the start directory. The last case names no log file, so no log is checked
    // there.
    const std::vector<Case> cases{
        {"relative paths from the populated start directory", "", started, started, true},
        {"${launcher.dir} from anywhere",
         "launcher-parameters:\n"
         "  java-home: ${launcher.dir}/jre\n"
         "  class-path: ${launcher.dir}/lib/*.jar\n"
         "  main-class: e2e.Service\n"
         "  pid-file: ${launcher.dir}/service.pid\n"
         "  log-file: ${launcher.dir}/launcher.log\n",
         elsewhere, bin, true},
        // Class-path masks resolve in the work-dir; the PID file still
        // follows the start directory.
        {"work-dir",
         "launcher-parameters:\n"
         "  work-dir: ${launcher.dir}\n"
         "  java-home: " +
             kJdk +
             "\n"
             "  class-path: lib/*.jar\n"
             "  main-class: e2e.Service\n"
             "  pid-file: service.pid\n",
         elsewhere, elsewhere, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases rely on their order: the first keeps the relative file from privateProgram,
        // the others overwrite it.
        if (!c.yml.empty())
            e2e::writeFile(bin + "/launcher.yml", c.yml);
        // A numbered trace per round, so a wait never matches an earlier round's line.
        std::string trace = dir_.file("trace" + std::to_string(++round) + ".txt");
        processes_.push_back(Process::start({program, "start", "--jifacearg", "trace=" + trace}, outFile(), errFile(),
                                            {{"JAVA_HOME", e2e::kUnset}}, c.startDir));
        Process& p = processes_.back();
        ASSERT_TRUE(e2e::waitForFileContaining(trace, "start thread=", 60s)) << e2e::readFile(errFile());
        // The PID file holds the PID of the foreground process started.
        EXPECT_EQ(e2e::readFile(c.pidAndLogDir + "/service.pid"), std::to_string(p.pid()));
        if (c.logged) {
            EXPECT_TRUE(e2e::fileExists(c.pidAndLogDir + "/launcher.log"));
        }
        p.signal(SIGINT);
        EXPECT_EQ(p.wait(30s), 0);
        EXPECT_FALSE(e2e::fileExists(c.pidAndLogDir + "/service.pid"));
    }
}

// The first jvm-opts list, at the key's indentation, sets e2e.heap=read; the second one's deeper
// items are ignored with a warning, so the service reports read.
TEST_F(LauncherE2e, ListItemsIndentedDeeperThanTheirKeyAreNamedAndTheServiceStillRuns) {
    // The items at the key's indentation are read; the later, deeper ones
    // would win if they were.
    std::string program = privateProgram("launcher-parameters:\n"
                                         "  class-path: " +
                                         kServiceJar +
                                         "\n"
                                         "  main-class: e2e.Service\n"
                                         "  jvm-opts:\n"
                                         "  - -De2e.heap=read\n"
                                         "  main-class-args:\n"
                                         "  - trace=" +
                                         traceFile() +
                                         "\n"
                                         "  - property=e2e.heap\n"
                                         "  jvm-opts:\n"
                                         "    - -De2e.heap=lost\n");
    // The absolute path of the configuration, as the warning names it.
    const std::string yml = dir_.file("bin/launcher.yml");
    // The class path, the main class and the trace argument come from launcher.yml; the command
    // line adds only the Java home, the PID file and the log.
    auto& p = start({program, "start", "--javahome", kJdk, "--pidfile", pidFile(), "--clog", logFile()});
    ASSERT_TRUE(e2e::waitForFileContaining(traceFile(), "property e2e.heap=read", 60s)) << e2e::readFile(errFile());
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(30s), 0);
    const std::string warning = "Warning reading file '" + yml +
                                "'. The items of 'jvm-opts' are indented deeper than the key and are ignored; write "
                                "them at the key's indentation.";
    // Standard error holds the warning line and nothing else.
    EXPECT_EQ(e2e::readFile(errFile()), warning + "\n");
    const std::string log = e2e::readFile(logFile());
    EXPECT_NE(log.find("level=WARN,"), std::string::npos) << log;
    // The log record carries the same text at WARN level, with the file name added.
    EXPECT_NE(log.find(",message=" + warning + " fileName=" + yml), std::string::npos) << log;
}

// One program directory serves two instances at once; ${instance.root} follows each --instance, so
// every instance has its own PID file, log and trace.
TEST_F(LauncherE2e, InstancesShareOneInstallation) {
    std::string program = privateProgram("launcher-parameters:\n"
                                         "  class-path: " +
                                         kServiceJar +
                                         "\n"
                                         "  main-class: e2e.Service\n"
                                         "  pid-file: ${instance.root}/service.pid\n"
                                         "  log-file: ${instance.root}/launcher.log\n"
                                         "  main-class-args:\n"
                                         "  - trace=${instance.root}/trace.txt\n"
                                         "  - property=instance.root\n");
    std::vector<std::string> roots{dir_.file("one"), dir_.file("two")};
    // Pointers into processes_ stay valid as it grows, because it is a list.
    std::vector<Process*> running;
    for (const auto& root : roots) {
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        running.push_back(&start({program, "start", "--javahome", kJdk, "--instance", root}));
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        // The service reports the instance.root property, showing that each JVM got its own root.
        ASSERT_TRUE(e2e::waitForFileContaining(roots[i] + "/trace.txt", "property instance.root=" + roots[i], 60s))
            << e2e::readFile(errFile());
        EXPECT_EQ(e2e::readFile(roots[i] + "/service.pid"), std::to_string(running[i]->pid()));
        EXPECT_TRUE(e2e::fileExists(roots[i] + "/launcher.log"));
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        // Each instance is stopped through its own PID file and ends with 0.
        auto stop = e2e::run({program, "stop", "--pidfile", roots[i] + "/service.pid"});
        EXPECT_EQ(stop.exitCode, 0) << stop.err;
        EXPECT_EQ(running[i]->wait(30s), 0);
    }
}

// With umask 027 the launcher's files get 0666 & ~027 = 0640 and its directories 0777 & ~027 =
// 0750, the intermediate logs and logs/service directories included.
TEST_F(LauncherE2e, FilesAndDirectoriesTheLauncherCreatesFollowTheUmask) {
    std::string log = dir_.file("logs/service/launcher.log");
    auto args = startArgs("e2e.Service", {});
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--clog")
            args[i + 1] = log;
    }
    // The umask is set only around the start, so the launcher inherits it while the test's own
    // files keep the previous one.
    mode_t previous = ::umask(027);
    auto& p = start(args);
    ::umask(previous);
    // Waits until the PID file and log exist before their modes are read.
    waitForServiceStart();
    struct stat st {};
    ASSERT_EQ(::stat(pidFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "PID file";
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "log file";
    for (const auto& created : {dir_.file("logs"), dir_.file("logs/service")}) {
        ASSERT_EQ(::stat(created.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u) << created;
    }
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(30s), 0);
}

TEST_F(LauncherE2e, SecretsFromTheServiceIniFileStayOffTheCommandLine) {
    // The service ini directory lives under /etc; this process gets a
    // private mount namespace with a scratch directory over /etc/default.
    std::string etcDefault = dir_.file("etc-default");
    ASSERT_EQ(std::system(("mkdir -p '" + etcDefault + "/Tessaly/ZVK'").c_str()), 0);
    // From here on this test process, and every program it starts, sees the scratch directory as
    // /etc/default.
    ASSERT_EQ("", e2e::bindOverEtcDefault(etcDefault));
    const std::string ini = "/etc/default/Tessaly/ZVK/e2e-secret-service";
    // The ini file gives the service a secret JVM option; mode 0600 keeps it readable by its owner
    // only.
    e2e::writeFile(ini, "JAVA_OPT=-Dservice.db.password=ini-secret-value\n");
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);

    // property=service.db.password makes the service trace that property's value.
    auto args = startArgs("e2e.Service", {"property=service.db.password"});
    args.insert(args.end(),
                {"--servicename", "e2e-secret-service", "--jvmopt", "-Dvisible.option=on-the-command-line"});
    auto& p = start(args);
    waitForServiceStart();
    // /proc/<pid>/cmdline holds the arguments separated by NUL bytes; find searches across them.
    std::string cmdline = e2e::readFile("/proc/" + std::to_string(p.pid()) + "/cmdline");
    EXPECT_EQ(cmdline.find("ini-secret-value"), std::string::npos) << cmdline;
    EXPECT_NE(cmdline.find("-Dvisible.option=on-the-command-line"), std::string::npos) << cmdline;
    EXPECT_TRUE(e2e::waitForFileContaining(traceFile(), "property service.db.password=ini-secret-value", 30s))
        << "the service gets the option from the ini file";
    // The secret stays out of the log as well.
    EXPECT_EQ(e2e::readFile(logFile()).find("ini-secret-value"), std::string::npos);
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(30s), 0);
}

} // namespace

namespace {

// Children of a process in the zombie state, by their command names.
std::vector<std::string> zombieChildren(pid_t parent) {
    std::vector<std::string> names;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return names;
    // Only numeric entries of /proc are processes.
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::string stat = e2e::readFile(std::string("/proc/") + entry->d_name + "/stat");
        // pid (comm) state ppid ...
        size_t open = stat.find('(');
        // rfind, because the command name may itself contain ')'. In "1234 (sleep) Z 77 ...", the
        // state is at close + 2 and the parent PID begins at close + 4.
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        char state = stat[close + 2];
        long ppid = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (state == 'Z' && ppid == parent)
            names.push_back(stat.substr(open + 1, close - open - 1));
    }
    ::closedir(proc);
    return names;
}

// The one child of a process (the launcher that unshare --fork started).
pid_t onlyChild(pid_t parent) {
    // The children file lists child PIDs separated by spaces; stol reads the first.
    std::string children =
        e2e::readFile("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// The launcher as the first process of its own PID namespace, as the main
// process of a container is: its stop comes as SIGUSR1 from outside (an
// image's stop signal) or from "launcher stop" run inside the namespace (a
// pre-stop hook); orphans that end are left to it and it does not reap them.
class LauncherAsNamespaceInit : public LauncherE2e, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherAsNamespaceInit, StopsGracefullyAndLeavesOrphansUnreaped) {
    const bool stopCommand = GetParam();
    auto args = startArgs("e2e.Service", {"orphan=on"});
    // unshare runs the launcher command as a forked child, so the launcher becomes PID 1 of the
    // new PID namespace, and --mount-proc gives it a /proc that matches that namespace.
    args.insert(args.begin(), {"unshare", "--pid", "--fork", "--mount-proc"});
    // unshare is run by its absolute path.
    args[0] = "/usr/bin/unshare";
    auto& p = start(args);
    // orphan=on makes the service leave an orphan sleep process; "orphan-left" tells that this has
    // happened.
    ASSERT_TRUE(e2e::waitForFileContaining(traceFile(), "orphan-left", 60s)) << e2e::readFile(errFile());
    EXPECT_EQ(e2e::readFile(pidFile()), "1") << "the PID file holds the PID inside the namespace";
    // p is unshare; its only child is the launcher, seen here by its PID outside the namespace.
    pid_t launcher = onlyChild(p.pid());
    ASSERT_GT(launcher, 0);
    // Checks that the child found really is the launcher.
    EXPECT_NE(e2e::readFile("/proc/" + std::to_string(launcher) + "/cmdline").find(kLauncher), std::string::npos);
    // The ended orphan is reparented to the namespace's first process, the launcher, and stays a
    // zombie of it.
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            auto zombies = zombieChildren(launcher);
            return std::find(zombies.begin(), zombies.end(), "sleep") != zombies.end();
        },
        30s))
        << "the ended orphan stays a zombie of the launcher";

    if (stopCommand) {
        // Entering the launcher's PID and mount namespaces lets the stop command read the PID
        // file, which holds 1, and signal the launcher as PID 1.
        auto stop = e2e::run({"/usr/bin/nsenter", "--target", std::to_string(launcher), "--pid", "--mount", kLauncher,
                              "stop", "--pidfile", pidFile(), "--timeout", "30000"});
        // The stop command runs inside the namespace, so the kernel ends it
        // as soon as the launcher, the namespace's first process, has ended.
        EXPECT_EQ(stop.exitCode, 128 + SIGKILL) << stop.out << stop.err;
    } else {
        ::kill(launcher, SIGUSR1);
    }
    // unshare reports the launcher's status: 0 after a graceful stop.
    EXPECT_EQ(p.wait(60s), 0) << e2e::readFile(errFile());
    EXPECT_NE(e2e::readFile(traceFile()).find("stop thread=launcher-stop-thread"), std::string::npos);
    EXPECT_FALSE(e2e::fileExists(pidFile()));
}

// false stops with SIGUSR1 sent from outside; true stops with the stop command run inside the
// namespace.
INSTANTIATE_TEST_SUITE_P(Stop, LauncherAsNamespaceInit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByStopCommandInside" : "BySigusr1FromOutside");
                         });

} // namespace
