/*
 * Accumulates the outcome of parsing one mode's arguments: switch names in a sorted map, option
 * values in a multimap that keeps repeats, and all error texts joined into one string. Parsing
 * code fills it through the add methods and callers query it afterwards; hasErrors is only whether
 * any error text was added.
 */
#include "CliParseResult.h"

#include <utility>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"

CliParseResult::CliParseResult(std::wstring modeName) : modeName(std::move(modeName)) {}

// The separator goes only between entries, so adding "a" then "b" gives "a", a line separator,
// "b", with none leading or trailing.
void CliParseResult::addError(const std::wstring& text) {
    if (!errors.empty()) {
        errors += IOsUtilsFactory::getInstance()->getLineSeparator();
    }
    errors += text;
}

// The duplicate is reported, but the switch still stays set, so isSwitchSet answers true either
// way.
void CliParseResult::addSwitch(const std::wstring& name) {
    if (switches.find(name) != switches.end()) {
        addError(formatMessage("IDS_OPTION_DUPLICATION_PROHIBITED", name));
    }
    switches[name] = true;
}

void CliParseResult::addOption(const std::wstring& name, const std::wstring& value) {
    // A multimap keeps the values of one key in insertion order.
    options.emplace(name, value);
}

bool CliParseResult::hasErrors() const {
    return !errors.empty();
}

std::wstring CliParseResult::getErrors() const {
    return errors;
}

const std::wstring& CliParseResult::getModeName() const {
    return modeName;
}

bool CliParseResult::isSwitchSet(const std::wstring& name) const {
    return switches.find(name) != switches.end();
}

bool CliParseResult::hasOption(const std::wstring& name) const {
    return options.find(name) != options.end();
}

void CliParseResult::getOptionValues(const std::wstring& name, std::vector<std::wstring>& values) const {
    auto range = options.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        values.push_back(it->second);
    }
}

std::wstring CliParseResult::getOptionValue(const std::wstring& name, const std::wstring& defaultValue) const {
    auto it = options.find(name);
    return it != options.end() ? it->second : defaultValue;
}

// The smallest key in map order, not the first one given: with "start" and "--version" recorded,
// "--version" comes back because '-' sorts before letters.
std::wstring CliParseResult::getFirstSwitch() const {
    return switches.empty() ? std::wstring() : switches.begin()->first;
}
