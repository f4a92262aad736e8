#pragma once

#include <semaphore.h>

#include <atomic>

#include "ICancellableWait.h"

// Turns SIGUSR1 and SIGINT (simple stop), SIGUSR2 (fast stop) and the
// service's own end into events for the thread that runs the service loop.
// Signal handlers only set an atomic flag and post a semaphore.
class LinuxStopRequestListener : public ICancellableWait {
public:
    // Initialises the semaphore and installs stopRequestListenerSignalHandlerFunc
    // for SIGUSR1, SIGUSR2 and SIGINT (SA_RESTART, empty mask). Failure:
    // LauncherException code 20 (IDS_CANNOT_START_WAITING_FOR_STOP_SIGNAL).
    LinuxStopRequestListener();
    ~LinuxStopRequestListener() override;

    LinuxStopRequestListener(const LinuxStopRequestListener&) = delete;
    LinuxStopRequestListener& operator=(const LinuxStopRequestListener&) = delete;

    void notify(bool fast) override;
    void notifyServiceFinished() override;
    // Returns None at once when both kinds are recorded and were reported by
    // earlier waits; otherwise waits for one wake-up: FastStop when a fast stop
    // was recorded and not yet reported, else SimpleStop. Only one thread
    // waits.
    StopEventType waitForEvent() override;

private:
    sem_t semaphore;
    std::atomic<bool> fastFlag;
    std::atomic<bool> simpleFlag;
    // Which kinds a wait has reported; touched by the waiting thread only.
    bool fastReported;
    bool simpleReported;
};

// Installs stopRequestListenerSignalHandlerFunc for SIGUSR1, then SIGUSR2,
// then SIGINT (SA_RESTART, empty mask). False, with errno set, at the first
// sigaction that fails; the handlers installed before it stay.
bool installStopSignalHandlers();

// The handler installed for SIGUSR1, SIGUSR2 and SIGINT. It notifies the
// listener that StopRequestListener published, and is defined beside it.
extern "C" void stopRequestListenerSignalHandlerFunc(int signalNumber);
