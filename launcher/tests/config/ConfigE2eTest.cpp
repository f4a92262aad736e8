// Runs the launcher program with a launcher.yml of its own beside a private
// copy of the program, and checks what the configuration stage prints and
// which exit code it ends with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "ConfigTestSupport.h"

namespace {

// exitCode is -1 when the shell did not exit normally.
struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

class ConfigE2eTest : public ::testing::Test {
protected:
    // The program is copied into the test directory so the copy finds the launcher.yml each test
    // writes beside it; a failed copy stops the test in SetUp.
    void SetUp() override {
        ASSERT_EQ(0,
                  std::system(("cp '" + std::string(LAUNCHER_PROGRAM) + "' '" + dir.file("launcher") + "'").c_str()));
    }

    // Runs the copy with the arguments (already quoted for the shell).
    RunResult run(const std::string& arguments) {
        // The shell enters the directory, drops JAVA_HOME and JVM_OPTS, and forces the C locale,
        // so neither the environment nor translations affect the output. stdout and stderr go to
        // out.txt and err.txt in that directory.
        const std::string command = "cd '" + dir.path() +
                                    "' && env -u JAVA_HOME -u JVM_OPTS LC_ALL=C LANG=C ./launcher " + arguments +
                                    " > out.txt 2> err.txt";
        // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode into the exit
        // code.
        int status = std::system(command.c_str());
        RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir.file("out.txt")),
                         readFile(dir.file("err.txt"))};
        return result;
    }

    std::string yml() const { return dir.file("launcher.yml"); }

    TempDir dir;
};

// CRLF line endings plus a key indented less than its sibling give a parse error, and parse errors
// end with exit 2.
TEST_F(ConfigE2eTest, LauncherYmlSyntaxErrorEndsWithCode2) {
    dir.write("launcher.yml", "launcher-parameters:\r\n    class-path: a.jar\r\n  main-class: a.B\r\n");
    RunResult r = run("start --jvmdll /nowhere/libjvm.so");
    EXPECT_EQ(2, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Error parsing launcher.yml: wrong indent level. Error at file offset 64.\n", r.out);
}

// A content error names the full path of launcher.yml, unlike the parse error above, which names
// only the bare file name.
TEST_F(ConfigE2eTest, LauncherYmlContentErrorNamesTheFile) {
    dir.write("launcher.yml", "launcher-parameters:\n  colour: red\n");
    RunResult r = run("start --jvmdll /nowhere/libjvm.so --jclasspath a.jar");
    EXPECT_EQ(2, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Error reading file '" + yml() + "'. Unknown field 'colour'.\n", r.out);
}

TEST_F(ConfigE2eTest, InstancePlaceholderNeedsTheInstanceOption) {
    dir.write("launcher.yml", "launcher-parameters:\n  log-file: ${instance.root}/launcher.log\n");
    RunResult r = run("start --jvmdll /nowhere/libjvm.so --jclasspath a.jar");
    EXPECT_EQ(2, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Error reading file '" + yml() +
                  "'. Launcher has no --instance parameter but config file has a reference to it "
                  "'${instance.root}/launcher.log'.\n",
              r.out);
}

// The "---" file is never read in stop mode. A missing PID file still ends with exit 0 and a
// message, whereas a PID file holding "123" and a line break is refused with exit 1.
TEST_F(ConfigE2eTest, StopModeDoesNotReadLauncherYml) {
    dir.write("launcher.yml", "---\n");
    RunResult r = run("stop --pidfile '" + dir.file("absent.pid") + "'");
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Cannot read file '" + dir.file("absent.pid") + "'. Error: (2) No such file or directory\n", r.out);

    dir.write("bad.pid", "123\n");
    r = run("stop --pidfile '" + dir.file("bad.pid") + "'");
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Illegal characters in PID file '" + dir.file("bad.pid") + "'\n", r.out);
}

// Both problems are reported together, one per line, with exit 4, rather than the run stopping at
// the first.
TEST_F(ConfigE2eTest, ParameterErrorsAreCollected) {
    dir.write("launcher.yml", "launcher-parameters:\n  java-home: " + dir.file("no-java") + "\n");
    dir.write("no-java/release", "JAVA_VERSION=\"17\"\n");
    RunResult r = run("start");
    EXPECT_EQ(4, r.exitCode) << r.out << r.err;
    EXPECT_EQ("Neither --jclasspath nor --jmodulepath is set.\nCannot find JVM library\n", r.out);
}

// The service name climbs out of its directory with "../". The run ends with exit 2, the log names
// the refusal, and the value inside fake-ini never shows up in the log.
TEST_F(ConfigE2eTest, ServiceNameCannotLeaveTheIniDirectory) {
    dir.write("launcher.yml", "launcher-parameters:\n  service-name: ../../../" + dir.file("fake-ini") + "\n");
    dir.write("fake-ini", "JAVA_HOME=/picked/by/a/forged/name\n");
    RunResult r = run("start --jvmdll /nowhere/libjvm.so --clog '" + dir.file("launcher.log") + "'");
    EXPECT_EQ(2, r.exitCode) << r.out << r.err;
    const std::string log = readFile(dir.file("launcher.log"));
    EXPECT_NE(std::string::npos, log.find("Service name is not a plain file name")) << log;
    EXPECT_EQ(std::string::npos, log.find("/picked/by/a/forged/name")) << log;
}

} // namespace
