#pragma once

#include <string>

// The Java home found by a Java finder.
struct JavaFinderResult {
    // Empty when nothing was found.
    std::wstring javaHome;
    // True only when the home came from the JAVA_HOME environment variable.
    bool fromJavaHomeEnv = false;
};
