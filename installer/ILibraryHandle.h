#pragma once

#include <string>

// A shared library loaded with dlopen; unloads on destruction.
class ILibraryHandle {
public:
    virtual ~ILibraryHandle() = default;
    // Address of the symbol, null when it is not found.
    virtual void* getSymbol(const std::string& name) = 0;
    // true when the library was closed or was not loaded.
    virtual bool unload() = 0;
    // true when loading failed or after unload.
    virtual bool isNull() = 0;
    // The loader's own error text when loading failed, "" otherwise.
    virtual std::wstring getLoadError() = 0;
};
