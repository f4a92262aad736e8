#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CliOption.h"
#include "CliOptionMatch.h"
#include "ICliSwitch.h"

class CliParseResult;

// A regular mode is chosen by its word; the default mode also when there are
// no arguments or the first argument is one of its switches.
enum class CliModeKind : std::uint8_t {
    Regular = 0,
    Default = 1,
};

// One mode of the command line: its word, usage line, description and the
// switches and options that may follow it. Switches and options are kept and
// listed in name order.
class CliMode {
public:
    CliMode(CliModeKind kind, std::wstring name, std::wstring usage, std::wstring description);

    CliMode(const CliMode&) = delete;
    CliMode& operator=(const CliMode&) = delete;

    void addSwitch(const std::wstring& name, const std::wstring& description, bool common);
    void addVersionSwitch(const std::wstring& name, const std::wstring& description, bool common);
    void addHelpSwitch(const std::wstring& name, const std::wstring& description, bool common);
    void addOption(const std::wstring& name, bool repeatable, const std::wstring& description,
                   const std::wstring& valueName, bool common);

    const std::wstring& getName() const;
    CliModeKind getKind() const;

    // The token is the mode's name or selects one of its switches.
    bool matches(const std::wstring& token) const;
    // The first switch in name order that the token selects, else null.
    const ICliSwitch* findSwitch(const std::wstring& token) const;
    // The match of the first option in name order that the token matches.
    CliOptionMatch matchOption(const std::wstring& token) const;

    // Parses the arguments that follow the mode word.
    std::unique_ptr<CliParseResult> parse(const std::vector<std::wstring>& tokens) const;
    // The usage text of this mode.
    std::wstring printUsage(const std::wstring& programName) const;

    std::vector<const ICliSwitch*> getCommonSwitches() const;
    std::vector<const CliOption*> getCommonOptions() const;
    std::vector<const ICliSwitch*> getModeSwitches() const;
    std::vector<const CliOption*> getModeOptions() const;

private:
    void checkName(const std::wstring& name) const;

    CliModeKind kind;
    std::wstring name;
    std::wstring usage;
    std::wstring description;
    std::map<std::wstring, std::unique_ptr<ICliSwitch>> switches;
    std::map<std::wstring, std::unique_ptr<CliOption>> options;
};
