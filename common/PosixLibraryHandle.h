/*
 * Holds a dlopen handle with its load error text, and closes the handle when the object is
 * destroyed.
 */
#pragma once

#include "ILibraryHandle.h"

class PosixLibraryHandle : public ILibraryHandle {
public:
    PosixLibraryHandle(void* handle, std::wstring loadError);
    ~PosixLibraryHandle() override;

    /* Copies are deleted because two copies would dlclose the same handle. */
    PosixLibraryHandle(const PosixLibraryHandle&) = delete;
    PosixLibraryHandle& operator=(const PosixLibraryHandle&) = delete;

    void* getSymbol(const std::string& name) override;
    bool unload() override;
    bool isNull() override;
    std::wstring getLoadError() override;

private:
    void* handle;
    std::wstring loadError;
};
