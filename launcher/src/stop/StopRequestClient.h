#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "SimpleOptional.h"

class IConsole;

// Outcome of a stop request.
enum class StopRequestResult : int {
    // No such process: nothing to stop.
    NotFound = 0,
    // The stop signal was delivered and the process has ended.
    Stopped = 1,
    // The process is still running (wait limit reached, kill failed, or the
    // signal could not be sent for another reason while the process exists).
    StillRunning = 2,
    // The process was killed with SIGKILL and is gone.
    Killed = 3,
    // Not permitted to signal the process.
    NotPermitted = 4,
};

// The sending side of the stop protocol between two launcher processes, and
// the start-mode guard against running a second instance. The static
// operations hold the protocol; the virtual ones are the system calls.
class StopRequestClient {
public:
    explicit StopRequestClient(int pid);

    // The process exists and is neither a zombie nor dead.
    virtual bool isRunning() = 0;
    virtual ~StopRequestClient();
    // The arguments of the process; empty when they cannot be read.
    virtual std::vector<std::wstring> getCommandLine() = 0;
    // SIGUSR2 (fast) or SIGUSR1: Stopped when sent, NotFound, NotPermitted, or
    // StillRunning for another failure while the process exists.
    virtual StopRequestResult sendStopRequest(bool fast) = 0;
    // SIGKILL: Killed when sent, Stopped when the process had already ended
    // by itself, StillRunning when not sent.
    virtual StopRequestResult terminateProcess() = 0;
    // Takes a handle on the process, once, before its command line is read
    // and before the first signal: from then on the signals reach that
    // process only, even when its id is reused meanwhile.
    virtual void openHandle() = 0;
    // Waits up to milliseconds; returns earlier when the process ends.
    virtual void waitForEnd(unsigned long milliseconds) = 0;
    // The process runs as uid: its real, effective and saved user ids.
    virtual bool runsAsUser(uid_t uid) = 0;
    // The user the process runs as (its effective user id, the owner of
    // the files it creates), read while the handle shows it running; false
    // when it cannot be told.
    virtual bool effectiveUser(uid_t& uid) = 0;

    int getPid() const;

    // A LinuxStopRequestClient for the process.
    static std::unique_ptr<StopRequestClient> create(int pid);

    // Stop mode: asks the process to stop (fast or simple), waits for it
    // without limit or up to timeout milliseconds and then kills it, removes
    // a killed instance's PID file (pidFilePath when not empty, else the path
    // that follows "--pidfile" in the process's command line), prints the
    // outcome on the console's error stream and returns the exit code:
    // 0 stopped or killed, 11 not found, 12 not permitted or still running,
    // 21 any other outcome.
    // With pidFilePath, the process is stopped only while a running launcher
    // holds that file's lock and the file names the process (otherwise
    // nothing is signalled: 11), and only when the file is what a launcher
    // leaves and, as root, another user's file names a process of that user
    // (else 12; see checkPidFileHolder). A PID file found in the process's
    // command line is removed after a kill only when it belongs to the user
    // the process ran as, taken before the signal.
    static int stop(StopRequestClient& client, const std::wstring& pidFilePath,
                    const SimpleOptional<unsigned long>& timeout, bool fast, IConsole& console);

    // The argument that follows the first argument equal to "--pidfile" in the
    // process's command line; empty when there is none.
    static std::wstring getPidFilePath(StopRequestClient& client);

    // Sends the stop signal, waits, and with a time-out kills the process when
    // it is still running afterwards. A kill counts as Killed only once the
    // process is confirmed gone; otherwise StillRunning.
    static StopRequestResult askToStop(StopRequestClient& client, const SimpleOptional<unsigned long>& timeout,
                                       bool fast);

    // Looks every 100 ms while fewer than limitMilliseconds have passed,
    // waiting on the process in between: Stopped as soon as the process is
    // gone, StillRunning at the limit.
    static StopRequestResult waitForTermination(StopRequestClient& client, unsigned long limitMilliseconds);

    // Removes the PID file of an instance that was killed: 0 nothing to
    // remove (missing or empty path), 1 removed, 2 not removed (a directory,
    // or deleting failed).
    static int cleanupPidFileAfterClientShutdown(const std::wstring& path);

    // Like cleanupPidFileAfterClientShutdown for a path taken from the killed
    // process's command line: the file is removed only when the path is
    // absolute and names a regular file of the process's user (user, taken
    // before the signal; none when it could not be told) whose whole content
    // is the process's id in decimal, checked on the file that is removed
    // (PidFile::removeIfStale); otherwise it is left alone, logged, and the
    // result is 2. An empty path names nothing: 0.
    static int cleanupPidFileOfKilledProcess(StopRequestClient& client, const std::wstring& path,
                                             const SimpleOptional<uid_t>& user);

    // Stop mode with the stop command's own PID file, after openHandle:
    // Stopped when the stop may go on; NotFound when no running launcher
    // holds the file or the file no longer names the process; NotPermitted
    // for a file that is not what a launcher leaves (anything but a regular
    // file with a single link that neither group nor others can write), and,
    // while this process runs as root, for another user's file naming a
    // process that does not run as that user.
    static StopRequestResult checkPidFileHolder(StopRequestClient& client, const std::wstring& path);

    // Start mode: takes the lock of the PID file at pidFilePath for the rest
    // of this process's life (PidFile::lock), replacing a stale file; refuses
    // to start (LauncherException code 3, IDS_PIDFILE_EXISTS_PROCESS_RUNNING)
    // while another running launcher holds it. A file that cannot be created
    // or locked is code 3 as well. An empty path checks nothing.
    // lookupPath: see PidFile::PidFile.
    static void checkClientLauncherIsNotRunning(const std::wstring& pidFilePath,
                                                const std::wstring& lookupPath = std::wstring());

private:
    int pid;
};
