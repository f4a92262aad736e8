#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CliMode.h"
#include "CliParseResult.h"

// A command-line grammar of modes: one default mode and any number of regular
// modes. Turns an argument vector into a CliParseResult and renders usage text.
class CliParser {
public:
    static std::unique_ptr<CliParser> create();

    CliParser(const CliParser&) = delete;
    CliParser& operator=(const CliParser&) = delete;

    // Creates the default mode; the parser keeps it.
    CliMode* setDefaultMode(const std::wstring& name, const std::wstring& usage, const std::wstring& description);
    // Creates a regular mode; the parser keeps it.
    CliMode* addMode(const std::wstring& name, const std::wstring& usage, const std::wstring& description);

    // Parses the whole argument vector (program name at index 0). Never
    // throws for bad input: problems are errors of the result.
    std::unique_ptr<CliParseResult> parse(const std::vector<std::wstring>& arguments) const;

    // The mode of that name, regular modes first; an unknown name is a
    // LauncherException with code 1.
    const CliMode& getMode(const std::wstring& name) const;

    // The usage text to show for mode after the parse that gave result: for
    // the default mode, the mode named by its first recorded switch, if any.
    std::wstring usage(const CliMode& mode, const CliParseResult& result, const std::wstring& programName) const;

    // The regular mode named token, else the default mode when it matches
    // token, else null.
    const CliMode* findMode(const std::wstring& token) const;

private:
    CliParser() = default;

    void checkModeName(const std::wstring& name) const;

    std::vector<std::unique_ptr<CliMode>> modes;
    std::unique_ptr<CliMode> defaultMode;
};
