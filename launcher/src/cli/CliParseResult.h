#pragma once

#include <map>
#include <string>
#include <vector>

// What a parse found: the mode, the switches seen (by display name), the
// option values (in the order given) and every error text.
class CliParseResult {
public:
    explicit CliParseResult(std::wstring modeName);

    CliParseResult(const CliParseResult&) = delete;
    CliParseResult& operator=(const CliParseResult&) = delete;

    // Appends the text as a new line of the errors.
    void addError(const std::wstring& text);
    // Records a switch; a switch recorded twice is a duplication error.
    void addSwitch(const std::wstring& name);
    void addOption(const std::wstring& name, const std::wstring& value);

    bool hasErrors() const;
    std::wstring getErrors() const;
    const std::wstring& getModeName() const;
    bool isSwitchSet(const std::wstring& name) const;
    bool hasOption(const std::wstring& name) const;
    // Appends every value of the option, in the order given, to values.
    void getOptionValues(const std::wstring& name, std::vector<std::wstring>& values) const;
    // The first value given, else the default text.
    std::wstring getOptionValue(const std::wstring& name, const std::wstring& defaultValue) const;
    // The first recorded switch name in key order, else an empty string.
    std::wstring getFirstSwitch() const;

private:
    std::wstring modeName;
    std::map<std::wstring, bool> switches;
    std::multimap<std::wstring, std::wstring> options;
    std::wstring errors;
};
