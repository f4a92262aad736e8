/*
 * Queries the inventory library for a Java home. load first lets the adapter load the library,
 * then resolves the query and error-text functions through it, stopping at the first failure and
 * keeping its message in lastError. findJava refuses to call into the library unless both
 * resolved, opens an isolate for the single query through GraalIsolateThreadGuard, and hands every
 * error text to the consumer.
 */
#include "Inventory.h"

#include "GraalIsolateThreadGuard.h"
#include "IInventoryErrorConsumer.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {
const wchar_t* const CLASS_NAME = L"Inventory";
const char* const FIND_JAVA_COMPONENT_SYMBOL = "findJavaComponent";
const char* const GET_LAST_ERROR_SYMBOL = "getLastError";
// The only architecture the launcher runs on.
const char* const ARCHITECTURE = "x86_64";
} // namespace

Inventory::Inventory(IGraalAdapter* adapter, IOsUtilsFactory* osUtilsFactory)
    : osUtilsFactory(osUtilsFactory),
      adapter(adapter),
      getLastErrorFunction(nullptr),
      findJavaComponentFunction(nullptr),
      lastError() {}

void Inventory::load() {
    adapter->load();
    if (!adapter->getLastError().empty()) {
        lastError = adapter->getLastError();
        return;
    }
    findJavaComponentFunction =
        reinterpret_cast<FindJavaComponentFunction>(adapter->getSymbol(FIND_JAVA_COMPONENT_SYMBOL));
    if (findJavaComponentFunction == nullptr) {
        lastError = formatMessage("IDS_INVENTORY_LIB_WRONG", adapter->getLibraryPath(), FIND_JAVA_COMPONENT_SYMBOL);
        return;
    }
    getLastErrorFunction = reinterpret_cast<GetLastErrorFunction>(adapter->getSymbol(GET_LAST_ERROR_SYMBOL));
    if (getLastErrorFunction == nullptr) {
        lastError = formatMessage("IDS_INVENTORY_LIB_WRONG", adapter->getLibraryPath(), GET_LAST_ERROR_SYMBOL);
    }
}

std::wstring Inventory::findJava(int minimalVersion, IInventoryErrorConsumer* consumer) {
    if (findJavaComponentFunction == nullptr || getLastErrorFunction == nullptr) {
        // Not loaded: calling into the library is impossible.
        return std::wstring();
    }
    GraalIsolateThreadGuard guard(adapter);
    // The adapter's error also covers a missing tear-down function, which load records even when
    // the create function works; either way the consumer receives the adapter's message.
    if (!adapter->getLastError().empty() || guard.getThread() == nullptr) {
        lastError = adapter->getLastError();
        consumer->consume(toUtf8(lastError).c_str());
        return std::wstring();
    }

    // The library does not depend on the path; an unknown one is passed empty.
    std::string launcherPath;
    try {
        launcherPath = toUtf8(osUtilsFactory->getProcessUtils()->getExecutablePath());
    } catch (const LauncherException&) {
    }

    // Flags are passed as 0 and the architecture as the fixed x86_64; a null result leaves
    // javaHome empty.
    const char* home =
        findJavaComponentFunction(guard.getThread(), minimalVersion, ARCHITECTURE, launcherPath.c_str(), 0);
    std::wstring javaHome;
    if (home != nullptr && !utf8ToWideStrict(home, javaHome)) {
        // A cut path would name another directory: not usable.
        logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"findJava",
                   L"Inventory returned a Java home that is not valid UTF-8", L"javaHome", home);
        javaHome.clear();
    }

    // The error text is asked for after every query, so lastError reflects this call and not an
    // earlier one; it reaches the consumer only when not null.
    const char* error = getLastErrorFunction(guard.getThread());
    lastError = toWide(error);
    if (error != nullptr) {
        consumer->consume(error);
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"findJava", L"Inventory answered",
               L"minimalJavaVersion", minimalVersion, L"javaHome", javaHome);
    // The guard tears the isolate down only after this, so both library texts were copied into
    // wide strings while it was still alive.
    return javaHome;
}

const std::wstring& Inventory::getLastError() const {
    return lastError;
}
