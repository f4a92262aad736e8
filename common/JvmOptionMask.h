#pragma once

#include <string>
#include <vector>

// A JVM option as it may be shown in a log: the value of a -D option whose
// property name contains password, passwd, secret or token (any case)
// becomes "***", e.g. -Djavax.net.ssl.keyStorePassword=***. Every other
// option is returned unchanged.
std::wstring maskJvmOption(const std::wstring& option);

// What a log record shows of JVM options and command-line arguments: every
// record that shows them takes them from maskForLog.
//
// One option or argument masked by maskJvmOption, whether it stands alone
// (after "--jvmopt") or is glued to "--jvmopt=".
std::wstring maskForLog(const std::wstring& optionOrArgument);
// Each of them masked as above.
std::vector<std::wstring> maskForLog(const std::vector<std::wstring>& optionsOrArguments);
// A text of options cut by separator (as JVM_OPTS is cut at "--jvmopt"):
// each piece masked on its own, separators and white space kept.
std::wstring maskForLog(const std::wstring& text, const std::wstring& separator);
