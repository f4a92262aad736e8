#pragma once

#include <atomic>
#include <cstdint>

#include "IService.h"
#include "IServiceObject.h"

enum ServiceState : int32_t {
    SERVICE_NOT_INITIALIZED = 0,
    SERVICE_RUNNING = 1,
    SERVICE_STOPPING = 2,
    SERVICE_STOPPED = 3,
};

class LinuxService : public IService {
public:
    LinuxService(IServiceObject* serviceObject, bool daemon);

    int init() override;
    void reportStartPending(int64_t milliseconds) override;
    void reportRunning() override;
    void reportStopPending(int64_t milliseconds) override;
    void reportStopped() override;
    bool isDaemon() override;

    // Runs the service routine (detaching first in daemon mode) and returns
    // its exit code.
    int start();
    // The stop path of a service host; the launcher itself is stopped by
    // signals and does not call it.
    void stop();

    int32_t getState() const { return state.load(std::memory_order_acquire); }

    static void setCurrent(LinuxService* service);
    static LinuxService* getCurrent();

private:
    void setState(int32_t value) { state.store(value, std::memory_order_release); }

    IServiceObject* serviceObject;
    std::atomic<int32_t> state;
    bool daemonFlag;
};
