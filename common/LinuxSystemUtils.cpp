/*
 * Supplies the Linux answers to the system-utility queries: a local time stamp, the text of the
 * current errno, locale and language names taken from the environment's character-type locale, and
 * loading a shared library into a handle object. Both locale queries go through currentLocaleName,
 * which sets the process's LC_CTYPE locale each time it is called.
 */
#include "LinuxSystemUtils.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "PosixLibraryHandle.h"
#include "StringUtils.h"
#include "TimeStamp.h"

int getOsType() {
    return 1;
}

std::wstring LinuxSystemUtils::getTimeStamp() {
    return toWide(formatLocalTimeStamp());
}

std::wstring LinuxSystemUtils::getLastErrorText() {
    // Read first and written back before returning, so the conversions below cannot change the
    // errno a caller still inspects.
    int error = errno;
    char buffer[256] = {0};
    // The GNU strerror_r returns the text (which may not be in buffer).
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    std::wstring result = L"(" + toWString(static_cast<long>(error)) + L") " + toWide(text);
    errno = error;
    return result;
}

namespace {

// Sets the character-type locale from the environment and returns its name;
// empty for the default (unset, C or POSIX).
std::string currentLocaleName() {
    const char* name = std::setlocale(LC_CTYPE, "");
    std::string result = name == nullptr ? std::string() : std::string(name);
    if (result == "C" || result == "POSIX") {
        return std::string();
    }
    return result;
}

} // namespace

std::wstring LinuxSystemUtils::getLocaleName() {
    std::string name = currentLocaleName();
    if (name.empty()) {
        return L"en_US";
    }
    // Cuts off the codeset and modifier: "ru_RU.UTF-8" gives "ru_RU".
    return toWide(name.substr(0, name.find_first_of(".@")));
}

std::wstring LinuxSystemUtils::getLanguage() {
    std::string name = currentLocaleName();
    if (name.empty()) {
        return L"en";
    }
    // Also cuts at the territory: "ru_RU.UTF-8" gives "ru".
    return toWide(name.substr(0, name.find_first_of("_.@")));
}

std::shared_ptr<ILibraryHandle> LinuxSystemUtils::loadLibrary(const std::wstring& path) {
    void* handle = dlopen(toUtf8(path).c_str(), RTLD_NOW | RTLD_GLOBAL);
    std::wstring loadError;
    if (handle == nullptr) {
        const char* error = dlerror();
        loadError = toWide(error);
    }
    // A handle object is returned even when loading fails, then holding a null handle and the
    // dlerror text.
    return std::make_shared<PosixLibraryHandle>(handle, loadError);
}
