#pragma once

#include <string>

#include "JavaFinderResult.h"

// Finds a Java home when none is configured.
class IJavaFinder {
public:
    // A home of at least the minimal version, or an empty result.
    virtual JavaFinderResult find(int minimalVersion) = 0;
    // The last error seen while finding; empty when none.
    virtual const std::wstring& getLastError() const = 0;
    virtual ~IJavaFinder() = default;
};
