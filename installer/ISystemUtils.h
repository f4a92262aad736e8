#pragma once

#include <memory>
#include <string>

#include "ILibraryHandle.h"

// System operations. Never deleted through this interface.
class ISystemUtils {
public:
    // Local time "YYYY/MM/DD-hh:mm:ss.mmm".
    virtual std::wstring getTimeStamp() = 0;
    // "(errno) text" of the current errno.
    virtual std::wstring getLastErrorText() = 0;
    // Language and territory of LC_CTYPE, such as ru_RU; "en_US" for C/POSIX.
    virtual std::wstring getLocaleName() = 0;
    // Language alone, such as ru; "en" for C/POSIX.
    virtual std::wstring getLanguage() = 0;
    // dlopen(RTLD_NOW | RTLD_GLOBAL); a failed load gives a handle whose
    // isNull is true and whose getLoadError holds the loader's text.
    virtual std::unique_ptr<ILibraryHandle> loadLibrary(const std::wstring& path) = 0;

protected:
    ~ISystemUtils() = default;
};
