#include "LauncherJavaMethodInvocationException.h"

#include <utility>

LauncherJavaMethodInvocationException::LauncherJavaMethodInvocationException(std::wstring message)
    : LauncherException(5, std::move(message)) {}

LauncherJavaMethodInvocationException::LauncherJavaMethodInvocationException(
    const LauncherJavaMethodInvocationException& other) = default;

LauncherJavaMethodInvocationException::~LauncherJavaMethodInvocationException() = default;
