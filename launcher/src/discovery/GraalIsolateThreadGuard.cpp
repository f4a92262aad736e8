#include "GraalIsolateThreadGuard.h"

GraalIsolateThreadGuard::GraalIsolateThreadGuard(IGraalAdapter* adapter)
    : adapter(adapter), thread(adapter->createIsolateAndAttache()) {}

GraalIsolateThreadGuard::~GraalIsolateThreadGuard() {
    try {
        adapter->tearDownIsolate(thread);
    } catch (...) {
        // Leaving a scope must not throw; the adapter logs a count that stays off.
    }
}

GraalIsolateThread* GraalIsolateThreadGuard::getThread() const {
    return thread;
}
