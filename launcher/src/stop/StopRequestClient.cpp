#include "StopRequestClient.h"

#include <unistd.h>

#include <climits>

#include "IConsole.h"
#include "IOsUtilsFactory.h"
#include "LauncherCliConstants.h"
#include "LauncherException.h"
#include "LinuxStopRequestClient.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "PidFile.h"

namespace {

const wchar_t* const CLASS_NAME = L"StopRequestClient";

constexpr unsigned long POLL_INTERVAL_MILLISECONDS = 100;
// How long a killed process may take to disappear before the kill counts as
// failed.
constexpr unsigned long KILL_CONFIRMATION_LIMIT_MILLISECONDS = 5000;

// After SIGKILL: Killed once the process is gone, StillRunning when it
// outlives the confirmation limit.
StopRequestResult confirmKilled(StopRequestClient& client) {
    for (unsigned long elapsed = 0;; elapsed += POLL_INTERVAL_MILLISECONDS) {
        if (!client.isRunning()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"askToStop",
                       L"Killed process is gone", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
            return StopRequestResult::Killed;
        }
        if (elapsed >= KILL_CONFIRMATION_LIMIT_MILLISECONDS) {
            break;
        }
        client.waitForEnd(POLL_INTERVAL_MILLISECONDS);
    }
    logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"askToStop",
               L"Killed process is still running", L"pid", client.getPid());
    return StopRequestResult::StillRunning;
}

} // namespace

StopRequestClient::StopRequestClient(int pid) : pid(pid) {}

StopRequestClient::~StopRequestClient() = default;

int StopRequestClient::getPid() const {
    return pid;
}

std::unique_ptr<StopRequestClient> StopRequestClient::create(int pid) {
    return std::unique_ptr<StopRequestClient>(new LinuxStopRequestClient(pid));
}

int StopRequestClient::stop(StopRequestClient& client, const std::wstring& pidFilePath,
                            const SimpleOptional<unsigned long>& timeout, bool fast, IConsole& console) {
    const int pid = client.getPid();
    client.openHandle();
    const bool ownPidFile = !pidFilePath.empty();
    if (ownPidFile) {
        const StopRequestResult allowed = checkPidFileHolder(client, pidFilePath);
        if (allowed == StopRequestResult::NotFound) {
            console.writeErrorLine(formatMessage("IDS_LAUNCHER_NOT_FOUND_NOTHING_STOPPED", pid));
            return ExitCode::NOTHING_TO_STOP;
        }
        if (allowed == StopRequestResult::NotPermitted) {
            console.writeErrorLine(formatMessage("IDS_LAUNCHER_SIGNAL_PERM_ERROR", pid));
            return ExitCode::STOP_REFUSED;
        }
    }
    // The other instance's command line and its user can only be read while
    // it runs, so its PID file is looked up before the signal goes out.
    const std::wstring path = ownPidFile ? pidFilePath : getPidFilePath(client);
    SimpleOptional<uid_t> user;
    if (!ownPidFile && !path.empty()) {
        uid_t uid = 0;
        if (client.effectiveUser(uid)) {
            user = SimpleOptional<uid_t>::of(uid);
        } else {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"stop",
                       L"Cannot tell the user of another instance: its PID-file will not be removed", L"pid", pid);
        }
    }

    const StopRequestResult result = askToStop(client, timeout, fast);
    switch (result) {
    case StopRequestResult::NotFound:
        console.writeErrorLine(formatMessage("IDS_LAUNCHER_NOT_FOUND_NOTHING_STOPPED", pid));
        return ExitCode::NOTHING_TO_STOP;
    case StopRequestResult::Stopped:
        console.writeErrorLine(formatMessage("IDS_LAUNCHER_STOPPED_GRACEFULLY", pid));
        return ExitCode::SUCCESS;
    case StopRequestResult::StillRunning:
        console.writeErrorLine(formatMessage("IDS_LAUNCHER_KILL_ERROR", pid));
        return ExitCode::STOP_REFUSED;
    case StopRequestResult::Killed: {
        console.writeError(formatMessage("IDS_LAUNCHER_KILLED", pid));
        if (!path.empty()) {
            const int removed = ownPidFile ? cleanupPidFileAfterClientShutdown(path)
                                           : cleanupPidFileOfKilledProcess(client, path, user);
            if (removed == 1) {
                console.writeError(LocalizationSupport::getMessage("IDS_PIDFILE_WAS_REMOVED"));
            } else if (removed == 2) {
                console.writeError(LocalizationSupport::getMessage("IDS_PIDFILE_FAILED_TO_REMOVE"));
            }
        }
        console.writeError(IOsUtilsFactory::getInstance()->getLineSeparator());
        return ExitCode::SUCCESS;
    }
    case StopRequestResult::NotPermitted:
        console.writeErrorLine(formatMessage("IDS_LAUNCHER_SIGNAL_PERM_ERROR", pid));
        return ExitCode::STOP_REFUSED;
    }
    return ExitCode::INTERNAL_ERROR;
}

std::wstring StopRequestClient::getPidFilePath(StopRequestClient& client) {
    const std::vector<std::wstring> args = client.getCommandLine();
    if (args.empty()) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"getPidFilePath",
                   L"Cannot read pid file path of another instance", L"pid", client.getPid());
        return std::wstring();
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == CLI_OPTION_PIDFILE) {
            if (i + 1 < args.size()) {
                logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"getPidFilePath",
                           L"A path to a pid file of another instance is obtained", L"pidFilePath", args[i + 1]);
                return args[i + 1];
            }
            break;
        }
    }
    return std::wstring();
}

StopRequestResult StopRequestClient::askToStop(StopRequestClient& client, const SimpleOptional<unsigned long>& timeout,
                                               bool fast) {
    StopRequestResult result = client.sendStopRequest(fast);
    if (result != StopRequestResult::Stopped && result != StopRequestResult::StillRunning) {
        return result;
    }
    result = waitForTermination(client, timeout.hasValue() ? timeout.value() : ULONG_MAX);
    if (result == StopRequestResult::StillRunning) {
        if (timeout.hasValue()) {
            result = client.terminateProcess();
            if (result == StopRequestResult::Killed) {
                result = confirmKilled(client);
            }
        } else {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"askToStop",
                       L"Stopping process is still running");
        }
    }
    return result;
}

StopRequestResult StopRequestClient::waitForTermination(StopRequestClient& client, unsigned long limitMilliseconds) {
    for (unsigned long elapsed = 0; elapsed < limitMilliseconds; elapsed += POLL_INTERVAL_MILLISECONDS) {
        if (!client.isRunning()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"waitForTermination",
                       L"Asked process to stop gracefully", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
            return StopRequestResult::Stopped;
        }
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"waitForTermination",
                   L"Waiting for process to stop", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
        client.waitForEnd(POLL_INTERVAL_MILLISECONDS);
    }
    return StopRequestResult::StillRunning;
}

namespace {

// Removes a killed instance's PID file unless another launcher holds it
// meanwhile; with killed only when it is that process's own file.
int cleanupPidFile(const std::wstring& path, const PidFile::KilledProcess* killed) {
    // Another launcher may have started meanwhile and taken the file over: a
    // locked file is left to it.
    std::wstring errorText;
    switch (PidFile(path).removeIfStale(errorText, killed)) {
    case PidFile::StaleRemoval::Absent:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                   L"PID-file of another instance is not accessible", L"pidFilePath", path);
        return 0;
    case PidFile::StaleRemoval::Directory:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                   LocalizationSupport::getMessage("IDS_PIDFILE_OF_ANOTHER_IS_DIRECTORY"), L"pidFilePath", path);
        return 2;
    case PidFile::StaleRemoval::Removed:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                   LocalizationSupport::getMessage("IDS_PIDFILE_OF_ANOTHER_WAS_REMOVED"), L"pidFilePath", path);
        return 1;
    case PidFile::StaleRemoval::OtherProcess:
        logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileOfKilledProcess",
                   L"PID-file of another instance was left in place: not a regular file of its user holding its PID",
                   L"pidFilePath", path, L"pid", killed != nullptr ? killed->pid : -1, L"user",
                   killed != nullptr ? static_cast<long>(killed->user) : -1L);
        return 2;
    case PidFile::StaleRemoval::Locked:
        errorText = L"locked by a running launcher";
        break;
    case PidFile::StaleRemoval::Failed:
        break;
    }
    logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
               L"Failed to remove pid file", L"pidFilePath", path, L"exception", errorText);
    return 2;
}

} // namespace

int StopRequestClient::cleanupPidFileAfterClientShutdown(const std::wstring& path) {
    return cleanupPidFile(path, nullptr);
}

int StopRequestClient::cleanupPidFileOfKilledProcess(StopRequestClient& client, const std::wstring& path,
                                                     const SimpleOptional<uid_t>& user) {
    if (path.empty()) {
        return 0;
    }
    // The path comes from the other process's command line: it is removed
    // only when it still names that process's own PID file, checked on the
    // file that is then removed. A relative path was meant from the other
    // process's directory, not from this one's.
    if (path[0] != L'/') {
        logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileOfKilledProcess",
                   L"PID-file of another instance was left in place: not an absolute path", L"pidFilePath", path,
                   L"pid", client.getPid());
        return 2;
    }
    if (!user.hasValue()) {
        logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileOfKilledProcess",
                   L"PID-file of another instance was left in place: its user is unknown", L"pidFilePath", path, L"pid",
                   client.getPid());
        return 2;
    }
    // A launcher always owns its own PID file: a file of anybody else's
    // that holds the id (a stale file whose number came round again) is not
    // the killed process's.
    const PidFile::KilledProcess killed{client.getPid(), user.value()};
    return cleanupPidFile(path, &killed);
}

StopRequestResult StopRequestClient::checkPidFileHolder(StopRequestClient& client, const std::wstring& path) {
    // The handle is already taken: when a running launcher still holds the
    // file and the file still names the process, the handle is that launcher
    // (its id cannot have been reused while it runs).
    const PidFile pidFile(path);
    uid_t owner = 0;
    const PidFile::StopTarget target = pidFile.examineForStop(client.getPid(), owner);
    if (target == PidFile::StopTarget::Untrusted) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkPidFileHolder",
                   L"PID-file is not what a launcher leaves (a regular file with a single link that only its owner "
                   L"can write), nothing is signalled",
                   L"pidFilePath", path, L"pid", client.getPid());
        return StopRequestResult::NotPermitted;
    }
    if (target != PidFile::StopTarget::Launcher) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkPidFileHolder",
                   L"PID-file is not locked by a running launcher that it names, nothing is signalled", L"pidFilePath",
                   path, L"pid", client.getPid());
        return StopRequestResult::NotFound;
    }
    // The rule of service managers for a PID file of another user: it may
    // name only a process of that user.
    if (geteuid() == 0 && owner != 0 && !client.runsAsUser(owner)) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkPidFileHolder",
                   L"PID-file of another user names a process that does not run as that user", L"pidFilePath", path,
                   L"pid", client.getPid(), L"owner", static_cast<long>(owner));
        return StopRequestResult::NotPermitted;
    }
    return StopRequestResult::Stopped;
}

void StopRequestClient::checkClientLauncherIsNotRunning(const std::wstring& pidFilePath,
                                                        const std::wstring& lookupPath) {
    const PidFile pidFile(pidFilePath, lookupPath);
    if (!pidFile.isSet()) {
        return;
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkClientLauncherIsNotRunning",
               L"Checking prerequisites before start", L"pidFilePath", pidFilePath);
    // Stale means unlocked, whatever process id the file names: the lock is
    // taken here, before a daemon detaches, and held until the process ends.
    if (!pidFile.lock()) {
        throw LauncherException(ExitCode::PID_FILE_ERROR,
                                LocalizationSupport::getMessage("IDS_PIDFILE_EXISTS_PROCESS_RUNNING"));
    }
}
