#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

using Environment = std::map<std::string, std::string>;

// Value that removes a variable from a child's environment.
inline const std::string kUnset = "\x01unset";

// How a child's environment is made from the given variables.
enum class EnvMode {
    Inherit, // this process's environment with the variables replaced, added or removed (kUnset)
    Replace, // exactly the given variables
};

// A started child process: standard input from /dev/null, standard output
// and error into files, no signal blocked or ignored. The destructor kills
// and reaps a child that still runs.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts argv[0] (a path) with the arguments in the working directory cwd
    // (this process's when empty). When errFile equals outFile, both streams
    // go into that one file in the order written.
    static Process start(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                         const Environment& env = {}, const std::string& cwd = "", EnvMode envMode = EnvMode::Inherit);

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exited_; }
    // Waits for the exit; returns the exit status or -1 on a time-out (the
    // child then still runs). A death by signal gives 128 + the signal number.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void signal(int sig) const;
    // Kills a child that still runs with SIGKILL and reaps it.
    void kill();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// In a child process (after fork): makes uid and its group the real,
// effective and saved ids, with no supplementary groups; false when that
// fails.
bool becomeUser(uid_t uid);

// Takes CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of this process's
// effective, permitted and inheritable sets (in a child: for good), as a
// capability bounding set without them leaves root; false when that fails.
bool dropFileAccessCapabilities();

struct RunResult {
    int exitCode = -1; // 128 + signal number when killed by a signal, -1 after a time-out
    std::string out;
    std::string err;
};

// Runs a command to its end (killed after the time-out) and returns its exit
// code and output.
RunResult run(const std::vector<std::string>& argv, const Environment& env = {}, const std::string& cwd = "",
              std::chrono::milliseconds timeout = std::chrono::seconds(60), EnvMode envMode = EnvMode::Inherit);

// Runs body in a forked child, for what would change this process (its
// standard descriptors, its user) or might never return (a read that waits,
// ended by the alarm after alarmSeconds when not 0), and returns the text
// body returned; when the child ended otherwise, "child ended with status "
// and its wait status.
std::string textFromChild(const std::function<std::string()>& body, unsigned alarmSeconds = 0);

// Runs check in a forked child whose private mount namespace has no /proc
// (so /proc/self/exe cannot be read) and returns the character check
// returned; 's' when no such namespace can be made here, '?' when the child
// gave no answer.
char runWithoutProc(const std::function<char()>& check);

// Runs body as textFromChild does, in a child whose root directory is root
// (chroot in a private mount namespace, with the system's /proc mounted at
// root/proc, which is made when missing): a scratch "/" in which directories
// directly under "/" may be made and removed freely. Returns "skipped: " and
// the reason when no such child can be made here.
std::string textInScratchRoot(const std::string& root, const std::function<std::string()>& body);

} // namespace testsupport
