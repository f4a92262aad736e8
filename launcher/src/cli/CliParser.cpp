/*
 * Holds the modes of a command-line grammar and routes an argument vector to one of them. Modes
 * are made by setDefaultMode and addMode and stay owned by the parser, and the returned pointers
 * stay valid as long as it does. parse picks a mode from the first argument after the program name
 * and hands the rest to that mode's own parse; usage later chooses which mode's text to print from
 * a parse result.
 */
#include "CliParser.h"

#include "LauncherException.h"
#include "LocalizationSupport.h"

// The constructor is private, so create is the only way to get a parser.
std::unique_ptr<CliParser> CliParser::create() {
    return std::unique_ptr<CliParser>(new CliParser());
}

// Compares only with the regular modes in the modes vector.
void CliParser::checkModeName(const std::wstring& name) const {
    for (const auto& mode : modes) {
        if (mode->getName() == name) {
            throw makeUserError(L"Mode name already defined");
        }
    }
}

CliMode* CliParser::setDefaultMode(const std::wstring& name, const std::wstring& usage,
                                   const std::wstring& description) {
    if (defaultMode) {
        throw makeInternalError(L"The default mode was already set");
    }
    checkModeName(name);
    defaultMode = std::make_unique<CliMode>(CliModeKind::Default, name, usage, description);
    return defaultMode.get();
}

CliMode* CliParser::addMode(const std::wstring& name, const std::wstring& usage, const std::wstring& description) {
    checkModeName(name);
    modes.push_back(std::make_unique<CliMode>(CliModeKind::Regular, name, usage, description));
    return modes.back().get();
}

std::unique_ptr<CliParseResult> CliParser::parse(const std::vector<std::wstring>& arguments) const {
    const std::wstring defaultName = defaultMode ? defaultMode->getName() : std::wstring();
    // Only the program name, or nothing at all: the default mode parses an empty list, and with no
    // default mode the result is empty and has no errors.
    if (arguments.size() < 2) {
        if (!defaultMode) {
            return std::make_unique<CliParseResult>(defaultName);
        }
        return defaultMode->parse(std::vector<std::wstring>());
    }
    const std::wstring& first = arguments[1];
    // Example: ["launcher", "--version"] has no regular mode named "--version", but the default
    // mode matches it as a switch, so from is 1 and "--version" is parsed as its token.
    const CliMode* mode = findMode(first);
    if (mode == nullptr) {
        auto result = std::make_unique<CliParseResult>(defaultName);
        result->addError(formatMessage("IDS_UNSUPPORTED_MODE", first));
        return result;
    }
    // The mode word itself is consumed; a default-mode switch given first is
    // one of the tokens.
    const size_t from = first == mode->getName() ? 2 : 1;
    return mode->parse(std::vector<std::wstring>(arguments.begin() + from, arguments.end()));
}

const CliMode& CliParser::getMode(const std::wstring& name) const {
    for (const auto& mode : modes) {
        if (mode->getName() == name) {
            return *mode;
        }
    }
    if (defaultMode && defaultMode->getName() == name) {
        return *defaultMode;
    }
    // Throwing here differs from parse, which reports an unknown mode as an error in the result.
    throw makeUserError(formatMessage("IDS_UNSUPPORTED_MODE", name));
}

std::wstring CliParser::usage(const CliMode& mode, const CliParseResult& result,
                              const std::wstring& programName) const {
    const CliMode* target = &mode;
    // For the default mode the first recorded switch may be a regular mode's name, as in "help
    // start"; that mode's usage is shown, and any other switch falls back to this mode.
    if (mode.getKind() == CliModeKind::Default) {
        const std::wstring firstSwitch = result.getFirstSwitch();
        if (!firstSwitch.empty()) {
            const CliMode* named = findMode(firstSwitch);
            target = named != nullptr ? named : &mode;
        }
    }
    return target->printUsage(programName);
}

const CliMode* CliParser::findMode(const std::wstring& token) const {
    for (const auto& mode : modes) {
        if (mode->getName() == token) {
            return mode.get();
        }
    }
    if (defaultMode && defaultMode->matches(token)) {
        return defaultMode.get();
    }
    return nullptr;
}
