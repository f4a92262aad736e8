#pragma once

#include "LauncherException.h"

// A value that may be absent. Asking an empty optional for its value is an
// internal error (exit code 21).
template <typename T>
class SimpleOptional {
public:
    SimpleOptional() : empty(true), heldValue() {}
    SimpleOptional(T v) : empty(false), heldValue(v) {} // NOLINT: implicit by design
    SimpleOptional(const SimpleOptional& other) = default;
    SimpleOptional& operator=(const SimpleOptional& other) = default;
    virtual ~SimpleOptional() = default;

    bool hasValue() const { return !empty; }

    T value() const {
        if (empty) {
            throw makeInternalError(L"Asking value of empty optional");
        }
        return heldValue;
    }

    static SimpleOptional none() { return SimpleOptional(); }
    static SimpleOptional of(T v) { return SimpleOptional(v); }

private:
    bool empty;
    T heldValue;
};
