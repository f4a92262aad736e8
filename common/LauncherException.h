#pragma once

#include <string>

// Error object of the whole launcher: a finished, localized message and the
// process exit code it maps to. Deliberately not derived from std::exception,
// so handlers of standard exceptions do not catch it. Thrown by value.
class LauncherException {
public:
    LauncherException(int code, std::wstring message);
    LauncherException(const LauncherException& other);
    virtual ~LauncherException();

    const std::wstring& getMessage() const;
    int getCode() const;

private:
    std::wstring message;
    int code;
};

// A failed operating-system call; the exit code is always 20.
class LauncherOsException : public LauncherException {
public:
    explicit LauncherOsException(std::wstring message);
    LauncherOsException(const LauncherOsException& other);
    ~LauncherOsException() override;
};

// Exit codes of the launcher process.
namespace ExitCode {
constexpr int SUCCESS = 0;
constexpr int USER_ERROR = 1;
constexpr int CONFIG_ERROR = 2;
constexpr int PID_FILE_ERROR = 3;
constexpr int JAVA_NOT_FOUND = 4;
constexpr int JAVA_INVOCATION_ERROR = 5;
constexpr int JAVA_VERSION_TOO_OLD = 6;
constexpr int JAVA_CLASS_ERROR = 7;
constexpr int JAVA_START_METHOD_ERROR = 8;
constexpr int JAVA_STOP_METHOD_ERROR = 9;
constexpr int LOG_ERROR = 10;
constexpr int NOTHING_TO_STOP = 11;
constexpr int STOP_REFUSED = 12;
constexpr int OS_ERROR = 20;
constexpr int INTERNAL_ERROR = 21;
constexpr int DAEMON_SIMPLE_STOP_BASE = 100;
constexpr int DAEMON_FAST_STOP_BASE = 200;
} // namespace ExitCode

// Each builds a plain LauncherException with one fixed code; the caller throws it.
LauncherException makeUserError(const std::wstring& message);           // 1
LauncherException makeConfigError(const std::wstring& message);         // 2
LauncherException makeJavaNotFoundError(const std::wstring& message);   // 4
LauncherException makeJavaInvocationError(const std::wstring& message); // 5
LauncherException makeLogError(const std::wstring& message);            // 10
LauncherException makeOsError(const std::wstring& message);             // 20
LauncherException makeInternalError(const std::wstring& message);       // 21
