#include "LinuxStopRequestClient.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "JvmOptionMask.h"
#include "LauncherException.h"
#include "LogMessage.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"LinuxStopRequestClient";

std::wstring procEntry(int pid, const wchar_t* name) {
    return L"/proc/" + toWString(static_cast<long>(pid)) + L"/" + name;
}

// The state letter of the "State:" line of a status entry; 0 when there is none.
char stateLetter(const FileContent& status) {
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
        if (static_cast<size_t>(lineEnd - line) > prefixLength && std::memcmp(line, prefix, prefixLength) == 0) {
            const char* p = line + prefixLength;
            while (p < lineEnd && (*p == ' ' || *p == '\t')) {
                ++p;
            }
            return p < lineEnd ? *p : 0;
        }
        line = lineEnd + 1;
    }
    return 0;
}

// The real, effective and saved user ids of the "Uid:" line of a status
// entry; false when there is none.
bool userIds(const FileContent& status, unsigned long ids[3]) {
    const std::string text(reinterpret_cast<const char*>(status.getData()), status.getSize());
    const size_t line = text.find("\nUid:");
    if (line == std::string::npos) {
        return false;
    }
    const char* p = text.c_str() + line + 5;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        errno = 0;
        ids[i] = std::strtoul(p, &end, 10);
        if (end == p || errno != 0) {
            return false;
        }
        p = end;
    }
    return true;
}

} // namespace

LinuxStopRequestClient::LinuxStopRequestClient(int pid) : StopRequestClient(pid) {}

LinuxStopRequestClient::~LinuxStopRequestClient() {
    if (pidFd >= 0) {
        close(pidFd);
    }
}

void LinuxStopRequestClient::openHandle() {
    // Only positive ids name one process; the others would address groups.
    if (pidFd >= 0 || gone || getPid() <= 0) {
        return;
    }
    const long fd = syscall(SYS_pidfd_open, getPid(), 0);
    if (fd >= 0) {
        pidFd = static_cast<int>(fd);
        return;
    }
    if (errno == ESRCH) {
        gone = true;
        return;
    }
    logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"openHandle",
               L"No process handle, signals go by process id", L"pid", getPid(), L"Error", lastErrorText());
}

void LinuxStopRequestClient::waitForEnd(unsigned long milliseconds) {
    if (pidFd < 0) {
        IOsUtilsFactory::getInstance()->getProcessUtils()->sleepMilliseconds(milliseconds);
        return;
    }
    // The handle becomes readable when the process ends; a signal that
    // interrupts the wait only makes the step shorter.
    struct pollfd handle {};
    handle.fd = pidFd;
    handle.events = POLLIN;
    poll(&handle, 1, static_cast<int>(milliseconds));
}

bool LinuxStopRequestClient::readUserIds(unsigned long ids[3]) {
    std::shared_ptr<FileContent> status;
    try {
        status = IOsUtilsFactory::getInstance()->getFileUtils()->readFile(procEntry(getPid(), L"status"));
    } catch (const LauncherException&) {
        return false;
    }
    // The entry read belongs to the handle's process only when that process
    // still runs now: its id cannot have been reused meanwhile.
    return userIds(*status, ids) && isRunning();
}

bool LinuxStopRequestClient::runsAsUser(uid_t uid) {
    unsigned long ids[3] = {};
    return readUserIds(ids) && ids[0] == uid && ids[1] == uid && ids[2] == uid;
}

bool LinuxStopRequestClient::effectiveUser(uid_t& uid) {
    unsigned long ids[3] = {};
    if (!readUserIds(ids)) {
        return false;
    }
    uid = static_cast<uid_t>(ids[1]);
    return true;
}

int LinuxStopRequestClient::sendSignal(int sig, bool queued) {
    int result;
    do {
        if (pidFd >= 0) {
            siginfo_t info{};
            info.si_signo = sig;
            info.si_code = SI_QUEUE;
            info.si_pid = getpid();
            info.si_uid = getuid();
            info.si_value.sival_int = 0;
            result = static_cast<int>(syscall(SYS_pidfd_send_signal, pidFd, sig, queued ? &info : nullptr, 0));
        } else if (queued) {
            union sigval value;
            value.sival_int = 0;
            result = sigqueue(getPid(), sig, value);
        } else {
            result = kill(getPid(), sig);
        }
    } while (result != 0 && (errno == EINTR || errno == EAGAIN));
    return result == 0 ? 0 : errno;
}

bool LinuxStopRequestClient::isRunning() {
    // Only positive ids name one process; the others would address groups.
    if (gone || getPid() <= 0) {
        return false;
    }
    if (pidFd >= 0) {
        // Readable once the process has ended (a zombie included).
        struct pollfd handle {};
        handle.fd = pidFd;
        handle.events = POLLIN;
        return poll(&handle, 1, 0) == 0;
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
            const char* zero = static_cast<const char*>(std::memchr(start, 0, static_cast<size_t>(end - start)));
            if (zero == nullptr) {
                break;
            }
            args.push_back(toWide(std::string(start, zero)));
            start = zero + 1;
        }
        if (pidFd >= 0 && !isRunning()) {
            // The entry read may already belong to another process with the
            // same id.
            args.clear();
        }
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"getCommandLine",
                   L"Failed to obtain command line", L"pid", getPid(), L"exception", e.getMessage());
        return std::vector<std::wstring>();
    }
    // The other launcher's secrets are masked as in its own records.
    const std::vector<std::wstring> masked = maskForLog(args);
    std::wstring parsed;
    for (size_t i = 0; i < masked.size(); ++i) {
        if (i > 0) {
            parsed += L",";
        }
        parsed += L"\"" + masked[i] + L"\"";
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
    switch (sendSignal(fast ? SIGUSR2 : SIGUSR1, true)) {
    case 0:
        return StopRequestResult::Stopped;
    case ESRCH:
        return StopRequestResult::NotFound;
    case EPERM:
        return StopRequestResult::NotPermitted;
    default:
        return isRunning() ? StopRequestResult::StillRunning : StopRequestResult::NotFound;
    }
}

StopRequestResult LinuxStopRequestClient::terminateProcess() {
    // A process that ended by itself, just before the kill or as the kill
    // went out, stopped without being killed.
    const int error = !isRunning() ? ESRCH : getPid() > 0 ? sendSignal(SIGKILL, false) : EINVAL;
    const wchar_t* outcome = error == 0 ? L"success" : error == ESRCH ? L"ended by itself" : L"error";
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"terminateProcess", L"Terminate process",
               L"pid", getPid(), L"result", outcome);
    if (error == 0) {
        return StopRequestResult::Killed;
    }
    return error == ESRCH ? StopRequestResult::Stopped : StopRequestResult::StillRunning;
}
