#include "InventoryAndEnvJavaFinder.h"

#include "IConsole.h"
#include "IInventory.h"
#include "IJavaChecker.h"
#include "IProcessUtils.h"
#include "RelativeJavaPath.h"
#include "StdoutErrorPrinter.h"

InventoryAndEnvJavaFinder::InventoryAndEnvJavaFinder(IInventory* inventory, IJavaChecker* checker, IConsole* console,
                                                     IProcessUtils* processUtils)
    : inventory(inventory), checker(checker), console(console), lastError(), processUtils(processUtils) {}

JavaFinderResult InventoryAndEnvJavaFinder::find(int minimalVersion) {
    inventory->load();
    if (!inventory->getLastError().empty()) {
        // Without a working inventory JAVA_HOME is not trusted either.
        lastError = inventory->getLastError();
        return JavaFinderResult();
    }

    std::wstring javaHome;
    {
        StdoutErrorPrinter printer(console);
        javaHome = inventory->findJava(minimalVersion, &printer);
    }
    if (!inventory->getLastError().empty()) {
        lastError = inventory->getLastError();
    }
    if (!javaHome.empty()) {
        return JavaFinderResult{javaHome, false};
    }

    // A value cut at an invalid byte could name another, existing Java home.
    std::wstring envJavaHome = processUtils->getStrictEnv(L"JAVA_HOME");
    // A relative value is looked up in the start directory: as root, that
    // directory is judged before anything is read there.
    requireStartDirectoryForRelativePath(envJavaHome, JavaPathKind::JavaHome);
    if (!envJavaHome.empty() && checker->check(envJavaHome, minimalVersion)) {
        return JavaFinderResult{envJavaHome, true};
    }
    return JavaFinderResult();
}

const std::wstring& InventoryAndEnvJavaFinder::getLastError() const {
    return lastError;
}
