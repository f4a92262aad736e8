#pragma once

#include <string>
#include <vector>

#include "IJavaLibResolver.h"

// Looks for libjvm.so in the places a Java home keeps it.
class JavaLibResolver : public IJavaLibResolver {
public:
    JavaLibResolver() = default;

    // The first existing candidate of getLibJvmSubPaths; code 4
    // "Cannot find JVM library" when none exists.
    std::wstring resolve(const std::wstring& javaHome) override;
    // Always empty: libjvm.so needs nothing loaded before it.
    std::vector<std::wstring> resolveDependencies(const std::wstring& libraryPath) override;
    bool hasError() const override;
    const std::wstring& getLastError() const override;

    // Sub-paths under a Java home, in the order they are tried; each is
    // followed by "libjvm.so".
    static const std::vector<std::wstring>& getLibJvmSubPaths();

private:
    std::wstring error;
};
