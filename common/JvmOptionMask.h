#pragma once

#include <string>
#include <vector>

// A JVM option as it may be shown in a log: the value of a -D option whose
// property name contains password, passwd, secret or token (any case)
// becomes "***", e.g. -Djavax.net.ssl.keyStorePassword=***. Every other
// option is returned unchanged.
std::wstring maskJvmOption(const std::wstring& option);

// One argument of a launcher's command line as it may be shown in a log: a
// JVM option masked by maskJvmOption, whether it stands alone (after
// "--jvmopt") or is glued to "--jvmopt=".
std::wstring maskCommandLineArgument(const std::wstring& argument);

// maskJvmOption of every option.
std::vector<std::wstring> maskJvmOptions(const std::vector<std::wstring>& options);

// A text of options cut by separator (as JVM_OPTS is cut at "--jvmopt"):
// each piece masked on its own, separators and white space kept.
std::wstring maskJvmOptionsText(const std::wstring& text, const std::wstring& separator);
