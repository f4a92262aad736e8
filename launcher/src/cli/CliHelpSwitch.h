#pragma once

#include "CliSwitch.h"

// The help switch: selected by "--help", "-h" or "-?", whatever its display name.
class CliHelpSwitch : public CliSwitch {
public:
    using CliSwitch::CliSwitch;

    bool matches(const std::wstring& token) const override;
};
