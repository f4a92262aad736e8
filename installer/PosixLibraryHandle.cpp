/*
 * Wraps a dlopen handle, or a null one together with the loader's message; unload sets handle to
 * null, so the destructor's later call does nothing.
 */
#include "PosixLibraryHandle.h"

#include <dlfcn.h>

#include <utility>

PosixLibraryHandle::PosixLibraryHandle(void* handle, std::wstring loadError)
    : handle(handle), loadError(std::move(loadError)) {}

PosixLibraryHandle::~PosixLibraryHandle() {
    unload();
}

void* PosixLibraryHandle::getSymbol(const std::string& name) {
    if (handle == nullptr) {
        return nullptr;
    }
    // Clearing dlerror first tells a symbol whose value is null apart from a failed lookup.
    dlerror();
    void* address = dlsym(handle, name.c_str());
    if (dlerror() != nullptr) {
        return nullptr;
    }
    return address;
}

bool PosixLibraryHandle::unload() {
    if (handle == nullptr) {
        return true;
    }
    const int result = dlclose(handle);
    handle = nullptr;
    return result == 0;
}

bool PosixLibraryHandle::isNull() {
    return handle == nullptr;
}

std::wstring PosixLibraryHandle::getLoadError() {
    return loadError;
}
