/*
 * Tests the launcher's command-line grammar: how CliParser picks a mode from the first argument,
 * records switches under their display names, collects option values, reports errors in order,
 * rejects clashing definitions with exception codes, and lays out usage text. Most tests build the
 * shared grammar from makeParser and run table-driven cases, comparing the mode, the error text,
 * the switches and the option values of each parse result. Each test first calls ensureCatalogue
 * through the fixture's SetUp. Definition and usage tests build their own small parsers, so no
 * state passes between tests.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliHelpSwitch.h"
#include "CliOption.h"
#include "CliParser.h"
#include "CliSwitch.h"
#include "CliTestSupport.h"
#include "CliVersionSwitch.h"
#include "LauncherException.h"

namespace {

// A grammar of the launcher's shape: default mode "help" with the help and
// version switches and the mode words as switches; regular modes "run" and
// "halt".
std::unique_ptr<CliParser> makeParser() {
    auto parser = CliParser::create();
    // The default mode is chosen when the first argument names no regular mode: "help" itself is
    // consumed, and a first argument matching one of help's switches is recorded as that switch,
    // while any other first word is an "Unknown mode" error that stops the parse.
    CliMode* help = parser->setDefaultMode(L"help", L" help [options]", L"Show help.");
    help->addVersionSwitch(L"--version | -v", L"version", true);
    help->addHelpSwitch(L"--help | -? | -h", L"help", true);
    // The regular mode words are also switches of the default mode, so "prog help halt run"
    // records halt and run, and usage then shows the mode such a switch names.
    help->addSwitch(L"run", L"Run it.", false);
    help->addSwitch(L"halt", L"Halt it.", false);
    // In the last argument of addSwitch and addOption, true puts the item under "Common
    // parameters" in the usage text (see UsageLayoutWithCommonAndModeItems).
    CliMode* run = parser->addMode(L"run", L" run [options]", L"Run it.");
    run->addVersionSwitch(L"--version | -v", L"version", true);
    run->addHelpSwitch(L"--help | -? | -h", L"help", true);
    run->addSwitch(L"--x", L"x switch", false);
    // --name may occur once, while --item (second argument true) may repeat; the fourth argument
    // is the value name that usage shows after "=".
    run->addOption(L"--name", false, L"a name", L"word", false);
    run->addOption(L"--item", true, L"an item", L"word", false);
    // --pid is here so that the cases can show that "--pidfile" and "--pidx" are not taken for it.
    run->addOption(L"--pid", false, L"a pid", L"PID", false);
    // halt has neither switches nor options, so every token after its mode word is unexpected.
    parser->addMode(L"halt", L" halt [options]", L"Halt it.");
    return parser;
}

class CliParserTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalogue(); }
};

// errors is the whole error text, with one message per line and no trailing newline. switches must
// be listed in key order, because the first entry is compared with getFirstSwitch. options keeps
// the expected values per option name in the order given, because multimap keeps equal keys in
// insertion order.
struct ParseCase {
    const char* title;
    std::vector<std::wstring> args;
    std::wstring mode;
    std::wstring errors;
    std::vector<std::wstring> switches;
    std::multimap<std::wstring, std::wstring> options;
};

TEST_F(CliParserTest, ParsesModesSwitchesOptionsAndErrors) {
    // Suffix of the duplicate error, placed after the display name, so "-v --version" reports
    // "--version | -v" once.
    const std::wstring dup = L" can not be duplicated, only one occurrence is allowed";
    const std::vector<ParseCase> cases = {
        {"no vector at all", {}, L"help", L"", {}, {}},
        {"program name only", {L"prog"}, L"help", L"", {}, {}},
        {"default mode word is consumed", {L"prog", L"help"}, L"help", L"", {}, {}},
        {"default switch first is a token", {L"prog", L"-h"}, L"help", L"", {L"--help | -? | -h"}, {}},
        {"version switch first", {L"prog", L"--version"}, L"help", L"", {L"--version | -v"}, {}},
        {"mode words as default switches", {L"prog", L"help", L"halt", L"run"}, L"help", L"", {L"halt", L"run"}, {}},
        {"unknown first word, rest not examined",
         {L"prog", L"--x", L"run", L"--bogus"},
         L"help",
         L"Unknown mode '--x'",
         {},
         {}},
        {"double dash as first argument", {L"prog", L"--"}, L"help", L"Unknown mode '--'", {}, {}},
        {"switch given twice by two spellings",
         {L"prog", L"-v", L"--version"},
         L"help",
         L"--version | -v" + dup,
         {L"--version | -v"},
         {}},
        {"regular mode with switch and options",
         {L"prog", L"run", L"--x", L"--name", L"n", L"--item=a"},
         L"run",
         L"",
         {L"--x"},
         {{L"--name", L"n"}, {L"--item", L"a"}}},
        {"option last without value", {L"prog", L"run", L"--name"}, L"run", L"Option --name value is not set", {}, {}},
        {"empty inline value", {L"prog", L"run", L"--name="}, L"run", L"", {}, {{L"--name", L""}}},
        {"inline value keeps further equals signs",
         {L"prog", L"run", L"--name=a=b="},
         L"run",
         L"",
         {},
         {{L"--name", L"a=b="}}},
        {"next token taken verbatim even when a switch",
         {L"prog", L"run", L"--name", L"--x"},
         L"run",
         L"",
         {},
         {{L"--name", L"--x"}}},
        {"next token taken verbatim even when an option",
         {L"prog", L"run", L"--name", L"--item=z"},
         L"run",
         L"",
         {},
         {{L"--name", L"--item=z"}}},
        {"repeatable option keeps order",
         {L"prog", L"run", L"--item", L"3", L"--item=1", L"--item", L"2"},
         L"run",
         L"",
         {},
         {{L"--item", L"3"}, {L"--item", L"1"}, {L"--item", L"2"}}},
        {"non-repeatable option twice keeps both values",
         {L"prog", L"run", L"--name=a", L"--name", L"b"},
         L"run",
         L"--name" + dup,
         {},
         {{L"--name", L"a"}, {L"--name", L"b"}}},
        {"empty argument is unexpected", {L"prog", L"run", L""}, L"run", L"Unexpected CLI arguments: ", {}, {}},
        {"double dash after the mode is unexpected",
         {L"prog", L"run", L"--"},
         L"run",
         L"Unexpected CLI arguments: --",
         {},
         {}},
        {"short switches are never combined",
         {L"prog", L"run", L"-vh"},
         L"run",
         L"Unexpected CLI arguments: -vh",
         {},
         {}},
        {"option names are never abbreviated",
         {L"prog", L"run", L"--nam=x"},
         L"run",
         L"Unexpected CLI arguments: --nam=x",
         {},
         {}},
        {"a longer word is not the option",
         {L"prog", L"run", L"--pidfile=x", L"--pidx"},
         L"run",
         L"Unexpected CLI arguments: --pidfile=x\nUnexpected CLI arguments: --pidx",
         {},
         {}},
        {"errors in the order found, parsing goes on",
         {L"prog", L"run", L"a", L"--x", L"b", L"--x", L"--name"},
         L"run",
         L"Unexpected CLI arguments: a\nUnexpected CLI arguments: b\n--x" + dup + L"\nOption --name value is not set",
         {L"--x"},
         {}},
        {"help switch in a regular mode is just recorded",
         {L"prog", L"run", L"-?"},
         L"run",
         L"",
         {L"--help | -? | -h"},
         {}},
        {"mode without switches or options",
         {L"prog", L"halt", L"-h"},
         L"halt",
         L"Unexpected CLI arguments: -h",
         {},
         {}},
    };
    // One parser serves every case, which also shows that parse leaves the grammar unchanged from
    // one call to the next.
    auto parser = makeParser();
    for (const ParseCase& c : cases) {
        // Names the failing case in the output, because all cases share the same assertions.
        SCOPED_TRACE(c.title);
        auto result = parser->parse(c.args);
        EXPECT_EQ(c.mode, result->getModeName());
        EXPECT_EQ(c.errors, result->getErrors());
        // hasErrors must agree with the error text: true exactly when a case expects some message.
        EXPECT_EQ(!c.errors.empty(), result->hasErrors());
        for (const std::wstring& s : c.switches) {
            EXPECT_TRUE(result->isSwitchSet(s)) << toUtf8(s);
        }
        // With no switches set, getFirstSwitch gives an empty string. For "help halt run" it gives
        // halt, the first in key order, not in argument order.
        std::wstring firstSwitch = c.switches.empty() ? L"" : c.switches.front();
        EXPECT_EQ(firstSwitch, result->getFirstSwitch());
        // All three options are checked in every case, so a value stored under the wrong option,
        // or stored when none was expected, also fails.
        for (const wchar_t* name : {L"--name", L"--item", L"--pid"}) {
            std::vector<std::wstring> expected;
            auto range = c.options.equal_range(name);
            for (auto it = range.first; it != range.second; ++it) {
                expected.push_back(it->second);
            }
            std::vector<std::wstring> actual;
            // actual starts empty because getOptionValues appends (see
            // GetOptionValuesAppendsToTheCallersList).
            result->getOptionValues(name, actual);
            EXPECT_EQ(expected, actual) << toUtf8(name);
            EXPECT_EQ(!expected.empty(), result->hasOption(name));
            // getOptionValue gives the first value of a repeated or duplicated option, and the
            // default "dflt" only when the option is absent.
            EXPECT_EQ(expected.empty() ? L"dflt" : expected.front(), result->getOptionValue(name, L"dflt"));
        }
    }
}

TEST_F(CliParserTest, SwitchesRecordOnlyTheirDisplayNames) {
    // -v and -h are spellings of the version and help switches; once parsed, only the display
    // names are set, and the spellings themselves are not.
    auto result = makeParser()->parse({L"prog", L"run", L"-v", L"-h"});
    EXPECT_FALSE(result->hasErrors());
    EXPECT_TRUE(result->isSwitchSet(L"--version | -v"));
    EXPECT_TRUE(result->isSwitchSet(L"--help | -? | -h"));
    EXPECT_FALSE(result->isSwitchSet(L"-v"));
    EXPECT_FALSE(result->isSwitchSet(L"-h"));
}

TEST_F(CliParserTest, GetOptionValuesAppendsToTheCallersList) {
    auto result = makeParser()->parse({L"prog", L"run", L"--item=a", L"--item=b"});
    // The list already holds a value, to show that the parsed values are added after it and that
    // nothing is cleared.
    std::vector<std::wstring> values = {L"first"};
    result->getOptionValues(L"--item", values);
    EXPECT_EQ((std::vector<std::wstring>{L"first", L"a", L"b"}), values);
}

TEST_F(CliParserTest, SwitchMatchingByKind) {
    // A plain switch matches only its exact name: the match is case-sensitive and a trailing "="
    // already fails.
    CliSwitch plain(L"--daemon", L"d", false);
    CliVersionSwitch version(L"--version | -v", L"v", true);
    CliHelpSwitch help(L"--help | -? | -h", L"h", true);
    EXPECT_TRUE(plain.matches(L"--daemon"));
    EXPECT_FALSE(plain.matches(L"--Daemon"));
    EXPECT_FALSE(plain.matches(L"--daemon="));
    // The version and help switches each accept the spellings listed in their display name, and
    // neither accepts the other's.
    for (const wchar_t* token : {L"--version", L"-v"}) {
        EXPECT_TRUE(version.matches(token));
        EXPECT_FALSE(help.matches(token));
    }
    for (const wchar_t* token : {L"--help", L"-h", L"-?"}) {
        EXPECT_TRUE(help.matches(token));
        EXPECT_FALSE(version.matches(token));
    }
    // The display names themselves select nothing.
    EXPECT_FALSE(version.matches(L"--version | -v"));
    EXPECT_FALSE(help.matches(L"--help | -? | -h"));
    EXPECT_FALSE(version.matches(L"-V"));
}

TEST_F(CliParserTest, OptionMatching) {
    // Exact name: match with no value. Name followed by "=": match, with everything after the
    // first "=" as the value, so "--pid==" gives "=". A longer word, a shorter one, a single dash
    // or an empty token gives no option at all.
    CliOption option(L"--pid", L"d", L"PID", false, false);
    struct Case {
        const wchar_t* token;
        bool matched;
        bool withValue;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"--pid", true, false, L""},   {L"--pid=", true, true, L""},      {L"--pid=12", true, true, L"12"},
        {L"--pid==", true, true, L"="}, {L"--pidfile", false, false, L""}, {L"--pidfile=x", false, false, L""},
        {L"--pi", false, false, L""},   {L"-pid", false, false, L""},      {L"", false, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.token));
        CliOptionMatch match = option.match(c.token);
        // getOption points at the matching option itself, or is null when the token is not this
        // option.
        EXPECT_EQ(c.matched ? &option : nullptr, match.getOption());
        EXPECT_EQ(c.withValue, match.hasValue());
        EXPECT_EQ(std::wstring(c.value), match.getValue());
    }
    CliOption pidfile(L"--pidfile", L"d", L"", false, false);
    // The other direction of the prefix rule: the token must continue the option's name with the
    // end or "=", so "--pid=5" is not --pidfile.
    EXPECT_EQ(nullptr, pidfile.match(L"--pid=5").getOption());
}

TEST_F(CliParserTest, FindModeAndGetMode) {
    auto parser = makeParser();
    EXPECT_EQ(L"run", parser->findMode(L"run")->getName());
    EXPECT_EQ(L"help", parser->findMode(L"help")->getName());
    // findMode also resolves a default-mode switch spelling ("-?") to the default mode, but not a
    // switch's display name or an unknown word.
    EXPECT_EQ(L"help", parser->findMode(L"-?")->getName());
    EXPECT_EQ(nullptr, parser->findMode(L"--x"));
    EXPECT_EQ(nullptr, parser->findMode(L"--help | -? | -h"));
    EXPECT_EQ(CliModeKind::Default, parser->getMode(L"help").getKind());
    EXPECT_EQ(CliModeKind::Regular, parser->getMode(L"halt").getKind());
    // getMode, unlike findMode, throws for an unknown name: LauncherException code 1 with the same
    // message format as an unknown mode in parse.
    try {
        parser->getMode(L"walk");
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(1, e.getCode());
        EXPECT_EQ(L"Unknown mode 'walk'", e.getMessage());
    }
}

// When the default mode has a switch with a regular mode's name, the first argument selects the
// regular mode.
TEST_F(CliParserTest, RegularModeWordWinsOverADefaultSwitchOfTheSameName) {
    auto parser = CliParser::create();
    CliMode* help = parser->setDefaultMode(L"help", L" help", L"h");
    help->addSwitch(L"run", L"r", false);
    parser->addMode(L"run", L" run", L"r");
    EXPECT_EQ(L"run", parser->parse({L"prog", L"run"})->getModeName());
}

TEST_F(CliParserTest, DefinitionErrors) {
    struct Case {
        const char* title;
        std::function<void(CliParser&)> define;
        int code;
        std::wstring text;
    };
    // Code 21 covers a second default mode and a name reused inside one mode; code 1 covers a mode
    // name given twice. The name-reuse message names the kind of the earlier definition ("as a
    // switch" or "as an option"), whichever kind the later one is.
    const std::vector<Case> cases = {
        {"second default mode",
         [](CliParser& p) {
             p.setDefaultMode(L"help", L"", L"");
             p.setDefaultMode(L"other", L"", L"");
         },
         21, L"The default mode was already set"},
        {"second default mode named like a regular one",
         [](CliParser& p) {
             p.addMode(L"run", L"", L"");
             p.setDefaultMode(L"help", L"", L"");
             // The already-set check comes before the name check here: this gives 21, while the
             // case below, with no default mode yet, gives 1.
             p.setDefaultMode(L"run", L"", L"");
         },
         21, L"The default mode was already set"},
        {"regular mode twice",
         [](CliParser& p) {
             p.addMode(L"run", L"", L"");
             p.addMode(L"run", L"", L"");
         },
         1, L"Mode name already defined"},
        {"default mode named like a regular one",
         [](CliParser& p) {
             p.addMode(L"run", L"", L"");
             p.setDefaultMode(L"run", L"", L"");
         },
         1, L"Mode name already defined"},
        {"switch twice",
         [](CliParser& p) {
             CliMode* m = p.addMode(L"run", L"", L"");
             m->addSwitch(L"--x", L"", false);
             m->addHelpSwitch(L"--x", L"", false);
         },
         21, L"The name was already defined as a switch"},
        {"option named like a switch",
         [](CliParser& p) {
             CliMode* m = p.addMode(L"run", L"", L"");
             m->addVersionSwitch(L"--x", L"", false);
             m->addOption(L"--x", false, L"", L"", false);
         },
         21, L"The name was already defined as a switch"},
        {"switch named like an option",
         [](CliParser& p) {
             CliMode* m = p.addMode(L"run", L"", L"");
             m->addOption(L"--x", false, L"", L"", false);
             m->addSwitch(L"--x", L"", false);
         },
         21, L"The name was already defined as an option"},
        {"option twice",
         [](CliParser& p) {
             CliMode* m = p.addMode(L"run", L"", L"");
             m->addOption(L"--x", true, L"", L"", false);
             m->addOption(L"--x", false, L"", L"", false);
         },
         21, L"The name was already defined as an option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new parser for each case, so that definitions from an earlier case cannot cause the
        // exception the next case expects.
        auto parser = CliParser::create();
        try {
            c.define(*parser);
            ADD_FAILURE() << "no exception";
        } catch (const LauncherException& e) {
            EXPECT_EQ(c.code, e.getCode());
            EXPECT_EQ(c.text, e.getMessage());
        }
    }
    // The same name in two different modes is fine.
    auto parser = CliParser::create();
    parser->setDefaultMode(L"help", L"", L"")->addSwitch(L"--x", L"", false);
    EXPECT_NO_THROW(parser->addMode(L"run", L"", L"")->addSwitch(L"--x", L"", false));
}

// In the usage line, the program name is indented eight spaces and followed by one space and the
// mode's syntax text as given, so " run [options]" gives two spaces. Each section lists switches
// before options, each group sorted by name ("--0" before "--c"), whatever the definition order.
// An option with a value name prints as name=value, one without prints as the bare name. The text
// ends with an extra blank line.
TEST_F(CliParserTest, UsageLayoutWithCommonAndModeItems) {
    auto parser = CliParser::create();
    parser->setDefaultMode(L"help", L" help", L"h");
    CliMode* mode = parser->addMode(L"run", L" run [options]", L"Run it.");
    mode->addOption(L"--b", false, L"common option", L"value", true);
    mode->addSwitch(L"--z", L"common switch", true);
    mode->addSwitch(L"--a", L"mode switch", false);
    mode->addOption(L"--c", false, L"option without value name", L"", false);
    mode->addOption(L"--0", true, L"mode option", L"v", false);
    const std::wstring expected = L"Usage:\n"
                                  L"\n"
                                  L"        prog  run [options]\n"
                                  L"\n"
                                  L"Common parameters:\n"
                                  L"\n"
                                  L"    --z\n"
                                  L"        common switch\n"
                                  L"\n"
                                  L"    --b=value\n"
                                  L"        common option\n"
                                  L"\n"
                                  L"Mode:\n"
                                  L"\n"
                                  L"    run\n"
                                  L"        Run it.\n"
                                  L"\n"
                                  L"Parameters:\n"
                                  L"\n"
                                  L"    --a\n"
                                  L"        mode switch\n"
                                  L"\n"
                                  L"    --0=v\n"
                                  L"        mode option\n"
                                  L"\n"
                                  L"    --c\n"
                                  L"        option without value name\n"
                                  L"\n"
                                  L"\n";
    EXPECT_EQ(expected, mode->printUsage(L"prog"));
}

// With no items, the "Common parameters" and "Parameters" headings are still printed, each
// followed only by its blank line.
TEST_F(CliParserTest, UsageLayoutOfAModeWithoutItems) {
    auto parser = CliParser::create();
    CliMode* mode = parser->setDefaultMode(L"help", L"help", L"Show help.");
    const std::wstring expected = L"Usage:\n"
                                  L"\n"
                                  L"        prog help\n"
                                  L"\n"
                                  L"Common parameters:\n"
                                  L"\n"
                                  L"Mode:\n"
                                  L"\n"
                                  L"    help\n"
                                  L"        Show help.\n"
                                  L"\n"
                                  L"Parameters:\n"
                                  L"\n"
                                  L"\n";
    EXPECT_EQ(expected, mode->printUsage(L"prog"));
}

// usage on a default-mode result shows the mode named by its first switch in key order. halt sorts
// before run, so both argument orders show halt. With -h, the help switch's display name sorts
// first and help is shown. A regular-mode result shows its own mode.
TEST_F(CliParserTest, UsageShowsTheModeNamedByTheFirstSwitchInKeyOrder) {
    auto parser = makeParser();
    struct Case {
        std::vector<std::wstring> args;
        std::wstring shown;
    };
    const std::vector<Case> cases = {
        {{L"prog"}, L"help"},
        {{L"prog", L"help", L"run"}, L"run"},
        {{L"prog", L"help", L"run", L"halt"}, L"halt"},
        {{L"prog", L"help", L"halt", L"run"}, L"halt"},
        {{L"prog", L"-h", L"run"}, L"help"},
        {{L"prog", L"run", L"--x"}, L"run"},
    };
    for (const Case& c : cases) {
        auto result = parser->parse(c.args);
        const CliMode& mode = parser->getMode(result->getModeName());
        const std::wstring text = parser->usage(mode, *result, L"p");
        // The expected text is the shown mode's own printUsage with the same program name, so this
        // test checks only which mode is chosen, not the layout.
        EXPECT_EQ(parser->getMode(c.shown).printUsage(L"p"), text) << toUtf8(c.args.back());
    }
}

} // namespace
