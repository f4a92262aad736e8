#include "StopRequestListener.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "LinuxStopRequestListener.h"

namespace {

// The published listener. Signal handlers and notifying threads count
// themselves in inUse before they read it and out after they are done with it,
// so a listener that was withdrawn is destroyed only when no one can still
// hold its address.
std::atomic<LinuxStopRequestListener*> published{nullptr};
std::atomic<int> inUse{0};

template <typename Action>
void withPublished(Action action) {
    inUse.fetch_add(1);
    LinuxStopRequestListener* listener = published.load();
    if (listener != nullptr) {
        action(*listener);
    }
    inUse.fetch_sub(1);
}

void destroyWithdrawn(LinuxStopRequestListener* listener) {
    if (listener == nullptr) {
        return;
    }
    while (inUse.load() != 0) {
        sched_yield();
    }
    delete listener;
}

} // namespace

extern "C" void stopRequestListenerSignalHandlerFunc(int signalNumber) {
    // Only atomics and a semaphore post happen below; errno is kept for the
    // code the signal interrupted.
    const int savedErrno = errno;
    switch (signalNumber) {
    case SIGUSR1:
    case SIGINT:
        StopRequestListener::notifyCurrent(false);
        break;
    case SIGUSR2:
        StopRequestListener::notifyCurrent(true);
        break;
    default:
        break;
    }
    errno = savedErrno;
}

std::unique_ptr<ICancellableWait> StopRequestListener::create(int /*pid*/) {
    LinuxStopRequestListener* listener = new LinuxStopRequestListener();
    destroyWithdrawn(published.exchange(listener));
    return std::unique_ptr<ICancellableWait>(new StopRequestListener());
}

void StopRequestListener::notifyCurrent(bool fast) {
    withPublished([fast](LinuxStopRequestListener& listener) { listener.notify(fast); });
}

void StopRequestListener::notifyCurrentServiceFinished() {
    withPublished([](LinuxStopRequestListener& listener) { listener.notifyServiceFinished(); });
}

void StopRequestListener::notify(bool fast) {
    notifyCurrent(fast);
}

void StopRequestListener::notifyServiceFinished() {
    notifyCurrentServiceFinished();
}

StopEventType StopRequestListener::waitForEvent() {
    LinuxStopRequestListener* listener = published.load(std::memory_order_acquire);
    return listener != nullptr ? listener->waitForEvent() : StopEventType::None;
}

StopRequestListener::~StopRequestListener() {
    destroyWithdrawn(published.exchange(nullptr));
}
