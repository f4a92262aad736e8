#pragma once

#include <cstdint>

class IServiceObject;

// The host of a service routine: keeps the service state and, in daemon
// mode, detaches the process before the routine runs.
class IService {
public:
    // Creates the process-wide service for the routine; the caller does not
    // delete the result, it lives until the process ends.
    static IService* create(IServiceObject* serviceObject, bool daemon);

    virtual int init() = 0;
    virtual void reportStartPending(int64_t milliseconds) = 0;
    virtual void reportRunning() = 0;
    virtual void reportStopPending(int64_t milliseconds) = 0;
    virtual void reportStopped() = 0;
    virtual ~IService() = default;
    virtual bool isDaemon() = 0;
};
