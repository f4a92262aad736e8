#pragma once

#include <string>

// Decides whether a Java home is usable.
class IJavaChecker {
public:
    // True when the home holds a 64-bit runtime of at least the minimal version.
    virtual bool check(const std::wstring& javaHome, int minimalVersion) = 0;
    virtual ~IJavaChecker() = default;
};
