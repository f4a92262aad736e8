// Helpers for the end-to-end tests: run the real launcher in a child
// process, capture its output, send it signals, wait for files and records.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// Value that removes a variable from a child's environment.
inline const std::string kUnset = "\x01unset";

// A private directory removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A started child process with its standard output and error in files.
class Process {
public:
    Process() = default;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // Starts argv[0] with the arguments; env entries replace or add
    // variables (kUnset removes one). Output goes to the two files.
    static Process start(const std::vector<std::string>& argv, const std::string& outFile,
                         const std::string& errFile, const std::map<std::string, std::string>& env = {},
                         const std::string& cwd = "");

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !exited_; }
    // Waits for the exit; returns the exit status or -1 on a time-out.
    // A death by signal gives 128 + the signal number.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void signal(int sig) const;
    void kill();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a command to its end (bounded by the time-out) and returns its code
// and output.
RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& cwd = "", std::chrono::milliseconds timeout = std::chrono::seconds(60));

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// Polls until the predicate holds or the time-out passes.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
bool waitForFileContaining(const std::string& path, const std::string& text,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Makes this process a child subreaper so that detached launchers that
// end are reaped here and not left as zombies; reapZombies collects them.
void becomeSubreaper();
void reapZombies();

// Collects the exit status of a detached launcher (a child of this process
// through the subreaper once its first parent ended): the exit code, 128 +
// the signal number, -1 on a time-out, -2 when it is no child of ours.
int waitDetached(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// True when /proc/<pid> names a live (not zombie) process.
bool isAlive(pid_t pid);

std::vector<std::string> lines(const std::string& text);

}  // namespace e2e
