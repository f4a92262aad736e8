// Feeds arbitrary JVM_OPTS values to the splitting at "--jvmopt" and to the
// masking of secret JVM options. The input is converted as the environment
// value is. Oracle:
//  - every piece is non-empty, has no blank, tab, CR or LF at either end and
//    never holds "--jvmopt"; the pieces stand in the value in their order;
//  - masking the value and then splitting it gives the same options as
//    splitting it and masking each option;
//  - a -D option whose property name holds password, passwd, secret or token
//    (ASCII letters in any case) shows "***" as its value; every other
//    option is left as it is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "JvmOptionMask.h"
#include "LauncherCliConstants.h"
#include "LauncherParameters.h"
#include "StringUtils.h"

namespace {

const wchar_t* const TRIMMED = L" \t\r\n";

void check(bool condition, const char* what, const std::wstring& detail) {
    if (!condition) {
        std::fprintf(stderr, "oracle failed: %s: %s\n", what, toUtf8(detail).c_str());
        std::abort();
    }
}

bool isSecretName(const std::wstring& name) {
    std::wstring lower;
    for (wchar_t c : name) {
        lower.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c);
    }
    for (const wchar_t* word : {L"password", L"passwd", L"secret", L"token"}) {
        if (lower.find(word) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

// What the log may show of one option.
std::wstring expectedMask(const std::wstring& option) {
    const size_t equals = option.find(L'=');
    if (option.compare(0, 2, L"-D") != 0 || equals == std::wstring::npos ||
        !isSecretName(option.substr(2, equals - 2))) {
        return option;
    }
    return option.substr(0, equals + 1) + L"***";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring value = toWide(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring separator = CLI_OPTION_JVMOPT;

    const std::vector<std::wstring> options = LauncherParameters::splitJvmOptsEnv(value);
    size_t position = 0;
    for (const std::wstring& option : options) {
        check(!option.empty(), "empty option", value);
        check(std::wcschr(TRIMMED, option.front()) == nullptr && std::wcschr(TRIMMED, option.back()) == nullptr,
              "option not trimmed", option);
        check(option.find(separator) == std::wstring::npos, "option holds the separator", option);
        const size_t found = value.find(option, position);
        check(found != std::wstring::npos, "option out of order or not in the value", option);
        position = found + option.size();
    }

    const std::wstring maskedValue = maskForLog(value, separator);
    const std::vector<std::wstring> maskedOptions = maskForLog(options);
    check(LauncherParameters::splitJvmOptsEnv(maskedValue) == maskedOptions,
          "masking then splitting differs from splitting then masking", value);
    check(maskForLog(maskedValue, separator) == maskedValue, "masking twice changes the text", value);
    for (size_t i = 0; i < options.size(); ++i) {
        check(maskedOptions[i] == expectedMask(options[i]), "secret value not replaced, or option changed", options[i]);
    }
    return 0;
}
