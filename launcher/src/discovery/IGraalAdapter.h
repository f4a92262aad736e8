#pragma once

#include <string>

// Opaque isolate thread of the inventory library (a native image): every call
// into the library runs inside one.
struct GraalIsolateThread;

// Entry points of the inventory library, as the launcher calls them.
using GraalCreateIsolateFunction = int (*)(void* parameters, void* isolate, GraalIsolateThread** thread);
using GraalTearDownIsolateFunction = int (*)(GraalIsolateThread* thread);
using FindJavaComponentFunction = const char* (*)(GraalIsolateThread* thread, int minimalJavaVersion,
                                                  const char* architecture, const char* launcherPath, int flags);
using GetLastErrorFunction = const char* (*)(GraalIsolateThread* thread);

// Loads the inventory library and manages its isolates.
class IGraalAdapter {
public:
    // Loads the library and resolves the isolate functions; failures only set
    // the last error.
    virtual void load() = 0;
    // A new isolate thread, or null (then the last error is set).
    virtual GraalIsolateThread* createIsolateAndAttache() = 0;
    // Tears the thread's isolate down; a null thread is ignored.
    virtual void tearDownIsolate(GraalIsolateThread* thread) = 0;
    // The library's symbol of that name, or null.
    virtual void* getSymbol(const std::string& name) = 0;
    virtual const std::wstring& getLibraryPath() const = 0;
    // Empty when no error occurred.
    virtual const std::wstring& getLastError() const = 0;
    virtual ~IGraalAdapter() = default;
};
