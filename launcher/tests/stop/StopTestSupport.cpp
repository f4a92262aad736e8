/*
 * Spawns, tracks and reaps child processes for the stop tests, holds file locks, and reads back
 * process state and log output. Child sends the child's standard output into a pipe so the
 * constructor can block until the target prints its ready line. A child that was not reaped is
 * killed and reaped when its Child is destroyed. A lock lasts as long as its LockHolder's
 * descriptor stays open.
 */
#include "StopTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "Logger.h"
#include "StringUtils.h"
#include "support/Process.h"

extern char** environ;

namespace stoptest {

void initLocalization() {
    // A function-local static is initialised once and never deleted, so repeated calls reuse one
    // catalogue for the rest of the process.
    static LocalizationSupport* catalogue = new LocalizationSupport(*IOsUtilsFactory::getInstance()->getSystemUtils());
    (void)catalogue;
}

TempDir::TempDir() : testsupport::TempDir("stop-test") {
    // Mode 0755 lets other users list and enter the directory; the chmod result is ignored.
    chmod(path().c_str(), 0755);
}

LockHolder::LockHolder(const std::string& path, bool forReading)
    : fd(open(path.c_str(), (forReading ? O_RDONLY : O_RDWR) | O_CLOEXEC)) {
    // A zeroed flock has l_start and l_len of 0, which covers the whole file however long it
    // grows.
    struct flock range {};
    range.l_type = forReading ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait, so a conflicting lock fails at once. The lock belongs to this
    // open file description, so closing fd in the destructor releases it.
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error("cannot lock " + path);
    }
}

LockHolder::~LockHolder() {
    close(fd);
}

Child::Child(const std::string& program, const std::vector<std::string>& args, bool waitReady)
    : childPid(-1), reaped(false) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made by dup2 has no O_CLOEXEC, so the child keeps it as standard output while
    // both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> all;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must stay alive until posix_spawn returns.
    for (std::string& a : all) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    // The test process may block or ignore signals the child must see.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGUSR1);
    sigaddset(&defaults, SIGUSR2);
    sigaddset(&defaults, SIGINT);
    // The child starts with no blocked signals, and SIGUSR1, SIGUSR2 and SIGINT go back to their
    // default action even if this process ignores them.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&childPid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write end, or read would never see end of file once the child exits
    // without a line end.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    if (waitReady) {
        std::string line;
        char c;
        // Bytes are read one at a time up to a newline or end of file. "ready\n" gives "ready"; a
        // child that exits silently gives "" and the constructor throws.
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        if (line != "ready") {
            close(pipeFds[0]);
            throw std::runtime_error("target did not become ready");
        }
    }
    close(pipeFds[0]);
}

Child::~Child() {
    if (!reaped && childPid > 0) {
        kill(childPid, SIGKILL);
        reap();
    }
}

int Child::reap() {
    int status = 0;
    // Only EINTR is retried; any other waitpid failure still marks the child reaped.
    while (waitpid(childPid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
    return status;
}

int runToEnd(const std::string& program, const std::vector<std::string>& args, std::string& output) {
    testsupport::TempDir dir("stop-run");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Both streams go to one file, so their text stays in the order it was written.
    const std::string file = dir.file("output");
    testsupport::Process process = testsupport::Process::start(argv, file, file);
    const int code = process.wait();
    process.kill();
    output += readFile(file);
    return code;
}

std::string targetProgram() {
    return STOP_TARGET_PROGRAM;
}

bool waitUntilEnded(pid_t pid) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    // 500 checks 10 ms apart bound the wait to about five seconds. A missing status file reads as
    // empty and counts as ended.
    for (int i = 0; i < 500; ++i) {
        const std::string content = readFile(status);
        if (content.empty() || content.find("State:\tZ") != std::string::npos ||
            content.find("State:\tX") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t unusedPid() {
    // /bin/true exits at once, and once it is reaped its pid is free until the kernel hands it out
    // again.
    Child child("/bin/true", {}, false);
    const pid_t pid = child.pid();
    child.reap();
    return pid;
}

void startLog(const std::string& path) {
    Logger::init(toWide(path));
}

std::string logContent(const std::string& path) {
    Logger::get()->flush();
    return readFile(path);
}

std::wstring widen(const std::string& text) {
    return toWide(text);
}

} // namespace stoptest
