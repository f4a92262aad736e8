/*
 * Gives POSIX time stamps, errno text, locale facts and dynamic loading. Locale answers come from
 * setlocale on the environment, and an unset, C or POSIX locale maps to English.
 */
#include "PosixSystemUtils.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "PosixLibraryHandle.h"
#include "StringUtils.h"

namespace {

// The character-type locale as set from the environment; "" when unset.
std::string currentLocaleName() {
    // As a side effect, each call sets the process's character-type locale from LC_ALL, LC_CTYPE
    // or LANG.
    const char* name = std::setlocale(LC_CTYPE, "");
    return name != nullptr ? std::string(name) : std::string();
}

bool isDefaultLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX";
}

} // namespace

std::wstring PosixSystemUtils::getTimeStamp() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    // Large enough for any int in every field, so nothing is cut.
    char buffer[80] = {0};
    // Format: year/month/day-hour:minute:second.milliseconds, local time.
    std::snprintf(buffer, sizeof(buffer), "%04d/%02d/%02d-%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
    return toWide(buffer);
}

std::wstring PosixSystemUtils::getLastErrorText() {
    const int error = errno;
    return L"(" + toWString(static_cast<long>(error)) + L") " + toWide(std::strerror(error));
}

std::wstring PosixSystemUtils::getLocaleName() {
    const std::string name = currentLocaleName();
    if (isDefaultLocale(name)) {
        return L"en_US";
    }
    // Example: "de_DE.UTF-8@euro" gives "de_DE" here and "de" from getLanguage.
    return toWide(name.substr(0, name.find_first_of(".@")));
}

std::wstring PosixSystemUtils::getLanguage() {
    const std::string name = currentLocaleName();
    if (isDefaultLocale(name)) {
        return L"en";
    }
    return toWide(name.substr(0, name.find_first_of("_.@")));
}

std::unique_ptr<ILibraryHandle> PosixSystemUtils::loadLibrary(const std::wstring& path) {
    // RTLD_NOW makes unresolved symbols fail at load time, and RTLD_GLOBAL exposes this library's
    // symbols to libraries loaded later.
    void* handle = dlopen(toUtf8(path).c_str(), RTLD_NOW | RTLD_GLOBAL);
    std::wstring loadError;
    if (handle == nullptr) {
        const char* error = dlerror();
        loadError = error != nullptr ? toWide(error) : std::wstring();
    }
    return std::make_unique<PosixLibraryHandle>(handle, loadError);
}
