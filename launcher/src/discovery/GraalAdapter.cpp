/*
 * Wraps the inventory library: load asks the system utilities for a library handle and resolves
 * the isolate create and tear-down functions, recording the first failure in lastError instead of
 * throwing. createIsolateAndAttache and tearDownIsolate call those functions and keep a count of
 * isolates currently alive, which the destructor reports when it is not zero before unloading the
 * library. getSymbol lets callers resolve further entry points from the same handle.
 */
#include "GraalAdapter.h"

#include "ILibraryHandle.h"
#include "ISystemUtils.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"

namespace {
const wchar_t* const CLASS_NAME = L"GraalAdapter";
const char* const CREATE_ISOLATE_SYMBOL = "graal_create_isolate";
const char* const TEAR_DOWN_ISOLATE_SYMBOL = "graal_tear_down_isolate";
} // namespace

GraalAdapter::GraalAdapter(const std::wstring& libraryPath, ISystemUtils* systemUtils)
    : systemUtils(systemUtils),
      libraryPath(libraryPath),
      library(),
      graalCreateIsolate(nullptr),
      graalTearDownIsolate(nullptr),
      createdIsolatesCounter(0),
      lastError() {}

GraalAdapter::~GraalAdapter() {
    try {
        // Each successful create adds one and each tear-down of a non-null thread subtracts one,
        // so any other value means isolates were left alive.
        if (createdIsolatesCounter != 0) {
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"~GraalAdapter",
                       L"Inconsistent Graal isolates count", L"createdIsolatesCounter", createdIsolatesCounter);
        }
        if (library && !library->isNull()) {
            library->unload();
            library.reset();
            Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"~GraalAdapter",
                               L"Inventory library unloaded");
        }
    } catch (...) {
        // A destructor must not throw; the records are only lost.
    }
}

void GraalAdapter::load() {
    library = systemUtils->loadLibrary(libraryPath);
    // A failed load still yields a handle object that reports its own load error; the function
    // pointers stay null, so createIsolateAndAttache and getSymbol later return null.
    if (library->isNull()) {
        lastError = formatMessage("IDS_INVENTORY_LIB_ABSENT", libraryPath, library->getLoadError());
        return;
    }
    graalCreateIsolate = reinterpret_cast<GraalCreateIsolateFunction>(library->getSymbol(CREATE_ISOLATE_SYMBOL));
    if (graalCreateIsolate == nullptr) {
        lastError = formatMessage("IDS_INVENTORY_LIB_WRONG", libraryPath, CREATE_ISOLATE_SYMBOL);
        return;
    }
    // The tear-down symbol is resolved only when the create symbol was found; each missing symbol
    // names itself in the message.
    graalTearDownIsolate = reinterpret_cast<GraalTearDownIsolateFunction>(library->getSymbol(TEAR_DOWN_ISOLATE_SYMBOL));
    if (graalTearDownIsolate == nullptr) {
        lastError = formatMessage("IDS_INVENTORY_LIB_WRONG", libraryPath, TEAR_DOWN_ISOLATE_SYMBOL);
    }
}

GraalIsolateThread* GraalAdapter::createIsolateAndAttache() {
    if (graalCreateIsolate == nullptr) {
        // Not loaded: the load already recorded why.
        return nullptr;
    }
    GraalIsolateThread* thread = nullptr;
    // No creation parameters and no isolate out-pointer are passed; only the thread pointer is
    // filled in.
    int result = graalCreateIsolate(nullptr, nullptr, &thread);
    if (result != 0) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"createIsolateAndAttache",
                   L"Cannot initialize Graal VM. Code %d.", result);
        lastError = formatMessage("IDS_INVENTORY_GRAAL_INIT_FAIL", result);
        return nullptr;
    }
    // Counted only on success, so a failed create needs no tear-down.
    ++createdIsolatesCounter;
    return thread;
}

void GraalAdapter::tearDownIsolate(GraalIsolateThread* thread) {
    if (thread == nullptr || graalTearDownIsolate == nullptr) {
        return;
    }
    --createdIsolatesCounter;
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"tearDownIsolate",
                       L"Uninitializing Graal VM library");
    graalTearDownIsolate(thread);
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"tearDownIsolate",
                       L"Graal VM library uninitialized");
}

void* GraalAdapter::getSymbol(const std::string& name) {
    if (!library || library->isNull()) {
        return nullptr;
    }
    return library->getSymbol(name);
}

const std::wstring& GraalAdapter::getLibraryPath() const {
    return libraryPath;
}

const std::wstring& GraalAdapter::getLastError() const {
    return lastError;
}
