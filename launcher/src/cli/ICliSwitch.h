#pragma once

#include <string>

// A command-line switch: a word without a value.
class ICliSwitch {
public:
    // Display name, also the key under which a parse result records the switch.
    virtual const std::wstring& getName() const = 0;
    virtual const std::wstring& getDescription() const = 0;
    // Listed under the common parameters of the usage text.
    virtual bool isCommon() const = 0;
    // True when the command-line argument selects this switch.
    virtual bool matches(const std::wstring& token) const = 0;
    virtual ~ICliSwitch() = default;
};
