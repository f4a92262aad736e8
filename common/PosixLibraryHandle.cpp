/*
 * Wraps a handle from dlopen, with the text of any load failure, and closes it once. A null handle
 * stands for a library that failed to load: symbol lookup then yields null, and unloading
 * succeeds.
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
    // dlsym with a null handle would search the whole process (RTLD_DEFAULT).
    if (handle == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle, name.c_str());
    // A failed lookup is told by dlerror rather than by the returned address.
    if (dlerror() != nullptr) {
        return nullptr;
    }
    return address;
}

bool PosixLibraryHandle::unload() {
    if (handle == nullptr) {
        return true;
    }
    int result = dlclose(handle);
    // Cleared even when dlclose fails, so that the destructor never closes the same handle twice.
    handle = nullptr;
    return result == 0;
}

bool PosixLibraryHandle::isNull() {
    return handle == nullptr;
}

std::wstring PosixLibraryHandle::getLoadError() {
    return loadError;
}
