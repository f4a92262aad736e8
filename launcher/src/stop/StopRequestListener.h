#pragma once

#include <memory>

#include "ICancellableWait.h"

// Owning handle of the one process-wide LinuxStopRequestListener; every
// operation forwards to the listener published by create.
class StopRequestListener : public ICancellableWait {
public:
    // Builds a LinuxStopRequestListener (which installs the signal handlers)
    // and publishes it; a listener published earlier is destroyed. pid is not
    // used. Failure: LauncherException code 20.
    static std::unique_ptr<ICancellableWait> create(int pid);

    // notify on the published listener; nothing when there is none. Used by
    // the signal handler.
    static void notifyCurrent(bool fast);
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
