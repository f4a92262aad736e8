#pragma once

#include <string>

class CliOption;

// The outcome of matching one argument against an option.
class CliOptionMatch {
public:
    // Nothing matched.
    CliOptionMatch();
    CliOptionMatch(const CliOption* option, bool withValue, std::wstring value);

    // The matched option (not owned), null when nothing matched.
    const CliOption* getOption() const;
    // The argument carried its value after "=".
    bool hasValue() const;
    const std::wstring& getValue() const;

private:
    const CliOption* option;
    bool withValue;
    std::wstring value;
};
