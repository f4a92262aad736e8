/*
 * Drives the stop command and the start check against another launcher instance through the
 * StopRequestClient interface. stop first finds the other instance's PID file, either from its own
 * option or from that instance's command line. askToStop then sends the stop signal and polls
 * isRunning every 100 ms up to the timeout; only when a timeout was given does it kill the process
 * and confirm the kill. The result picks the console message and the exit code, and after a kill
 * the PID file is removed. checkClientLauncherIsNotRunning runs before a start and either deletes
 * a stale PID file or refuses when its process still runs.
 */
#include "StopRequestClient.h"

#include <climits>
#include <sstream>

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

// Every wait polls at this step, so elapsed time is counted in whole steps of 100 ms.
constexpr unsigned long POLL_INTERVAL_MILLISECONDS = 100;
// How long a killed process may take to disappear before the kill counts as
// failed.
constexpr unsigned long KILL_CONFIRMATION_LIMIT_MILLISECONDS = 5000;

IProcessUtils& processUtils() {
    return *IOsUtilsFactory::getInstance()->getProcessUtils();
}

// After SIGKILL: Killed once the process is gone, StillRunning when it
// outlives the confirmation limit.
StopRequestResult confirmKilled(StopRequestClient& client) {
    // With the 5000 ms limit the process is tested 51 times, at 0, 100 and so on up to 5000, with
    // 50 sleeps in between; elapsed counts sleeps, not wall time.
    for (unsigned long elapsed = 0;; elapsed += POLL_INTERVAL_MILLISECONDS) {
        if (!client.isRunning()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"askToStop",
                       L"Killed process is gone", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
            return StopRequestResult::Killed;
        }
        if (elapsed >= KILL_CONFIRMATION_LIMIT_MILLISECONDS) {
            break;
        }
        processUtils().sleepMilliseconds(POLL_INTERVAL_MILLISECONDS);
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

// The static helpers take a client reference, so another implementation can be passed to them in
// place of this one.
std::unique_ptr<StopRequestClient> StopRequestClient::create(int pid) {
    return std::unique_ptr<StopRequestClient>(new LinuxStopRequestClient(pid));
}

int StopRequestClient::stop(StopRequestClient& client, const std::wstring& pidFilePath,
                            const SimpleOptional<unsigned long>& timeout, bool fast, IConsole& console) {
    // The other instance's command line can only be read while it runs, so
    // its PID file is looked up before the signal goes out.
    const bool ownPidFile = !pidFilePath.empty();
    const std::wstring path = ownPidFile ? pidFilePath : getPidFilePath(client);

    const StopRequestResult result = askToStop(client, timeout, fast);
    const int pid = client.getPid();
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
        // The PID file is removed only after a kill; the other results leave it in place.
        if (!path.empty()) {
            // removed is 1 after a deletion, 2 after a failure or a refusal, and 0 when there was
            // nothing to remove, which adds no message.
            const int removed = ownPidFile ? cleanupPidFileAfterClientShutdown(path)
                                           : cleanupPidFileOfKilledProcess(client, path);
            if (removed == 1) {
                console.writeError(LocalizationSupport::getMessage("IDS_PIDFILE_WAS_REMOVED"));
            } else if (removed == 2) {
                console.writeError(LocalizationSupport::getMessage("IDS_PIDFILE_FAILED_TO_REMOVE"));
            }
        }
        // The kill message and the optional PID file note share one line, which ends here.
        console.writeError(IOsUtilsFactory::getInstance()->getLineSeparator());
        return ExitCode::SUCCESS;
    }
    case StopRequestResult::NotPermitted:
        console.writeErrorLine(formatMessage("IDS_LAUNCHER_SIGNAL_PERM_ERROR", pid));
        return ExitCode::STOP_REFUSED;
    }
    // Reached only for a value outside the listed enumerators.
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
        // Only a separate token equal to the option counts, and only its first occurrence; when
        // that token is the last argument there is no value and the result is empty.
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
    // NotFound and NotPermitted return at once; StillRunning from sendStopRequest still gets the
    // wait, like Stopped.
    if (result != StopRequestResult::Stopped && result != StopRequestResult::StillRunning) {
        return result;
    }
    // Without a timeout the limit is ULONG_MAX ms, which keeps polling until the process ends.
    result = waitForTermination(client, timeout.hasValue() ? timeout.value() : ULONG_MAX);
    if (result == StopRequestResult::StillRunning) {
        // Only an explicit timeout allows SIGKILL; without one StillRunning is returned after the
        // log.
        if (timeout.hasValue()) {
            result = client.terminateProcess();
            // Killed from terminateProcess only means the signal was sent; confirmKilled may still
            // turn it into StillRunning.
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
    // A limit of 0 skips the loop and returns StillRunning without a test, so a timeout of 0 kills
    // at once. A limit of 250 tests at 0, 100 and 200 ms.
    for (unsigned long elapsed = 0; elapsed < limitMilliseconds; elapsed += POLL_INTERVAL_MILLISECONDS) {
        if (!client.isRunning()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"waitForTermination",
                       L"Asked process to stop gracefully", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
            return StopRequestResult::Stopped;
        }
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"waitForTermination",
                   L"Waiting for process to stop", L"pid", client.getPid(), L"millisecondsElapsed", elapsed);
        processUtils().sleepMilliseconds(POLL_INTERVAL_MILLISECONDS);
    }
    return StopRequestResult::StillRunning;
}

int StopRequestClient::cleanupPidFileAfterClientShutdown(const std::wstring& path) {
    try {
        IFileUtils& files = *IOsUtilsFactory::getInstance()->getFileUtils();
        // Returns 0 when there is nothing to remove, 1 after a deletion, and 2 for a directory or
        // any failure, which stop reports as not removed.
        if (path.empty() || !files.exists(path)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                       L"PID-file of another instance is not accessible", L"pidFilePath", path);
            return 0;
        }
        if (files.isDirectory(path)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                       LocalizationSupport::getMessage("IDS_PIDFILE_OF_ANOTHER_IS_DIRECTORY"), L"pidFilePath", path);
            return 2;
        }
        files.deleteFile(path);
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                   LocalizationSupport::getMessage("IDS_PIDFILE_OF_ANOTHER_WAS_REMOVED"), L"pidFilePath", path);
        return 1;
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileAfterClientShutdown",
                   L"Failed to remove pid file", L"pidFilePath", path, L"exception", e.getMessage());
        return 2;
    }
}

int StopRequestClient::cleanupPidFileOfKilledProcess(StopRequestClient& client, const std::wstring& path) {
    // The path comes from the other process's command line: it is removed
    // only when it still names that process's own PID file.
    if (client.isPidFileOfProcess(path)) {
        return cleanupPidFileAfterClientShutdown(path);
    }
    // An absolute path that no longer exists is also handed to the cleanup, which then returns 0
    // after its own exists test.
    bool absent = false;
    try {
        // A relative or empty path leaves absent false, and so does a failed test, which leads to
        // the warning below.
        absent = !path.empty() && path[0] == L'/' && !IOsUtilsFactory::getInstance()->getFileUtils()->exists(path);
    } catch (const LauncherException&) {
        // Cannot be tested: left in place like any other unverified path.
    }
    if (absent) {
        return cleanupPidFileAfterClientShutdown(path);
    }
    // Everything else is kept, e.g. a relative path or a file holding another id, and it counts as
    // a failure (2).
    logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"cleanupPidFileOfKilledProcess",
               L"PID-file of another instance was left in place: not an absolute path to a regular file holding its PID",
               L"pidFilePath", path, L"pid", client.getPid());
    return 2;
}

void StopRequestClient::checkClientLauncherIsNotRunning(const std::wstring& pidFilePath) {
    const PidFile pidFile(pidFilePath);
    // Without a PID file option there is nothing to check.
    if (!pidFile.isSet()) {
        return;
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkClientLauncherIsNotRunning",
               L"Checking prerequisites before start", L"pidFilePath", pidFilePath);
    bool deleteFile = false;
    std::wstring error;
    try {
        if (!pidFile.exists()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkClientLauncherIsNotRunning",
                       L"Old PID-file is absent", L"pidFilePath", pidFilePath);
        } else {
            std::wostringstream formatErrors;
            // read reports bad content through formatErrors and returns -1; only a non-empty
            // stream marks a bad format, so the -1 itself is not tested.
            const int pid = pidFile.read(formatErrors);
            const std::wstring formatError = formatErrors.str();
            if (!formatError.empty()) {
                logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__,
                           L"checkClientLauncherIsNotRunning", L"PID-file exists and has unsupported format, delete it",
                           L"pidFilePath", pidFilePath, L"formatError", formatError);
                deleteFile = true;
            } else if (pid == processUtils().getPid()) {
                // Left behind by an earlier run whose id this process got again
                // (a restarted container reuses the same ids).
                logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__,
                           L"checkClientLauncherIsNotRunning", L"PID-file names this process, delete old PID-file",
                           L"pidFilePath", pidFilePath, L"pid", pid);
                deleteFile = true;
            } else if (create(pid)->isRunning()) {
                // A live process is the only case that keeps the file and fails the start.
                error = LocalizationSupport::getMessage("IDS_PIDFILE_EXISTS_PROCESS_RUNNING");
            } else {
                logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__,
                           L"checkClientLauncherIsNotRunning",
                           L"Process referenced in PID-file is not running, delete old PID-file", L"pidFilePath",
                           pidFilePath, L"pid", pid);
                deleteFile = true;
            }
        }
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"checkClientLauncherIsNotRunning",
                   L"PID-file access error, delete it", L"pidFilePath", pidFilePath, L"formatError", e.getMessage());
        deleteFile = true;
    }
    // error and deleteFile are never both set, and remove never throws, so the check fails only
    // through the error thrown below.
    if (deleteFile) {
        pidFile.remove();
    }
    if (!error.empty()) {
        throw LauncherException(ExitCode::PID_FILE_ERROR, error);
    }
}
