/*
 * Plain switch with a fixed display name, a description and a common flag; it matches a token only
 * when the token equals its name exactly.
 */
#include "CliSwitch.h"

#include <utility>

CliSwitch::CliSwitch(std::wstring name, std::wstring description, bool common)
    : name(std::move(name)), description(std::move(description)), common(common) {}

const std::wstring& CliSwitch::getName() const {
    return name;
}

const std::wstring& CliSwitch::getDescription() const {
    return description;
}

bool CliSwitch::isCommon() const {
    return common;
}

bool CliSwitch::matches(const std::wstring& token) const {
    return token == name;
}
