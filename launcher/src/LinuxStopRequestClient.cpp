/*
 * Implements the stop client on Linux through procfs and signals. isRunning reads
 * "/proc/<pid>/status" and treats the Z and X states as ended. getCommandLine splits
 * "/proc/<pid>/cmdline" at its zero bytes. sendStopRequest queues SIGUSR1, or SIGUSR2 when fast,
 * and maps errno to a StopRequestResult. terminateProcess sends SIGKILL, and isPidFileOfProcess
 * checks that a path holds exactly this pid in decimal; the only state is the pid kept by the base
 * class.
 */
#include "LinuxStopRequestClient.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LogMessage.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"LinuxStopRequestClient";

// For pid 1234 and name "status" this gives "/proc/1234/status".
std::wstring procEntry(int pid, const wchar_t* name) {
    return L"/proc/" + toWString(static_cast<long>(pid)) + L"/" + name;
}

// The state letter of the "State:" line of a status entry; 0 when there is none.
char stateLetter(const FileContent& status) {
    // The scan stays within the content's size and needs no zero terminator; for
    // "Name:\tbash\nState:\tS (sleeping)\n" it returns 'S'.
    const char* text = reinterpret_cast<const char*>(status.getData());
    const char* end = text + status.getSize();
    const char* line = text;
    static const char prefix[] = "State:";
    const size_t prefixLength = sizeof(prefix) - 1;
    while (line < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        // The line must be longer than the prefix, so a bare "State:" line is passed over and the
        // scan goes on.
        if (static_cast<size_t>(lineEnd - line) > prefixLength && std::memcmp(line, prefix, prefixLength) == 0) {
            const char* p = line + prefixLength;
            while (p < lineEnd && (*p == ' ' || *p == '\t')) {
                ++p;
            }
            // A line holding only blanks after the prefix yields 0.
            return p < lineEnd ? *p : 0;
        }
        line = lineEnd + 1;
    }
    return 0;
}

} // namespace

LinuxStopRequestClient::LinuxStopRequestClient(int pid) : StopRequestClient(pid) {}

bool LinuxStopRequestClient::isRunning() {
    // Only positive ids name one process; the others would address groups.
    if (getPid() <= 0) {
        return false;
    }
    IFileUtils& files = *IOsUtilsFactory::getInstance()->getFileUtils();
    const std::wstring status = procEntry(getPid(), L"status");
    if (!files.exists(status)) {
        return false;
    }
    // A process that has ended but was not reaped yet (a zombie, or one being
    // torn down) keeps its entry; it no longer runs.
    std::shared_ptr<FileContent> content;
    try {
        content = files.readFile(status);
    } catch (const LauncherException&) {
        // The entry may have gone between the two calls.
        return files.exists(status);
    }
    const char state = stateLetter(*content);
    // Any other letter counts as running, and so does 0 when no State line was found.
    return state != 'Z' && state != 'X';
}

std::vector<std::wstring> LinuxStopRequestClient::getCommandLine() {
    std::vector<std::wstring> args;
    try {
        const std::shared_ptr<FileContent> content =
            IOsUtilsFactory::getInstance()->getFileUtils()->readFile(procEntry(getPid(), L"cmdline"));
        const char* data = reinterpret_cast<const char*>(content->getData());
        const char* end = data + content->getSize();
        // Every argument ends with a zero byte; bytes after the last one are
        // ignored.
        for (const char* start = data; start < end;) {
            // For the bytes "java\0-jar\0x" the result is {"java", "-jar"}; the unterminated "x"
            // is dropped.
            const char* zero = static_cast<const char*>(std::memchr(start, 0, static_cast<size_t>(end - start)));
            if (zero == nullptr) {
                break;
            }
            args.push_back(toWide(std::string(start, zero)));
            start = zero + 1;
        }
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"getCommandLine",
                   L"Failed to obtain command line", L"pid", getPid(), L"exception", e.getMessage());
        return std::vector<std::wstring>();
    }
    // Builds the log text with each argument quoted and a comma between them, e.g. "java","-jar".
    std::wstring parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            parsed += L",";
        }
        parsed += L"\"" + args[i] + L"\"";
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"getCommandLine", L"Obtained command line",
               L"pid", getPid(), L"cmdArgsNo", static_cast<int>(args.size()), L"parsedArgs", parsed);
    return args;
}

StopRequestResult LinuxStopRequestClient::sendStopRequest(bool fast) {
    // A process that already ended (a zombie included) has nothing to stop.
    if (!isRunning()) {
        return StopRequestResult::NotFound;
    }
    union sigval value;
    value.sival_int = 0;
    int result;
    int error;
    // Retries while the call is interrupted or the signal queue is briefly full; errno is saved
    // right after the call so that later calls cannot change it.
    do {
        result = sigqueue(getPid(), fast ? SIGUSR2 : SIGUSR1, value);
        error = errno;
    } while (result != 0 && (error == EINTR || error == EAGAIN));
    if (result == 0) {
        // Stopped here only means the signal was queued; askToStop then waits for the process to
        // end.
        return StopRequestResult::Stopped;
    }
    switch (error) {
    case ESRCH:
        return StopRequestResult::NotFound;
    case EPERM:
        return StopRequestResult::NotPermitted;
    default:
        // For any other error the process is tested again: gone gives NotFound, otherwise
        // StillRunning, which askToStop also waits on.
        return isRunning() ? StopRequestResult::StillRunning : StopRequestResult::NotFound;
    }
}

StopRequestResult LinuxStopRequestClient::terminateProcess() {
    // Non-positive ids are refused, as in isRunning. Success only means that the signal was sent,
    // so the caller confirms the exit by polling.
    const bool killed = getPid() > 0 && kill(getPid(), SIGKILL) == 0;
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"terminateProcess", L"Terminate process",
               L"pid", getPid(), L"result", killed ? L"success" : L"error");
    return killed ? StopRequestResult::Killed : StopRequestResult::StillRunning;
}

bool LinuxStopRequestClient::isPidFileOfProcess(const std::wstring& path) {
    // Only absolute paths are opened, so a relative path taken from another process's command line
    // is never resolved against this process's working directory.
    if (path.empty() || path[0] != L'/') {
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link; O_NONBLOCK keeps a FIFO from
    // blocking the open.
    const int fd = open(toUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool matches = false;
    // Only a regular file is read. A single read of up to 32 bytes must return exactly the decimal
    // pid, e.g. "4321" for pid 4321, so a trailing line end or blank makes it fail to match.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const std::string expected = std::to_string(getPid());
        char buffer[32];
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        matches = count == static_cast<ssize_t>(expected.size()) &&
                  std::memcmp(buffer, expected.data(), expected.size()) == 0;
    }
    // Reached on every path after a successful open, so the descriptor is always closed.
    close(fd);
    return matches;
}
