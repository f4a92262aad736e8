/*
 * Builds the launcher's error objects: each make function pairs a message with one ExitCode
 * constant, and LauncherOsException fixes its code to OS_ERROR. Copying is defaulted, so a thrown
 * copy keeps message and code.
 */
#include "LauncherException.h"

#include <utility>

LauncherException::LauncherException(int code, std::wstring message) : message(std::move(message)), code(code) {}

LauncherException::LauncherException(const LauncherException& other) = default;

LauncherException::~LauncherException() = default;

const std::wstring& LauncherException::getMessage() const {
    return message;
}

int LauncherException::getCode() const {
    return code;
}

// Only the message varies; a handler catching LauncherException still reads 20 from getCode.
LauncherOsException::LauncherOsException(std::wstring message)
    : LauncherException(ExitCode::OS_ERROR, std::move(message)) {}

LauncherOsException::LauncherOsException(const LauncherOsException& other) = default;

LauncherOsException::~LauncherOsException() = default;

LauncherException makeUserError(const std::wstring& message) {
    return LauncherException(ExitCode::USER_ERROR, message);
}

LauncherException makeConfigError(const std::wstring& message) {
    return LauncherException(ExitCode::CONFIG_ERROR, message);
}

LauncherException makeJavaNotFoundError(const std::wstring& message) {
    return LauncherException(ExitCode::JAVA_NOT_FOUND, message);
}

LauncherException makeJavaInvocationError(const std::wstring& message) {
    return LauncherException(ExitCode::JAVA_INVOCATION_ERROR, message);
}

LauncherException makeLogError(const std::wstring& message) {
    return LauncherException(ExitCode::LOG_ERROR, message);
}

// Gives a plain LauncherException with code 20, not a LauncherOsException, so a handler for
// LauncherOsException alone does not catch it.
LauncherException makeOsError(const std::wstring& message) {
    return LauncherException(ExitCode::OS_ERROR, message);
}

LauncherException makeInternalError(const std::wstring& message) {
    return LauncherException(ExitCode::INTERNAL_ERROR, message);
}
