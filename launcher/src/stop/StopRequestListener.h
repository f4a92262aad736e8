#pragma once

#include <memory>

#include "ICancellableWait.h"

// Owning handle of the one process-wide LinuxStopRequestListener; every
// operation forwards to the listener published by create.
class StopRequestListener : public ICancellableWait {
public:
    // Catches the stop signals before any listener exists: installs the
    // handler for SIGUSR1, SIGUSR2 and SIGINT and unblocks them, so that a
    // stop signal that comes from now on, or was pending (blocked) since the
    // exec, is recorded instead of ending the process, until create hands it
    // to the listener. A record left from an earlier call is dropped. Call it
    // while no listener is published. Returns false when a handler cannot be
    // installed; the listener's own construction reports that later.
    static bool catchStopSignalsEarly();

    // Builds a LinuxStopRequestListener (which installs the signal handlers)
    // and publishes it; a listener published earlier is destroyed. Stop
    // signals recorded since catchStopSignalsEarly reach the first listener
    // created after it, each kind once, as if they came now; from then on a
    // signal without a listener is dropped again. pid is not used. Failure:
    // LauncherException code 20.
    static std::unique_ptr<ICancellableWait> create(int pid);

    // notify on the published listener; nothing when there is none.
    static void notifyCurrent(bool fast);
    // A stop signal of that kind (the signal handler): notify on the
    // published listener; when there is none, recorded for the next listener
    // while catchStopSignalsEarly's record is open, else dropped.
    static void notifyStopSignal(bool fast);
    // notifyServiceFinished on the published listener; nothing when there is
    // none. Used when the service's start method ends and when the JVM exits.
    static void notifyCurrentServiceFinished();

    void notify(bool fast) override;
    void notifyServiceFinished() override;
    // waitForEvent of the published listener; None when there is none.
    StopEventType waitForEvent() override;

    // Withdraws the published listener and destroys it once no signal handler
    // or notifying thread uses it any more. The signal handlers stay installed
    // and then do nothing. Destroy the handle on the waiting thread, not while
    // it waits.
    ~StopRequestListener() override;

private:
    StopRequestListener() = default;
};
