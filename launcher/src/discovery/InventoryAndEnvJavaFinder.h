#pragma once

#include <string>

#include "IJavaFinder.h"

class IConsole;
class IInventory;
class IJavaChecker;
class IProcessUtils;

// Asks the inventory library for a Java home; when the library loaded but
// found none, falls back to JAVA_HOME if its release file fits.
class InventoryAndEnvJavaFinder : public IJavaFinder {
public:
    // None of the arguments is owned. The console prints the inventory's
    // errors; the process utilities read the environment.
    InventoryAndEnvJavaFinder(IInventory* inventory, IJavaChecker* checker, IConsole* console,
                              IProcessUtils* processUtils);

    InventoryAndEnvJavaFinder(const InventoryAndEnvJavaFinder&) = delete;
    InventoryAndEnvJavaFinder& operator=(const InventoryAndEnvJavaFinder&) = delete;

    // Failures come back as an empty result and getLastError; only a release
    // file that exists but cannot be read throws (the file utilities' error),
    // and, as root, a relative JAVA_HOME whose start directory is refused
    // (RelativeJavaPathRefused, before its release file is read).
    JavaFinderResult find(int minimalVersion) override;
    const std::wstring& getLastError() const override;

private:
    IInventory* inventory;
    IJavaChecker* checker;
    IConsole* console;
    std::wstring lastError;
    IProcessUtils* processUtils;
};
