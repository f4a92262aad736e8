// The other user's process of the race tests: it changes names in its own
// directories while a root launcher runs, and the processor the two may be
// made to share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "LauncherFilesFixture.h"

namespace e2e {

// Makes this process run on the processor only.
inline bool runOn(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

// The last processor this process may run on (where the launcher and a racer
// beside it are put), and in allowed all it may run on; -1 when they cannot
// be read.
inline int lastAllowedProcessor(cpu_set_t& allowed) {
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return -1;
    int last = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            last = cpu;
    }
    return last;
}

// What the racer's body is given: the descriptor to say it is ready on, and
// the one that turns readable (end of file) when the test stops it.
struct RacerControl {
    int ready = -1;
    int stopping = -1;

    bool tellReady() const { return ::write(ready, "r", 1) == 1; }
    // Whether the test asked the racer to end, without waiting.
    bool stopAsked() const {
        struct pollfd end {
            stopping, POLLIN, 0
        };
        return poll(&end, 1, 0) != 0;
    }
};

// A forked process that runs a body as the other user for one start of the
// launcher, from start() until stop(): the body sets itself up, tells that it
// is ready, races, and returns what it did, which stop() hands back.
class OtherUsersRacer {
public:
    using Body = std::function<std::string(const RacerControl&)>;

    OtherUsersRacer() = default;
    OtherUsersRacer(const OtherUsersRacer&) = delete;
    OtherUsersRacer& operator=(const OtherUsersRacer&) = delete;
    ~OtherUsersRacer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            stop();
        }
    }

    // Empty when the body is ready, else why it is not. asRoot, when given,
    // runs in the racer first, before it becomes the other user (what needs
    // root's privileges, such as a real-time priority); a text it returns
    // ends the racer with that text.
    std::string start(const Body& body, const std::function<std::string()>& asRoot = nullptr) {
        int ready[2];
        int stopping[2];
        int report[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(stopping, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
            return std::string("pipe: ") + std::strerror(errno);
        pid_ = fork();
        if (pid_ < 0)
            return std::string("fork: ") + std::strerror(errno);
        if (pid_ == 0) {
            close(ready[0]);
            close(stopping[1]);
            close(report[0]);
            std::string text = asRoot ? asRoot() : std::string();
            if (text.empty()) {
                text = testsupport::becomeUser(kOtherUid) ? body(RacerControl{ready[1], stopping[0]})
                                                          : "cannot become the other user";
            }
            if (::write(report[1], text.data(), text.size()) < 0)
                _exit(2);
            _exit(0);
        }
        close(ready[1]);
        close(stopping[0]);
        close(report[1]);
        stop_ = stopping[1];
        report_ = report[0];
        struct pollfd wait {
            ready[0], POLLIN, 0
        };
        char byte = 0;
        const bool isReady = poll(&wait, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return isReady ? std::string() : "the racer did not get ready: " + stop();
    }

    // Stops the racer and returns what it did.
    std::string stop() {
        if (pid_ <= 0)
            return "no racer";
        if (stop_ >= 0)
            close(stop_);
        stop_ = -1;
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(report_, buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
        }
        close(report_);
        report_ = -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            text += " (the racer ended with status " + std::to_string(status) + ")";
        return text;
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int report_ = -1;
};

} // namespace e2e
