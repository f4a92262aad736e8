#pragma once

#include <string>
#include <vector>

// A resolved Java runtime.
struct JavaInfo {
    std::wstring javaHome;                  // absolute path of the Java home
    std::wstring libJvmPath;                // its 64-bit libjvm.so
    std::vector<std::wstring> dependencies; // libraries to load before libjvm.so, in order
};
