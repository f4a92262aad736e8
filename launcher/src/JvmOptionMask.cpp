/*
 * Masks secrets in -D options: the property name, taken up to the first '=' and lowered, is
 * searched for each secret word, and on a hit everything after that '=' becomes "***".
 */
#include "JvmOptionMask.h"


std::wstring maskJvmOption(const std::wstring& option) {
    static const wchar_t* const SECRET_WORDS[] = {L"password", L"passwd", L"secret", L"token"};
    if (option.compare(0, 2, L"-D") != 0) {
        return option;
    }
    const size_t equals = option.find(L'=');
    if (equals == std::wstring::npos) {
        return option;
    }
    std::wstring name = option.substr(2, equals - 2);
    // Only ASCII letters are lowered, so "-DKeyStorePASSWORD=x" is caught; in "-Da=b=password" the
    // name is just "a" and the option stays as it is.
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    for (const wchar_t* word : SECRET_WORDS) {
        if (name.find(word) != std::wstring::npos) {
            return option.substr(0, equals + 1) + L"***";
        }
    }
    return option;
}
