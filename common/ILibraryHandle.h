#pragma once

#include <string>

// A loaded shared library; unloaded when the last holder releases it.
class ILibraryHandle {
public:
    virtual ~ILibraryHandle() = default;

    // Address of the symbol; null when not found.
    virtual void* getSymbol(const std::string& name) = 0;
    // true when closed now or not loaded.
    virtual bool unload() = 0;
    // true when loading failed or after unload.
    virtual bool isNull() = 0;
    // The loader's error text at load time; empty after a successful load.
    virtual std::wstring getLoadError() = 0;
};
