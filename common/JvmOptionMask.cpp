/*
 * Hides secret values of JVM options before they reach a log. maskJvmOption lowercases the
 * property name of a -D option and replaces its value with *** when the name holds a secret word.
 * The maskForLog overloads apply that to one item, a vector, or a separator-cut text whose
 * surrounding white space is kept.
 */
#include "JvmOptionMask.h"

#include "LauncherCliConstants.h"
#include "StringUtils.h"

std::wstring maskJvmOption(const std::wstring& option) {
    static const wchar_t* const SECRET_WORDS[] = {L"password", L"passwd", L"secret", L"token"};
    // Options not starting with -D, or with no '=', have no value to hide; e.g. -Dmy.Token=abc
    // gives name my.token, which contains token, so -Dmy.Token=*** is returned.
    if (option.compare(0, 2, L"-D") != 0) {
        return option;
    }
    const size_t equals = option.find(L'=');
    if (equals == std::wstring::npos) {
        return option;
    }
    std::wstring name = option.substr(2, equals - 2);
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

std::wstring maskForLog(const std::wstring& optionOrArgument) {
    const std::wstring glued = std::wstring(CLI_OPTION_JVMOPT) + L"=";
    // The --jvmopt= prefix is taken off so the -D check sees the option itself, then glued back in
    // front.
    if (optionOrArgument.compare(0, glued.size(), glued) == 0) {
        return glued + maskJvmOption(optionOrArgument.substr(glued.size()));
    }
    return maskJvmOption(optionOrArgument);
}

std::vector<std::wstring> maskForLog(const std::vector<std::wstring>& optionsOrArguments) {
    std::vector<std::wstring> masked;
    masked.reserve(optionsOrArguments.size());
    for (const std::wstring& item : optionsOrArguments) {
        masked.push_back(maskForLog(item));
    }
    return masked;
}

std::wstring maskForLog(const std::wstring& text, const std::wstring& separator) {
    std::wstring result;
    size_t start = 0;
    for (;;) {
        // An empty separator makes the whole text one piece; otherwise each found separator ends a
        // piece and is copied back unchanged.
        const size_t found = separator.empty() ? std::wstring::npos : text.find(separator, start);
        const std::wstring piece = text.substr(start, found == std::wstring::npos ? std::wstring::npos : found - start);
        const std::wstring option = trimWithLineEnds(piece);
        if (option.empty()) {
            result += piece;
        } else {
            // The option starts at the piece's first character that is not
            // white space, so its first occurrence is that one.
            const size_t first = piece.find(option);
            result += piece.substr(0, first) + maskForLog(option) + piece.substr(first + option.size());
        }
        if (found == std::wstring::npos) {
            break;
        }
        result += separator;
        start = found + separator.size();
    }
    return result;
}
