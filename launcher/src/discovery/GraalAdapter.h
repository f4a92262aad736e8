#pragma once

#include <memory>
#include <string>

#include "IGraalAdapter.h"

class ILibraryHandle;
class ISystemUtils;

// The inventory library loaded from a path, with its isolate functions.
class GraalAdapter : public IGraalAdapter {
public:
    // Nothing is loaded until load().
    GraalAdapter(const std::wstring& libraryPath, ISystemUtils* systemUtils);
    // Logs isolates that were never torn down and unloads the library.
    ~GraalAdapter() override;

    GraalAdapter(const GraalAdapter&) = delete;
    GraalAdapter& operator=(const GraalAdapter&) = delete;

    void load() override;
    GraalIsolateThread* createIsolateAndAttache() override;
    void tearDownIsolate(GraalIsolateThread* thread) override;
    void* getSymbol(const std::string& name) override;
    const std::wstring& getLibraryPath() const override;
    const std::wstring& getLastError() const override;

private:
    ISystemUtils* systemUtils;
    std::wstring libraryPath;
    std::shared_ptr<ILibraryHandle> library;
    GraalCreateIsolateFunction graalCreateIsolate;
    GraalTearDownIsolateFunction graalTearDownIsolate;
    int createdIsolatesCounter;
    std::wstring lastError;
};
