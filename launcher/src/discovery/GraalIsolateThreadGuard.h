#pragma once

#include "IGraalAdapter.h"

// One isolate thread of the inventory library for the lifetime of a scope.
class GraalIsolateThreadGuard {
public:
    // Creates the isolate thread; it is null when creation failed.
    explicit GraalIsolateThreadGuard(IGraalAdapter* adapter);
    // Tears the isolate down; never throws.
    ~GraalIsolateThreadGuard();

    GraalIsolateThreadGuard(const GraalIsolateThreadGuard&) = delete;
    GraalIsolateThreadGuard& operator=(const GraalIsolateThreadGuard&) = delete;

    GraalIsolateThread* getThread() const;

private:
    IGraalAdapter* adapter;
    GraalIsolateThread* thread;
};
