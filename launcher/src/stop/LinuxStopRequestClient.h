#pragma once

#include "StopRequestClient.h"

// The system calls of the stop protocol: "/proc/<pid>/status" and
// "/proc/<pid>/cmdline", and a process handle (pidfd) through which the
// signals are sent and the end of the process is awaited. Without a handle
// (a kernel without pidfds) the signals go by process id.
class LinuxStopRequestClient : public StopRequestClient {
public:
    explicit LinuxStopRequestClient(int pid);
    ~LinuxStopRequestClient() override;
    LinuxStopRequestClient(const LinuxStopRequestClient&) = delete;
    LinuxStopRequestClient& operator=(const LinuxStopRequestClient&) = delete;

    bool isRunning() override;
    std::vector<std::wstring> getCommandLine() override;
    StopRequestResult sendStopRequest(bool fast) override;
    StopRequestResult terminateProcess() override;
    void openHandle() override;
    void waitForEnd(unsigned long milliseconds) override;
    bool runsAsUser(uid_t uid) override;
    bool effectiveUser(uid_t& uid) override;

private:
    // The real, effective and saved user ids of the "Uid:" line of the
    // process's status entry, read while the process runs.
    bool readUserIds(unsigned long ids[3]);
    // Sends sig through the handle, or by process id without one; 0 or errno.
    int sendSignal(int sig, bool queued);

    int pidFd = -1;
    // The handle was asked for and the process was gone already.
    bool gone = false;
};
