#pragma once

#include <string>

// Error carrying a finished, localized message and the process exit code it
// stands for. Deliberately not derived from std::exception: handlers for
// standard exceptions must not catch it.
class LauncherException {
public:
    LauncherException(int code, std::wstring message);
    LauncherException(const LauncherException& other) = default;
    virtual ~LauncherException();

    const std::wstring& getMessage() const;
    int getCode() const;

private:
    std::wstring message;
    int code;
};

// A failed operating-system call; always exit code 20.
class LauncherOsException : public LauncherException {
public:
    explicit LauncherOsException(std::wstring message);
    LauncherOsException(const LauncherOsException& other) = default;
    ~LauncherOsException() override;
};

// Each builds a plain LauncherException with one fixed exit code.
LauncherException makeConfigError(const std::wstring& message);         // 2
LauncherException makeJavaNotFoundError(const std::wstring& message);   // 4
LauncherException makeJavaInvocationError(const std::wstring& message); // 5
LauncherException makeOsError(const std::wstring& message);             // 20
LauncherException makeInternalError(const std::wstring& message);       // 21
