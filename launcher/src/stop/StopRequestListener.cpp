#include "StopRequestListener.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "LinuxStopRequestListener.h"
#include "LogMessage.h"
#include "Logger.h"

namespace {

// The published listener. Signal handlers and notifying threads count
// themselves in inUse before they read it and out after they are done with it,
// so a listener that was withdrawn is destroyed only when no one can still
// hold its address.
std::atomic<LinuxStopRequestListener*> published{nullptr};
std::atomic<int> inUse{0};

// Stop signals that came while no listener was published, kept for the next
// one: RECORDING while the record catchStopSignalsEarly opened is open, and a
// bit for each kind recorded. create closes it and hands the kinds over.
constexpr unsigned RECORDING = 1u;
constexpr unsigned SIMPLE_RECORDED = 2u;
constexpr unsigned FAST_RECORDED = 4u;
std::atomic<unsigned> earlyStops{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used inside a signal handler");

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
        StopRequestListener::notifyStopSignal(false);
        break;
    case SIGUSR2:
        StopRequestListener::notifyStopSignal(true);
        break;
    default:
        break;
    }
    errno = savedErrno;
}

bool StopRequestListener::catchStopSignalsEarly() {
    // Open before the handlers are there, so that none of them finds it
    // closed.
    earlyStops.store(RECORDING);
    const bool installed = installStopSignalHandlers();
    // A stop signal blocked by whoever started the process would otherwise
    // never arrive; one already pending is delivered now, to the handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    return installed;
}

std::unique_ptr<ICancellableWait> StopRequestListener::create(int /*pid*/) {
    LinuxStopRequestListener* listener = new LinuxStopRequestListener();
    destroyWithdrawn(published.exchange(listener));
    // Published first, then closed: a handler that finds the record closed
    // finds this listener (see notifyStopSignal), so every early stop arrives
    // exactly once, through the record or directly.
    const unsigned early = earlyStops.exchange(0);
    if ((early & RECORDING) != 0) {
        for (const bool fast : {false, true}) {
            if ((early & (fast ? FAST_RECORDED : SIMPLE_RECORDED)) != 0) {
                logMessage(Logger::get(), LOG_INFO, L"StopRequestListener", LOG_WFILE, __LINE__, L"create",
                           L"Stop signal came before the service started", L"stopType",
                           fast ? L"stop fast" : L"simple stop");
                listener->notify(fast);
            }
        }
    }
    return std::unique_ptr<ICancellableWait>(new StopRequestListener());
}

void StopRequestListener::notifyCurrent(bool fast) {
    withPublished([fast](LinuxStopRequestListener& listener) { listener.notify(fast); });
}

void StopRequestListener::notifyStopSignal(bool fast) {
    inUse.fetch_add(1);
    LinuxStopRequestListener* listener = published.load();
    if (listener == nullptr) {
        const unsigned kind = fast ? FAST_RECORDED : SIMPLE_RECORDED;
        unsigned state = earlyStops.load();
        while ((state & RECORDING) != 0 && !earlyStops.compare_exchange_weak(state, state | kind)) {
        }
        // Closed (or never opened): create may have closed it after this
        // handler looked, and then published its listener before.
        listener = (state & RECORDING) != 0 ? nullptr : published.load();
    }
    if (listener != nullptr) {
        listener->notify(fast);
    }
    inUse.fetch_sub(1);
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
