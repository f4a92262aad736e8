#pragma once

#include <string>
#include <vector>

#include "JavaInfo.h"

// Chooses the Java home the installer runs: JAVA_HOME first, then the java
// found on PATH.
class IJavaResolver {
public:
    virtual JavaInfo resolve() = 0;
    virtual std::vector<std::wstring> getJavaHomeCandidates() = 0;
    virtual std::wstring getJavaHomeFromEnvironment() = 0;
    virtual std::wstring findJavaHome() = 0;
    virtual std::wstring getJavaExecutableName() = 0;
    [[noreturn]] virtual void throwJavaNotFound() = 0;

protected:
    ~IJavaResolver() = default;
};
