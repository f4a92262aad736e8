/*
 * Implements an exception pairing a finished message with an exit code, an OS-error subclass fixed
 * at code 20, and factory functions that return the base type with preset codes.
 */
#include "LauncherException.h"

#include <utility>

LauncherException::LauncherException(int code, std::wstring message) : message(std::move(message)), code(code) {}

LauncherException::~LauncherException() = default;

const std::wstring& LauncherException::getMessage() const {
    return message;
}

int LauncherException::getCode() const {
    return code;
}

LauncherOsException::LauncherOsException(std::wstring message) : LauncherException(20, std::move(message)) {}

LauncherOsException::~LauncherOsException() = default;

LauncherException makeConfigError(const std::wstring& message) {
    return LauncherException(2, message);
}

LauncherException makeJavaNotFoundError(const std::wstring& message) {
    return LauncherException(4, message);
}

LauncherException makeJavaInvocationError(const std::wstring& message) {
    return LauncherException(5, message);
}

// Returns a plain LauncherException, not a LauncherOsException, so a handler written for the
// subclass does not catch it even though both carry code 20.
LauncherException makeOsError(const std::wstring& message) {
    return LauncherException(20, message);
}

LauncherException makeInternalError(const std::wstring& message) {
    return LauncherException(21, message);
}
