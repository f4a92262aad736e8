/*
 * Defines one command-line mode: a name, a usage text, and tables of switches and options keyed by
 * name, which the add methods fill before parse or printUsage runs. parse walks the tokens in
 * order, trying every switch's matches and then every option's match. It collects values and
 * localized errors in a CliParseResult instead of stopping at the first error. printUsage renders
 * the common parameters and then the mode's own, each group split by its common flag.
 */
#include "CliMode.h"

#include <sstream>
#include <utility>

#include "CliHelpSwitch.h"
#include "CliParseResult.h"
#include "CliSwitch.h"
#include "CliVersionSwitch.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

CliMode::CliMode(CliModeKind kind, std::wstring name, std::wstring usage, std::wstring description)
    : kind(kind), name(std::move(name)), usage(std::move(usage)), description(std::move(description)) {}

// A name may be defined only once across switches and options together; a second add with any
// existing name throws an internal error before either table changes.
void CliMode::checkName(const std::wstring& candidate) const {
    if (switches.find(candidate) != switches.end()) {
        throw makeInternalError(L"The name was already defined as a switch");
    }
    if (options.find(candidate) != options.end()) {
        throw makeInternalError(L"The name was already defined as an option");
    }
}

void CliMode::addSwitch(const std::wstring& switchName, const std::wstring& switchDescription, bool common) {
    checkName(switchName);
    switches[switchName] = std::make_unique<CliSwitch>(switchName, switchDescription, common);
}

void CliMode::addVersionSwitch(const std::wstring& switchName, const std::wstring& switchDescription, bool common) {
    checkName(switchName);
    switches[switchName] = std::make_unique<CliVersionSwitch>(switchName, switchDescription, common);
}

void CliMode::addHelpSwitch(const std::wstring& switchName, const std::wstring& switchDescription, bool common) {
    checkName(switchName);
    switches[switchName] = std::make_unique<CliHelpSwitch>(switchName, switchDescription, common);
}

void CliMode::addOption(const std::wstring& optionName, bool repeatable, const std::wstring& optionDescription,
                        const std::wstring& valueName, bool common) {
    checkName(optionName);
    options[optionName] = std::make_unique<CliOption>(optionName, optionDescription, valueName, common, repeatable);
}

const std::wstring& CliMode::getName() const {
    return name;
}

CliModeKind CliMode::getKind() const {
    return kind;
}

// A mode is selected by its name or by any token one of its switches matches, so a help switch's
// fixed tokens also select it.
bool CliMode::matches(const std::wstring& token) const {
    return token == name || findSwitch(token) != nullptr;
}

// Switches are tested in the table's iteration order, and the first one whose matches accepts the
// token wins.
const ICliSwitch* CliMode::findSwitch(const std::wstring& token) const {
    for (const auto& entry : switches) {
        if (entry.second->matches(token)) {
            return entry.second.get();
        }
    }
    return nullptr;
}

// Each option decides whether the token names it and whether it carries a value. The default
// CliOptionMatch is the no-match result, which parse recognises by its null option.
CliOptionMatch CliMode::matchOption(const std::wstring& token) const {
    for (const auto& entry : options) {
        CliOptionMatch match = entry.second->match(token);
        if (match.getOption() != nullptr) {
            return match;
        }
    }
    return CliOptionMatch();
}

std::unique_ptr<CliParseResult> CliMode::parse(const std::vector<std::wstring>& tokens) const {
    auto result = std::make_unique<CliParseResult>(name);
    size_t index = 0;
    while (index < tokens.size()) {
        const std::wstring& token = tokens[index];
        // Switches are tried before options, so a token that both would accept counts as a switch.
        const ICliSwitch* found = findSwitch(token);
        if (found != nullptr) {
            result->addSwitch(found->getName());
            index += 1;
            continue;
        }
        CliOptionMatch match = matchOption(token);
        const CliOption* option = match.getOption();
        // Unknown tokens are reported and skipped one at a time; parsing never stops early.
        if (option == nullptr) {
            result->addError(formatMessage("IDS_UNEXPECTED_CLI_ARGS", token));
            index += 1;
            continue;
        }
        // When an option that needs a separate value is the last token, this is an error; index
        // then moves past the end, which ends the loop.
        if (!match.hasValue() && index + 1 == tokens.size()) {
            result->addError(formatMessage("IDS_OPTION_WITHOUT_VALUE", option->getName()));
            index += 2;
            continue;
        }
        // A repeated non-repeatable option is reported, but its value is still passed to
        // addOption.
        if (!option->isRepeatable() && result->hasOption(option->getName())) {
            result->addError(formatMessage("IDS_OPTION_DUPLICATION_PROHIBITED", option->getName()));
        }
        if (match.hasValue()) {
            result->addOption(option->getName(), match.getValue());
            index += 1;
        } else {
            // The next argument is the value, whatever it looks like.
            result->addOption(option->getName(), tokens[index + 1]);
            index += 2;
        }
    }
    return result;
}

namespace {

// Each item takes three lines: the name indented by 4 blanks, the description indented by 8, and
// an empty line.
void writeItem(std::wostringstream& out, const std::wstring& lineSeparator, const std::wstring& itemName,
               const std::wstring& itemDescription) {
    out << L"    " << itemName << lineSeparator;
    out << L"        " << itemDescription << lineSeparator;
    out << lineSeparator;
}

void writeSwitches(std::wostringstream& out, const std::wstring& lineSeparator,
                   const std::vector<const ICliSwitch*>& items) {
    for (const ICliSwitch* item : items) {
        writeItem(out, lineSeparator, item->getName(), item->getDescription());
    }
}

void writeOptions(std::wostringstream& out, const std::wstring& lineSeparator,
                  const std::vector<const CliOption*>& items) {
    for (const CliOption* item : items) {
        // An option x whose value name is FILE shows as "x=FILE"; an option without a value name
        // shows its name alone.
        std::wstring itemName = item->getName();
        if (!item->getValueName().empty()) {
            itemName += L"=";
            itemName += item->getValueName();
        }
        writeItem(out, lineSeparator, itemName, item->getDescription());
    }
}

} // namespace

std::wstring CliMode::printUsage(const std::wstring& programName) const {
    // Line breaks use the platform's separator rather than a fixed "\n".
    const std::wstring& nl = IOsUtilsFactory::getInstance()->getLineSeparator();
    std::wostringstream out;
    out << LocalizationSupport::getMessage("IDS_CLI_USAGE_USAGE") << nl;
    out << nl;
    out << L"        " << programName << L" " << usage << nl;
    out << nl;
    out << LocalizationSupport::getMessage("IDS_CLI_USAGE_COMMON_PARAMS") << nl;
    out << nl;
    // Common switches come before common options, and the mode's own parameters follow the same
    // order; within each group the order is the table's iteration order.
    writeSwitches(out, nl, getCommonSwitches());
    writeOptions(out, nl, getCommonOptions());
    out << LocalizationSupport::getMessage("IDS_CLI_USAGE_MODE") << nl;
    out << nl;
    out << L"    " << name << nl;
    out << L"        " << description << nl;
    out << nl;
    out << LocalizationSupport::getMessage("IDS_CLI_USAGE_PARAMS") << nl;
    out << nl;
    writeSwitches(out, nl, getModeSwitches());
    writeOptions(out, nl, getModeOptions());
    out << nl;
    return out.str();
}

// The common and mode getters split each table by isCommon, so every switch and option appears in
// exactly one usage section.
std::vector<const ICliSwitch*> CliMode::getCommonSwitches() const {
    std::vector<const ICliSwitch*> result;
    for (const auto& entry : switches) {
        if (entry.second->isCommon()) {
            result.push_back(entry.second.get());
        }
    }
    return result;
}

std::vector<const CliOption*> CliMode::getCommonOptions() const {
    std::vector<const CliOption*> result;
    for (const auto& entry : options) {
        if (entry.second->isCommon()) {
            result.push_back(entry.second.get());
        }
    }
    return result;
}

std::vector<const ICliSwitch*> CliMode::getModeSwitches() const {
    std::vector<const ICliSwitch*> result;
    for (const auto& entry : switches) {
        if (!entry.second->isCommon()) {
            result.push_back(entry.second.get());
        }
    }
    return result;
}

std::vector<const CliOption*> CliMode::getModeOptions() const {
    std::vector<const CliOption*> result;
    for (const auto& entry : options) {
        if (!entry.second->isCommon()) {
            result.push_back(entry.second.get());
        }
    }
    return result;
}
