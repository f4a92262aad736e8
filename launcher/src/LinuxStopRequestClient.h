#pragma once

#include "StopRequestClient.h"

// The system calls of the stop protocol: "/proc/<pid>/status" and
// "/proc/<pid>/cmdline", sigqueue and kill.
class LinuxStopRequestClient : public StopRequestClient {
public:
    explicit LinuxStopRequestClient(int pid);

    bool isRunning() override;
    std::vector<std::wstring> getCommandLine() override;
    StopRequestResult sendStopRequest(bool fast) override;
    StopRequestResult terminateProcess() override;
    bool isPidFileOfProcess(const std::wstring& path) override;
};
