#pragma once

#include <string>

// A JVM option as it may be shown in a log: the value of a -D option whose
// property name contains password, passwd, secret or token (any case)
// becomes "***", e.g. -Djavax.net.ssl.keyStorePassword=***. Every other
// option is returned unchanged.
std::wstring maskJvmOption(const std::wstring& option);
