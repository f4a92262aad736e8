/*
 * Starts, waits for and reaps child processes for tests, and runs code in forked children that may
 * change their ids, capabilities, mounts or root. Process::start builds the environment and
 * argument arrays before fork, so the child only redirects descriptors, resets signals and calls
 * execve. wait, signal and kill then act on the stored pid, and exited_ with status_ record a
 * reaped child so it is never waited for or signalled twice. run ties these to a TempDir that
 * holds the two output files. textFromChild carries a child's text back over a pipe, and
 * runWithoutProc and textInScratchRoot build on it.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

namespace testsupport {

namespace {

// With Inherit, this process's variables come first, then each given variable replaces or adds
// one, and kUnset removes it. The std::map keeps one sorted entry per name, and inherited entries
// without '=' are dropped.
std::vector<std::string> environmentFor(const Environment& env, EnvMode envMode) {
    Environment merged;
    if (envMode == EnvMode::Inherit) {
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry(*e);
            auto eq = entry.find('=');
            if (eq != std::string::npos) {
                merged[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
    }
    for (const auto& [name, value] : env) {
        if (value == kUnset) {
            merged.erase(name);
        } else {
            merged[name] = value;
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// Exit 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

Process::Process(Process&& other) noexcept : pid_(other.pid_), exited_(other.exited_), status_(other.status_) {
    // The moved-from object no longer owns the child, so its destructor kills nothing.
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The child this object held is killed and reaped first, so it is not left running without
        // an owner.
        kill();
        pid_ = other.pid_;
        exited_ = other.exited_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process() {
    kill();
}

Process Process::start(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                       const Environment& env, const std::string& cwd, EnvMode envMode) {
    if (argv.empty()) {
        throw std::invalid_argument("no program to start");
    }
    // All strings are built before fork; envp and argp point into envStrings and args, which must
    // stay alive until execve.
    std::vector<std::string> envStrings = environmentFor(env, envMode);
    std::vector<char*> envp;
    for (std::string& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args(argv);
    std::vector<char*> argp;
    for (std::string& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);
    // With one file it is opened once and used for both descriptors, so both streams share one
    // offset; two separate O_TRUNC opens would overwrite each other's output.
    const bool oneFile = errFile == outFile;

    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = oneFile ? out : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) {
            // 126 marks a failed redirection or chdir and 127 below marks a failed execve; _exit
            // skips the atexit handlers and stdio buffers copied by fork.
            _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        // Signals ignored or blocked by the test runner must not leak into
        // the program under test.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGUSR1, SIGUSR2, SIGTERM, SIGHUP, SIGPIPE}) {
            ::signal(sig, SIG_DFL);
        }
        // argp[0] is used as a path, since execve does no PATH search.
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    Process p;
    p.pid_ = pid;
    return p;
}

int Process::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) {
        return -1;
    }
    if (exited_) {
        return status_;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 10 ms with WNOHANG: r is 0 while the child runs, and EINTR only leads to another
    // poll.
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // The status is cached, so later waits return it without calling waitpid on the reaped
            // child.
            status_ = exitCodeOf(status);
            return status_;
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Process::signal(int sig) const {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, sig);
    }
}

void Process::kill() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Blocks until the child is reaped, retrying on EINTR, so no zombie remains; the recorded
        // status is 137 whatever the child's own end.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exited_ = true;
        status_ = 128 + SIGKILL;
    }
}

RunResult run(const std::vector<std::string>& argv, const Environment& env, const std::string& cwd,
              std::chrono::milliseconds timeout, EnvMode envMode) {
    // The directory and both files are removed when run returns, after they have been read.
    TempDir dir("run");
    Process p = Process::start(argv, dir.file("out"), dir.file("err"), env, cwd, envMode);
    RunResult result;
    result.exitCode = p.wait(timeout);
    if (result.exitCode < 0) {
        // On a time-out the child is killed, but exitCode stays -1.
        p.kill();
    }
    result.out = readFile(dir.file("out"));
    result.err = readFile(dir.file("err"));
    return result;
}

bool becomeUser(uid_t uid) {
    // The group id has the same number as uid. Groups and gid change before the uid, since after
    // setresuid a non-root process cannot change them.
    const gid_t gid = static_cast<gid_t>(uid);
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

bool dropFileAccessCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Both capability numbers are below 32, so they lie in data[0], the first word of each set.
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~bits;
    data[0].permitted &= ~bits;
    data[0].inheritable &= ~bits;
    return syscall(SYS_capset, &header, data) == 0;
}

std::string textFromChild(const std::function<std::string()>& body, unsigned alarmSeconds) {
    int fds[2];
    // Close-on-exec: a program the body starts does not hold the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return "no pipe for the child";
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "no child";
    }
    if (child == 0) {
        close(fds[0]);
        if (alarmSeconds > 0) {
            alarm(alarmSeconds);
        }
        // With an alarm set, a body that blocks is ended by SIGALRM, and the parent reports that
        // wait status.
        const std::string text = body();
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) {
                // Exit 2 after a failed write makes the parent report a status instead of a
                // partial text.
                _exit(2);
            }
            written += static_cast<size_t>(n);
        }
        _exit(0);
    }
    // The write end is closed here, so read sees end of file once the child and any program it
    // started hold no copy.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // status is the raw wait status: a child killed by SIGALRM (14) gives "child ended with status
    // 14".
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child ended with status " + std::to_string(status);
    }
    return text;
}

char runWithoutProc(const std::function<char()>& check) {
    const std::string text = textFromChild([&] {
        char result = 's';
        // "/" is made recursively private first, so the detached unmount of /proc stays in the
        // child's namespace. If any step fails, check is not run and 's' is returned.
        if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            umount2("/proc", MNT_DETACH) == 0) {
            result = check();
        }
        return std::string(1, result);
    });
    // A failure text from textFromChild is longer than one character, so it gives '?'.
    return text.size() == 1 ? text[0] : '?';
}

std::string textInScratchRoot(const std::string& root, const std::function<std::string()>& body) {
    return textFromChild([&] {
        const std::string proc = root + "/proc";
        // The mount point is made before unshare, and /proc is bound before chroot, since after
        // chroot the system's /proc cannot be reached. errno names the first step that failed.
        if ((mkdir(proc.c_str(), 0555) != 0 && errno != EEXIST) || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 || chroot(root.c_str()) != 0 ||
            chdir("/") != 0) {
            return std::string("skipped: no private mount namespace and root directory here: ") + std::strerror(errno);
        }
        return body();
    });
}

} // namespace testsupport
