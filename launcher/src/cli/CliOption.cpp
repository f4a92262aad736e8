/*
 * Stores one option's fixed description and decides whether a single command-line token names it,
 * either bare or with an attached value after "=".
 */
#include "CliOption.h"

#include <utility>

CliOption::CliOption(std::wstring name, std::wstring description, std::wstring valueName, bool common, bool repeatable)
    : name(std::move(name)),
      description(std::move(description)),
      valueName(std::move(valueName)),
      common(common),
      repeatable(repeatable) {}

const std::wstring& CliOption::getName() const {
    return name;
}

const std::wstring& CliOption::getDescription() const {
    return description;
}

const std::wstring& CliOption::getValueName() const {
    return valueName;
}

bool CliOption::isCommon() const {
    return common;
}

bool CliOption::isRepeatable() const {
    return repeatable;
}

// Examples with the name "--pid": "--pid" matches without a value; "--pid=42" matches with value
// "42"; "--pid=" matches with an empty value but hasValue still true; "--pidfile" fails the "="
// test at index 5 and gives the empty match.
CliOptionMatch CliOption::match(const std::wstring& token) const {
    if (token == name) {
        return CliOptionMatch(this, false, std::wstring());
    }
    if (token.size() > name.size() && token.compare(0, name.size(), name) == 0 && token[name.size()] == L'=') {
        return CliOptionMatch(this, true, token.substr(name.size() + 1));
    }
    return CliOptionMatch();
}
