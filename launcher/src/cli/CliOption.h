#pragma once

#include <string>

#include "CliOptionMatch.h"

// An option that takes a value: "name value" or "name=value".
class CliOption {
public:
    CliOption(std::wstring name, std::wstring description, std::wstring valueName, bool common, bool repeatable);

    // The name with its leading dashes.
    const std::wstring& getName() const;
    const std::wstring& getDescription() const;
    // Shown in the usage text after "="; may be empty.
    const std::wstring& getValueName() const;
    bool isCommon() const;
    bool isRepeatable() const;

    // Exactly the name: matched without a value. The name followed by "=":
    // matched with everything after that "=" as its value. Anything else
    // (a longer word that merely begins with the name) does not match.
    CliOptionMatch match(const std::wstring& token) const;

private:
    std::wstring name;
    std::wstring description;
    std::wstring valueName;
    bool common;
    bool repeatable;
};
