/*
 * Checks the message catalogue. It checks which of the two tables (English root or Russian) a
 * LocalizationSupport picks from a fake or real locale, and that both tables agree on keys and
 * printf placeholders. It also checks how formatMessage fills texts with values. One test expects
 * the first of two live LocalizationSupport objects to be the one that getInstance and the static
 * getMessage use. The tables themselves are compared directly through loadMessages, with no
 * catalogue involved.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <regex>

#include "FakeSystemUtils.h"
#include "LauncherException.h"
#include "LinuxSystemUtils.h"
#include "LocalizationResource_Root.h"
#include "LocalizationResource_Ru.h"
#include "LocalizationSupport.h"

namespace {

// Gathers a table's key-to-text pairs into a fresh map. The map keeps whatever const char*
// pointers loadMessages stores, not copies of the text, so each test here reads it only while the
// table object is alive.
std::map<std::string, const char*> load(ILocalizationResource& table) {
    std::map<std::string, const char*> messages;
    table.loadMessages(messages);
    return messages;
}

// The sequence of conversions in a printf format ("ls", "d", or "bad" for
// anything else).
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> result;
    // Every '%' yields one entry. For example, "%ls is %d%%" gives ls, d, bad, bad: each '%' of
    // "%%" is checked on its own and matches neither form. So a literal percent sign in a table
    // text counts as bad, and the tests below reject it.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        if (text.compare(i, 3, "%ls") == 0) {
            result.push_back("ls");
            // Skips the 'l' and 's' so they are not scanned again; the loop's ++i then steps past
            // the last character of the conversion.
            i += 2;
        } else if (text.compare(i, 2, "%d") == 0) {
            result.push_back("d");
            i += 1;
        } else {
            result.push_back("bad");
        }
    }
    return result;
}

// Expects getMessage to throw LauncherException with code 21 and a fixed English text, so it holds
// only while no LocalizationSupport object exists.
TEST(LocalizationTest, GetMessageBeforeAnyCatalogueIsInternalError) {
    try {
        LocalizationSupport::getMessage("IDS_NORMAL_EXIT");
        FAIL() << "no catalogue exists yet";
    } catch (const LauncherException& e) {
        EXPECT_EQ(21, e.getCode());
        EXPECT_EQ(L"LocalizationSupport was not initialized.", e.getMessage());
    }
}

// One row: the locale name and language the fake system reports, and whether the Russian table
// must be chosen.
struct LocaleCase {
    const wchar_t* localeName;
    const wchar_t* language;
    bool russian;
};

class TableChoiceTest : public ::testing::TestWithParam<LocaleCase> {};

// The same key is looked up each time; only the table the catalogue picked decides which of the
// two texts comes back.
TEST_P(TableChoiceTest, ChoosesTableByLocaleThenLanguage) {
    FakeSystemUtils system(GetParam().localeName, GetParam().language);
    LocalizationSupport catalogue(system);
    std::wstring text = catalogue.findMessage("IDS_NORMAL_EXIT");
    EXPECT_EQ(GetParam().russian ? L"Штатное завершение" : L"Normal exit", text);
}

// The rows show that "ru" alone as the locale name is enough for Russian, while the upper-case
// "RU_RU" with "RU" gets English, so the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Locales, TableChoiceTest,
                         ::testing::Values(LocaleCase{L"ru_RU", L"ru", true}, LocaleCase{L"ru", L"ru", true},
                                           LocaleCase{L"en_US", L"en", false}, LocaleCase{L"de_DE", L"de", false},
                                           LocaleCase{L"RU_RU", L"RU", false}));

// Two catalogues are built in turn. getInstance must return the first, and the static getMessage
// must answer in its language, not in that of the English one built after it.
TEST(LocalizationTest, FirstCatalogueIsTheProcessWideOne) {
    FakeSystemUtils russian(L"ru_RU", L"ru");
    FakeSystemUtils english(L"en_US", L"en");
    LocalizationSupport first(russian);
    LocalizationSupport second(english);
    EXPECT_EQ(&first, &LocalizationSupport::getInstance());
    EXPECT_EQ(L"Штатное завершение", LocalizationSupport::getMessage("IDS_NORMAL_EXIT"));
}

// Keys only the Russian table holds come back from an English catalogue as the bare key, just as
// any key it does not find. The same key has its real text in a Russian catalogue.
TEST(LocalizationTest, EnglishCatalogueNeverFallsBackToRussianOnlyKeys) {
    FakeSystemUtils english(L"en_US", L"en");
    LocalizationSupport catalogue(english);
    EXPECT_EQ(L"IDS_CWD_CHANGED_TO", catalogue.findMessage("IDS_CWD_CHANGED_TO"));
    EXPECT_EQ(L"IDS_JVN_LIB", catalogue.findMessage("IDS_JVN_LIB"));
    FakeSystemUtils russian(L"ru_RU", L"ru");
    LocalizationSupport ru(russian);
    EXPECT_EQ(L"Текущая рабочая директория изменена на '%ls'", ru.findMessage("IDS_CWD_CHANGED_TO"));
}

// Here the language code doubles as the locale name. For these two keys both catalogues are
// expected to return the key itself.
TEST(LocalizationTest, KeysWithoutTextYieldTheBareKeyInBothLanguages) {
    for (const wchar_t* language : {L"en", L"ru"}) {
        FakeSystemUtils system(language, language);
        LocalizationSupport catalogue(system);
        EXPECT_EQ(L"IDS_CANNOT_FIND_JFIELD", catalogue.findMessage("IDS_CANNOT_FIND_JFIELD"));
        EXPECT_EQ(L"IDS_INVENTORY_CALL_ERROR", catalogue.findMessage("IDS_INVENTORY_CALL_ERROR"));
    }
}

TEST(MessageTablesTest, SizesAndLanguageCodes) {
    LocalizationResource_Root english;
    LocalizationResource_Ru russian;
    EXPECT_EQ(L"en", english.getLanguageCode());
    EXPECT_EQ(L"ru", russian.getLanguageCode());
    // 121 keys of the launcher, IDS_ARGUMENT_NOT_UTF8, IDS_ENV_NOT_UTF8, the
    // eight reasons a written file, a link on the way or a directory to enter
    // is refused, the warning on list items launcher.yml does not read, the
    // warning on a service ini file that cannot be read, a directory that
    // cannot be created, a refused start directory, the three refusals of a
    // relative Java home, JVM library or instance root for its start
    // directory with what they add for a start without a work directory, and
    // the two reasons a directory on the path to the work directory is
    // refused; Russian adds two.
    EXPECT_EQ(142u, load(english).size());
    EXPECT_EQ(144u, load(russian).size());
}

// Every English key must exist in Russian with the same conversions in the same order, since the
// texts are printf formats and a swapped %d and %ls would read a value as the wrong type. The
// reverse loop allows only the two Russian-only keys.
TEST(MessageTablesTest, EveryKeyHasTheSamePlaceholdersInBothTables) {
    LocalizationResource_Root englishTable;
    LocalizationResource_Ru russianTable;
    auto english = load(englishTable);
    auto russian = load(russianTable);
    for (const auto& entry : english) {
        SCOPED_TRACE(entry.first);
        // ASSERT ends the test at the first missing key, so the russian[...] lookup below never
        // inserts an empty entry.
        ASSERT_EQ(1u, russian.count(entry.first));
        std::vector<std::string> expected = placeholders(entry.second);
        EXPECT_EQ(expected, placeholders(russian[entry.first]));
        for (const std::string& p : expected) {
            EXPECT_NE("bad", p);
        }
    }
    for (const auto& entry : russian) {
        SCOPED_TRACE(entry.first);
        EXPECT_TRUE(english.count(entry.first) == 1 || entry.first == "IDS_CWD_CHANGED_TO" ||
                    entry.first == "IDS_JVN_LIB");
        for (const std::string& p : placeholders(entry.second)) {
            EXPECT_NE("bad", p);
        }
    }
}

TEST(MessageTablesTest, TextsAreValidUtf8WithoutLineEndsAndKeysAreWellFormed) {
    LocalizationResource_Root englishTable;
    LocalizationResource_Ru russianTable;
    // Key form: IDS_ followed by groups of upper-case letters or digits joined by single
    // underscores. "IDS_NONE_OF_2OPTIONS_ARE_SET" fits; "IDS__X" and "IDS_X_" do not.
    const std::regex keyForm("IDS_[A-Z0-9]+(_[A-Z0-9]+)*");
    // The braced list copies each map, and each pass copies one again. The const char* values
    // still point into the two tables, which live until the test ends.
    for (auto messages : {load(englishTable), load(russianTable)}) {
        for (const auto& entry : messages) {
            SCOPED_TRACE(entry.first);
            EXPECT_TRUE(std::regex_match(entry.first, keyForm));
            std::string text = entry.second;
            // Each text must be non-empty, valid UTF-8 and free of CR and LF.
            EXPECT_FALSE(text.empty());
            EXPECT_TRUE(isValidUtf8(entry.second));
            EXPECT_EQ(std::string::npos, text.find('\n'));
            EXPECT_EQ(std::string::npos, text.find('\r'));
        }
    }
}

// Pins a sample of English texts byte for byte, including the leading blank of the two PID-file
// texts and the conversions of each.
TEST(MessageTablesTest, EnglishTextsAsDocumented) {
    LocalizationResource_Root table;
    auto english = load(table);
    const std::pair<const char*, const char*> expected[] = {
        {"IDS_STARTUP_HEADER", "%ls started (launcher %ls, x86-64), PID=%d"},
        {"IDS_PIDFILE_WAS_REMOVED", " and its PID-file was removed"},
        {"IDS_PIDFILE_FAILED_TO_REMOVE", " but its PID-file was not removed"},
        {"IDS_FILE_READ_ERROR", "Cannot read file '%ls'. Error: %ls"},
        {"IDS_CANNOT_ROTATE_LOG", "Cannot rotate launcher log: source '%ls', target '%ls'. Error: %ls"},
        {"IDS_CLISWITCH_CLISWITCH_JVMOPT", "The JVM optional argument; this option is repetitive"},
        {"IDS_YAML_WRONG_INDENT", "Error parsing launcher.yml: wrong indent level. Error at file offset %d."},
        {"IDS_LAUNCHER_KILLED", "Launcher with PID=%d was forced to stop"},
        {"IDS_CANNOT_FIND_JMETHOD", "Cannot find function '%ls' in class '%ls'"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        ASSERT_EQ(1u, english.count(e.first));
        EXPECT_STREQ(e.second, english[e.first]);
    }
}

// The PID-file texts read as a continuation of another sentence, so in both languages they must
// begin with a blank that keeps the words apart.
TEST(MessageTablesTest, AppendedTextsKeepTheirLeadingBlankInBothLanguages) {
    for (const wchar_t* language : {L"en", L"ru"}) {
        FakeSystemUtils system(language, language);
        LocalizationSupport catalogue(system);
        for (const char* key : {"IDS_PIDFILE_WAS_REMOVED", "IDS_PIDFILE_FAILED_TO_REMOVE"}) {
            std::wstring text = catalogue.findMessage(key);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(L' ', text[0]) << key;
        }
    }
}

// Arguments of mixed types fill the Russian text in order: two wstrings, the int -1 for the %d,
// then another wstring.
TEST(FormatMessageTest, CreateJvmInstanceShowsNumbersInBothLanguages) {
    FakeSystemUtils russian(L"ru_RU", L"ru");
    LocalizationSupport catalogue(russian);
    std::wstring ru = formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE", std::wstring(L"8"), std::wstring(L"/j/libjvm.so"),
                                    -1, std::wstring(L"boom"));
    EXPECT_EQ(L"Не удалось создать экземпляр JVM 8 с библиотекой '/j/libjvm.so'. Ошибка -1: boom", ru);
}

// The expectations are English texts. For %ls, a narrow char*, a wide literal and a std::wstring
// are all accepted. Arguments beyond the text's conversions are ignored, and INT_MIN and an
// unsigned long print in full.
TEST(FormatMessageTest, ValueTypesAndEdgeCases) {
    useEnglishCatalogue();
    std::string longName(60, 'c');
    EXPECT_EQ(L"Cannot find Java class " + std::wstring(60, L'c'),
              formatMessage("IDS_CANNOT_FIND_CLASS", longName.c_str()));
    EXPECT_EQ(L"Cannot find function 'run' in class 'a/B'", formatMessage("IDS_CANNOT_FIND_JMETHOD", "run", "a/B"));
    EXPECT_EQ(L"Cannot find function 'run' in class 'a/B'",
              formatMessage("IDS_CANNOT_FIND_JMETHOD", std::wstring(L"run"), "a/B"));
    EXPECT_EQ(L"None of CLI arguments --pid and --pidfile are set",
              formatMessage("IDS_NONE_OF_2OPTIONS_ARE_SET", L"--pid", L"--pidfile"));
    // A value's own "%ls %d" is shown as it is, not read as a format.
    EXPECT_EQ(L"File '100%ls %d' is too big", formatMessage("IDS_FILE_TOO_BIG", std::wstring(L"100%ls %d")));
    // An unknown key yields the bare key; its arguments are dropped.
    EXPECT_EQ(L"IDS_NO_SUCH_KEY", formatMessage("IDS_NO_SUCH_KEY", std::wstring(L"x"), 5));
    EXPECT_EQ(L"Cannot initialize Tessaly Inventory library. Error: -2147483648",
              formatMessage("IDS_INVENTORY_GRAAL_INIT_FAIL", INT_MIN));
    EXPECT_EQ(L"Error parsing launcher.yml: key expected. Error at file offset 10485760.",
              formatMessage("IDS_YAML_KEY_EXPECTED", 10485760UL));
    EXPECT_EQ(L"svc started (launcher 3.10.5+8, x86-64), PID=42",
              formatMessage("IDS_STARTUP_HEADER", std::wstring(L"svc"), L"3.10.5+8", 42));
    EXPECT_EQ(L"Normal exit", formatMessage("IDS_NORMAL_EXIT"));
    EXPECT_EQ(L"Normal exit", formatMessage("IDS_NORMAL_EXIT", std::wstring(L"ignored")));
}

// Text values from outside (paths, names, arguments) never put a raw control
// character into a message: C0 and DEL as \xNN (line ends and tab as \n, \r,
// \t), C1 as \uNNNN. Everything else, a backslash included, is kept, so a
// message that is itself a value (already escaped) comes out unchanged.
TEST(FormatMessageTest, TextValuesShowControlCharactersEscaped) {
    useEnglishCatalogue();
    // One row: the value passed for %ls and the text expected in its place.
    struct Case {
        std::wstring value;
        std::wstring shown;
    } cases[] = {
        {L"a\x1b]0;t\ab\x1b[31m", L"a\\x1B]0;t\\x07b\\x1B[31m"},
        {L"one\ntwo\rthree\tfour", L"one\\ntwo\\rthree\\tfour"},
        {std::wstring(L"\x00\x01\x1f\x7f", 4), L"\\x00\\x01\\x1F\\x7F"},
        {L"\x80\x85\x9b\x9f", L"\\u0080\\u0085\\u009B\\u009F"},
        {L" ~\xa0\x416\\x1B\\n", L" ~\xa0\x416\\x1B\\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L"File '" + c.shown + L"' is too big", formatMessage("IDS_FILE_TOO_BIG", c.value));
    }
    // Narrow and wide values are escaped alike; only the %ls values change, not the text around
    // them.
    EXPECT_EQ(L"Cannot find function 'r\\x1Bun' in class 'a\\x07/B'",
              formatMessage("IDS_CANNOT_FIND_JMETHOD", "r\x1bun", L"a\x07/B"));
}

// Going by the rows: a list item may hold several options, and the value ends at a blank or tab.
// The value is lower-cased ("RU" gives "ru"). The option is found even inside another option's
// value. The first user.language wins even when empty, so a later "fr" is not used. A list without
// it gives "".
TEST(LanguageFromJvmOptionsTest, Table) {
    struct Case {
        std::vector<std::wstring> options;
        std::wstring expected;
    } cases[] = {
        {{L"-Xmx512m", L"-Duser.language=RU -Dx=y"}, L"ru"},
        {{L"-Dfoo=-Duser.language=de"}, L"de"},
        {{L"-Duser.language=", L"-Duser.language=fr"}, L""},
        {{L"-Xmx1g"}, L""},
        {{}, L""},
        {{L"-Duser.language=En\tx"}, L"en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, getLanguageFromJvmOptions(c.options));
    }
}

// The real locale machinery: a generated ru_RU.UTF-8 locale chooses Russian.
TEST(LocalizationTest, RealRussianLocaleChoosesRussian) {
    // LC_ALL overrides the other locale variables, so setlocale with "" takes ru_RU.UTF-8 from it.
    // A null return means that locale is not installed, and the test is skipped rather than
    // failed. The variable stays set for the rest of this process.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not generated (run scripts/install-deps.sh)";
    }
    LinuxSystemUtils system;
    // The expected name drops the ".UTF-8" part, and the language is the part before the
    // underscore.
    EXPECT_EQ(L"ru_RU", system.getLocaleName());
    EXPECT_EQ(L"ru", system.getLanguage());
    LocalizationSupport catalogue(system);
    // formatMessage goes through the Russian catalogue built on the line before.
    EXPECT_EQ(L"Файл '/x' слишком большой", formatMessage("IDS_FILE_TOO_BIG", std::wstring(L"/x")));
}

} // namespace
