/*
 * Implements the end-to-end helpers. Waits poll a predicate, or a file's text, every 20 ms until a
 * deadline. Detached launchers are collected by making this process a child subreaper and then
 * calling waitpid on them; becomeSubreaper must run before any launcher detaches, or the orphan is
 * reparented elsewhere and waitDetached and reapZombies cannot collect it. Liveness comes from
 * /proc, and bindOverEtcDefault moves the whole process into a private mount namespace.
 */
#include "E2eSupport.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

namespace e2e {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is checked before the deadline, so one that already holds returns true even
    // with a zero time-out.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitForFileContaining(const std::string& path, const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return readFile(path).find(text) != std::string::npos; }, timeout);
}

void becomeSubreaper() {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

void reapZombies() {
    int status = 0;
    // WNOHANG gives 0 while children are still running and -1 when there are none, and either
    // value ends the loop; only ended children are collected.
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
}

int waitDetached(pid_t pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0)
            return -2;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool isAlive(pid_t pid) {
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    if (status.empty())
        return false;
    auto pos = status.find("State:");
    if (pos == std::string::npos)
        return false;
    // Skips the blanks after "State:" (6 characters) to reach the state letter; Z (zombie) and X
    // (dead) count as not alive.
    auto state = status.find_first_not_of(" \t", pos + 6);
    return state != std::string::npos && status[state] != 'Z' && status[state] != 'X';
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        result.push_back(line);
    return result;
}

std::string bindOverEtcDefault(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return directory + ": " + error.message();
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    // Mounts made here must not reach the machine's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    if (::mount(directory.c_str(), "/etc/default", nullptr, MS_BIND, nullptr) != 0)
        return "mount --bind " + directory + " /etc/default: " + std::strerror(errno);
    // An empty string is the success value that callers compare with.
    return "";
}

} // namespace e2e
