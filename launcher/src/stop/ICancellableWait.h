#pragma once

// What a wait for a stop event ended with.
enum class StopEventType : int {
    // Both kinds of stop were recorded and reported: nothing further can come.
    None = 0,
    // A simple stop (SIGUSR1, SIGINT), or the service's start method ended, or
    // the JVM exited.
    SimpleStop = 1,
    // A fast stop (SIGUSR2).
    FastStop = 2,
};

// A wait for stop requests that other threads (or signal handlers) end.
class ICancellableWait {
public:
    // Records a stop request of that kind and wakes the waiter; a repeated
    // request of the same kind wakes nobody. Safe inside a signal handler.
    virtual void notify(bool fast) = 0;
    // Blocks until the next event (see StopEventType).
    virtual StopEventType waitForEvent() = 0;
    virtual ~ICancellableWait();
    // Records that the service's start method ended or the JVM exited: counts
    // as a simple stop and wakes the waiter every time, also after an earlier
    // simple stop. Safe inside a signal handler.
    virtual void notifyServiceFinished() = 0;
};
