#pragma once

#include <string>

#include "LauncherException.h"

// A hosted Java method ended with a Java exception; the message holds the
// Java exception text with its "Caused by: " chain. Exit code 5. A copy keeps
// its type, so the waiting thread can catch it by name.
class LauncherJavaMethodInvocationException : public LauncherException {
public:
    explicit LauncherJavaMethodInvocationException(std::wstring message);
    LauncherJavaMethodInvocationException(const LauncherJavaMethodInvocationException& other);
    ~LauncherJavaMethodInvocationException() override;
};
