// The launcher program in stop mode (and its start check) against stand-in
// targets: console output, exit codes and PID files as a user sees them.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StopTestSupport.h"

using namespace stoptest;

namespace {

class StopModeE2eTest : public ::testing::Test {
protected:
    // Runs the launcher with args; returns its exit code, output in output.
    int launcher(const std::vector<std::string>& args, std::string& output) {
        const int code = runToEnd(LAUNCHER_PROGRAM, args, output);
        EXPECT_TRUE(code >= 0 && code < 128) << output;
        return code;
    }

    // A start whose Java service class is missing: it ends with 7 once the
    // PID file has been taken.
    std::vector<std::string> startArgs(const std::string& pidFile) {
        return {"start",        "--pidfile", pidFile,         "--javahome",   LAUNCHER_JDK,
                "--jclasspath", dir.path(),  "--jifaceclass", "none.Service", "--quiet"};
    }

    static bool stillRuns(pid_t pid) {
        const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
        return !status.empty() && status.find("State:\tZ") == std::string::npos;
    }

    static std::string withPid(std::string format, pid_t pid) {
        format.replace(format.find("%d"), 2, std::to_string(pid));
        return format;
    }

    TempDir dir;
    // Launchers started by the test run in its own directory, one of root's,
    // never in the one the test command was started in (an ordinary user's
    // clone, where a root launcher refuses to run a service).
    testsupport::ScopedCurrentDirectory inDir{dir.path()};
};

} // namespace

TEST_F(StopModeE2eTest, NothingToStop) {
    const pid_t pid = unusedPid();
    std::string output;
    EXPECT_EQ(11, launcher({"stop", "--pid", std::to_string(pid)}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d not found, nothing was stopped\n", pid), output);
}

TEST_F(StopModeE2eTest, GracefulStopThroughPidFile) {
    const std::string pidFile = dir.file("app.pid");
    Child target(targetProgram(), {"--write-pid", pidFile, "--lock", "--pidfile", pidFile}, true);
    std::string output;
    EXPECT_EQ(0, launcher({"stop", "--pidfile", pidFile}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d stopped gracefully\n", target.pid()), output);
    const int status = target.reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR1);
}

TEST_F(StopModeE2eTest, ForcedStopRemovesTheInstancesPidFile) {
    const std::string pidFile = dir.file("app.pid");
    Child target(targetProgram(), {"--ignore", "--write-pid", pidFile, "--pidfile", pidFile}, true);
    std::string output;
    EXPECT_EQ(0, launcher({"stop", "--pid", std::to_string(target.pid()), "--timeout", "200", "--fast"}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d was forced to stop and its PID-file was removed\n", target.pid()), output);
    EXPECT_FALSE(pathExists(pidFile));
}

TEST_F(StopModeE2eTest, NotPermittedAsAnotherUser) {
    // A copy another user may run.
    const std::string program = dir.file("launcher");
    writeFile(program, readFile(LAUNCHER_PROGRAM));
    ASSERT_EQ(0, chmod(program.c_str(), 0755));
    Child target(targetProgram(), {"--ignore"}, true);
    std::string output;
    const int code = runToEnd("/usr/bin/setpriv",
                              {"--reuid=65534", "--regid=65534", "--clear-groups", program, "stop", "--pid",
                               std::to_string(target.pid()), "--timeout", "100"},
                              output);
    EXPECT_EQ(12, code) << output;
    EXPECT_EQ(withPid("Launcher is not permitted to stop process with PID=%d\n", target.pid()), output);
}

TEST_F(StopModeE2eTest, StartIsRefusedWhileALauncherHoldsThePidFile) {
    const std::string pidFile = dir.file("app.pid");
    Child target(targetProgram(), {"--write-pid", pidFile, "--lock"}, true);
    std::string output;
    EXPECT_EQ(3, launcher(startArgs(pidFile), output));
    EXPECT_NE(std::string::npos, output.find("PID file exists and the process with PID referenced there is running"))
        << output;
    EXPECT_EQ(std::to_string(target.pid()), readFile(pidFile));
}

// A PID file left behind (after kill -9 or a crash) whose id now belongs to an
// unrelated process: nobody holds its lock, so it names no launcher.
TEST_F(StopModeE2eTest, StalePidFileNamingAnUnrelatedProcess) {
    const std::string pidFile = dir.file("app.pid");
    Child unrelated(targetProgram(), {"--write-pid", pidFile}, true);
    std::string output;
    EXPECT_EQ(11, launcher({"stop", "--pidfile", pidFile, "--timeout", "0"}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d not found, nothing was stopped\n", unrelated.pid()), output);
    EXPECT_TRUE(stillRuns(unrelated.pid())) << "the unrelated process was signalled";

    // A start is not blocked by it (it goes on to the Java service, which is
    // missing here) and replaces it.
    output.clear();
    EXPECT_EQ(7, launcher(startArgs(pidFile), output)) << output;
    EXPECT_FALSE(pathExists(pidFile)) << "the launcher removes its PID file at its end";
    EXPECT_TRUE(stillRuns(unrelated.pid()));
}

// Any user who can read the PID file can take a read lock on it; that is not
// a running launcher.
TEST_F(StopModeE2eTest, ReadLockOfAnotherUserDoesNotBlockAStart) {
    const std::string pidFile = dir.file("app.pid");
    writeFile(pidFile, "1");
    ASSERT_EQ(0, chmod(pidFile.c_str(), 0644));
    Child reader("/usr/bin/setpriv",
                 {"--reuid=65534", "--regid=65534", "--clear-groups", targetProgram(), "--read-lock", pidFile}, true);
    std::string output;
    EXPECT_EQ(7, launcher(startArgs(pidFile), output)) << output;
    EXPECT_FALSE(pathExists(pidFile));
    EXPECT_FALSE(pathExists(pidFile + ".new"));
}

// As root, a PID file that belongs to another user may name only a process
// of that user.
TEST_F(StopModeE2eTest, ForeignPidFileNamingARootProcessIsRefused) {
    const std::string pidFile = dir.file("app.pid");
    Child rootProcess(targetProgram(), {"--write-pid", pidFile, "--lock"}, true);
    ASSERT_EQ(0, chown(pidFile.c_str(), 65534, 65534));
    std::string output;
    EXPECT_EQ(12, launcher({"stop", "--pidfile", pidFile, "--timeout", "0"}, output));
    EXPECT_EQ(withPid("Launcher is not permitted to stop process with PID=%d\n", rootProcess.pid()), output);
    EXPECT_TRUE(stillRuns(rootProcess.pid()));

    // The same file naming a process of that user is stopped.
    const std::string userFile = dir.file("user.pid");
    writeFile(userFile, "");
    ASSERT_EQ(0, chown(userFile.c_str(), 65534, 65534));
    ASSERT_EQ(0, chown(dir.path().c_str(), 65534, 65534));
    Child userProcess(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", targetProgram(), "--write-pid", userFile, "--lock"}, true);
    output.clear();
    EXPECT_EQ(0, launcher({"stop", "--pidfile", userFile}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d stopped gracefully\n", userProcess.pid()), output);
}

// Special files and other users' links at the PID-file path never hang the
// program and are never written through.
TEST_F(StopModeE2eTest, SpecialFilesAndOtherUsersLinksAtThePidFilePath) {
    const std::string fifo = dir.file("fifo.pid");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    std::string output;
    EXPECT_EQ(20, launcher({"stop", "--pidfile", fifo}, output));
    EXPECT_EQ("Cannot read file '" + fifo + "'. Error: Not a regular file\n", output);

    // The start check replaces a FIFO like an unreadable PID file.
    output.clear();
    EXPECT_EQ(7, launcher(startArgs(fifo), output)) << output;
    EXPECT_FALSE(pathExists(fifo));

    const std::string target = dir.file("target");
    const std::string link = dir.file("link.pid");
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, lchown(link.c_str(), 65534, 65534));
    output.clear();
    EXPECT_EQ(3, launcher(startArgs(link), output));
    EXPECT_EQ("Cannot write file '" + link + "'. Error: Symbolic link of another user, not followed\n", output);
    EXPECT_FALSE(pathExists(target)) << "created through another user's link";
    // The stop command does not read through it either (a dangling link is a
    // missing file).
    writeFile(target, std::to_string(getpid()));
    output.clear();
    EXPECT_EQ(20, launcher({"stop", "--pidfile", link}, output));
    EXPECT_EQ("Cannot read file '" + link + "'. Error: Symbolic link of another user, not followed\n", output);
}

// The stop command's log shows the other launcher's command line with its
// secrets masked, as that launcher's own records do.
TEST_F(StopModeE2eTest, OtherLaunchersCommandLineIsLoggedMasked) {
    Child target(targetProgram(),
                 {"--jvmopt", "-Dapp.password=hunter2", "--jvmopt=-Dapi.token=t0ken", "-Dvisible=plain"}, true);
    const std::string log = dir.file("stop.log");
    std::string output;
    EXPECT_EQ(0, launcher({"stop", "--pid", std::to_string(target.pid()), "--clog", log}, output)) << output;
    const std::string records = readFile(log);
    EXPECT_NE(std::string::npos, records.find("message=Obtained command line")) << records;
    EXPECT_EQ(std::string::npos, records.find("hunter2")) << records;
    EXPECT_EQ(std::string::npos, records.find("t0ken")) << records;
    EXPECT_NE(std::string::npos,
              records.find("\"-Dapp.password=***\",\"--jvmopt=-Dapi.token=***\",\"-Dvisible=plain\""))
        << records;
}
