#pragma once

#include "CliSwitch.h"

// The version switch: selected by "--version" or "-v", whatever its display name.
class CliVersionSwitch : public CliSwitch {
public:
    using CliSwitch::CliSwitch;

    bool matches(const std::wstring& token) const override;
};
