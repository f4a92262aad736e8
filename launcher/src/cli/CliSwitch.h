/*
 * Declares the plain switch type that stores a display name, description and common flag, and
 * matches only the exact name; subclasses can override matches to accept other spellings.
 */
#pragma once

#include <string>

#include "ICliSwitch.h"

// A switch selected by exactly its name.
class CliSwitch : public ICliSwitch {
public:
    CliSwitch(std::wstring name, std::wstring description, bool common);

    const std::wstring& getName() const override;
    const std::wstring& getDescription() const override;
    bool isCommon() const override;
    bool matches(const std::wstring& token) const override;

private:
    std::wstring name;
    std::wstring description;
    bool common;
};
