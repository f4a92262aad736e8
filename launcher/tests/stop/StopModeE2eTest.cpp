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
        const int status = runToEnd(LAUNCHER_PROGRAM, args, output);
        EXPECT_TRUE(WIFEXITED(status)) << output;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string withPid(std::string format, pid_t pid) {
        format.replace(format.find("%d"), 2, std::to_string(pid));
        return format;
    }

    TempDir dir;
};

}  // namespace

TEST_F(StopModeE2eTest, NothingToStop) {
    const pid_t pid = unusedPid();
    std::string output;
    EXPECT_EQ(11, launcher({"stop", "--pid", std::to_string(pid)}, output));
    EXPECT_EQ(withPid("Launcher with PID=%d not found, nothing was stopped\n", pid), output);
}

TEST_F(StopModeE2eTest, GracefulStopThroughPidFile) {
    const std::string pidFile = dir.file("app.pid");
    Child target(targetProgram(), {"--write-pid", pidFile, "--pidfile", pidFile}, true);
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
    writeBytes(program, readBytes(LAUNCHER_PROGRAM));
    ASSERT_EQ(0, chmod(program.c_str(), 0755));
    Child target(targetProgram(), {"--ignore"}, true);
    std::string output;
    const int status = runToEnd("/usr/bin/setpriv",
                                {"--reuid=65534", "--regid=65534", "--clear-groups", program, "stop", "--pid",
                                 std::to_string(target.pid()), "--timeout", "100"},
                                output);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(12, WEXITSTATUS(status)) << output;
    EXPECT_EQ(withPid("Launcher is not permitted to stop process with PID=%d\n", target.pid()), output);
}

TEST_F(StopModeE2eTest, StartIsRefusedWhileThePidFileNamesARunningProcess) {
    const std::string pidFile = dir.file("app.pid");
    Child target(targetProgram(), {"--write-pid", pidFile}, true);
    std::string output;
    EXPECT_EQ(3, launcher({"start", "--pidfile", pidFile, "--javahome", LAUNCHER_JDK, "--jclasspath", dir.path(),
                           "--jifaceclass", "none.Service", "--quiet"},
                          output));
    EXPECT_NE(std::string::npos,
              output.find("PID file exists and the process with PID referenced there is running"))
        << output;
    EXPECT_EQ(std::to_string(target.pid()), readBytes(pidFile));
}
