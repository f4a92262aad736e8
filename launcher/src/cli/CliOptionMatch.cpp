/*
 * Holds the result of CliOption::match: the default constructor stands for no match, with a null
 * option, no value flag and an empty value.
 */
#include "CliOptionMatch.h"

#include <utility>

CliOptionMatch::CliOptionMatch() : option(nullptr), withValue(false) {}

CliOptionMatch::CliOptionMatch(const CliOption* option, bool withValue, std::wstring value)
    : option(option), withValue(withValue), value(std::move(value)) {}

const CliOption* CliOptionMatch::getOption() const {
    return option;
}

bool CliOptionMatch::hasValue() const {
    return withValue;
}

const std::wstring& CliOptionMatch::getValue() const {
    return value;
}
