#pragma once

#include <memory>
#include <string>

#include "ILibraryHandle.h"

// System operations.
class ISystemUtils {
public:
    virtual ~ISystemUtils() = default;

    // Local time as "%04d/%02d/%02d-%02d:%02d:%02d.%03d".
    virtual std::wstring getTimeStamp() = 0;
    // "(errno) text" of the current errno; call right after the failure.
    virtual std::wstring getLastErrorText() = 0;
    // Language and territory such as ru_RU; "en_US" for C/POSIX/unset.
    virtual std::wstring getLocaleName() = 0;
    // Language such as ru; "en" for C/POSIX/unset.
    virtual std::wstring getLanguage() = 0;
    // Never throws: a failed load gives a handle whose isNull is true.
    virtual std::shared_ptr<ILibraryHandle> loadLibrary(const std::wstring& path) = 0;
};

// The platform code: 1 for Linux.
int getOsType();
