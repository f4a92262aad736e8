#pragma once

#include <string>
#include <vector>

// Finds the JVM library of a Java home.
class IJavaLibResolver {
public:
    // Full path of the home's libjvm.so; LauncherException code 4 when none.
    virtual std::wstring resolve(const std::wstring& javaHome) = 0;
    // The libraries to load before it, in load order.
    virtual std::vector<std::wstring> resolveDependencies(const std::wstring& libraryPath) = 0;
    virtual bool hasError() const = 0;
    virtual const std::wstring& getLastError() const = 0;
    virtual ~IJavaLibResolver() = default;
};
