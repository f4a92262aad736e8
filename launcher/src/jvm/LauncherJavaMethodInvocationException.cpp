/*
 * Builds launcher exceptions with exit code JAVA_INVOCATION_ERROR and a message; the defaulted
 * copy keeps the derived type when the exception is copied.
 */
#include "LauncherJavaMethodInvocationException.h"

#include <utility>

LauncherJavaMethodInvocationException::LauncherJavaMethodInvocationException(std::wstring message)
    : LauncherException(ExitCode::JAVA_INVOCATION_ERROR, std::move(message)) {}

LauncherJavaMethodInvocationException::LauncherJavaMethodInvocationException(
    const LauncherJavaMethodInvocationException& other) = default;

LauncherJavaMethodInvocationException::~LauncherJavaMethodInvocationException() = default;
