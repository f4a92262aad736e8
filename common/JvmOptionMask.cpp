#include "JvmOptionMask.h"

#include "LauncherCliConstants.h"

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

std::wstring maskCommandLineArgument(const std::wstring& argument) {
    const std::wstring glued = std::wstring(CLI_OPTION_JVMOPT) + L"=";
    if (argument.compare(0, glued.size(), glued) == 0) {
        return glued + maskJvmOption(argument.substr(glued.size()));
    }
    return maskJvmOption(argument);
}

std::vector<std::wstring> maskJvmOptions(const std::vector<std::wstring>& options) {
    std::vector<std::wstring> masked;
    masked.reserve(options.size());
    for (const std::wstring& option : options) {
        masked.push_back(maskJvmOption(option));
    }
    return masked;
}

std::wstring maskJvmOptionsText(const std::wstring& text, const std::wstring& separator) {
    std::wstring result;
    size_t start = 0;
    for (;;) {
        const size_t found = separator.empty() ? std::wstring::npos : text.find(separator, start);
        const std::wstring piece =
            text.substr(start, found == std::wstring::npos ? std::wstring::npos : found - start);
        const size_t first = piece.find_first_not_of(L" \t\r\n");
        if (first == std::wstring::npos) {
            result += piece;
        } else {
            const size_t last = piece.find_last_not_of(L" \t\r\n");
            result += piece.substr(0, first) + maskJvmOption(piece.substr(first, last - first + 1)) +
                      piece.substr(last + 1);
        }
        if (found == std::wstring::npos) {
            break;
        }
        result += separator;
        start = found + separator.size();
    }
    return result;
}
