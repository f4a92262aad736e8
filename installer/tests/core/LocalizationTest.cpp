/*
 * Checks the installer's message tables and the formatting built on them. The English and Russian
 * tables are loaded into maps through loadMessages, then compared by key set and by the order and
 * kind of placeholders in each text. LocalizationSupport picks a table from an exact language
 * code, or from the process locale when the code is empty, and returns the bare key for any text
 * its table lacks. formatMessage fills %ls and %d from narrow, wide and integer values, escaping
 * control characters found in those values. getLanguageFromJvmOptions reads a language from
 * -Duser.language= in JVM options.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <regex>
#include <set>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationResource_Root.h"
#include "LocalizationResource_Ru.h"
#include "LocalizationSupport.h"
#include "TestSupport.h"

namespace {

// Every key of the English table, in table order.
const std::vector<std::string> ENGLISH_KEYS = {
    "IDS_STARTUP_HEADER",
    "IDS_STARTED_HEADER",
    "IDS_STOPPED_HEADER",
    "IDS_UNABLE_TO_RESOLVE_PATH",
    "IDS_UNABLE_TO_CONVERT_PATH_TO_ABS",
    "IDS_DESTINATION_IS_NOT_ACCESSIBLE",
    "IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX",
    "IDS_2DESTINATIONS_NOT_ACCESSIBLE",
    "IDS_OPTION_DUPLICATION_PROHIBITED",
    "IDS_CANNOT_SET_INSTANCE_ROOT",
    "IDS_OPTIONS_CONFLICT",
    "IDS_OPTION_WITHOUT_VALUE",
    "IDS_LOG_REUSE_OF_OTHER_STREAMS_PROHIBITED",
    "IDS_CANNOT_ROTATE_LOG",
    "IDS_PID_INVALID_SYNTAX",
    "IDS_PID_INVALID_VALUE",
    "IDS_INVALID_TIMEOUT",
    "IDS_PIDFILE_ZEROSIZE",
    "IDS_PIDFILE_BAD_CHARS",
    "IDS_PIDFILE_EXTRACHARS",
    "IDS_PIDFILE_EXISTS_PROCESS_RUNNING",
    "IDS_PIDFILE_CANNOT_BE_DELETED",
    "IDS_FILE_TOO_BIG",
    "IDS_CANNOT_DELETE_FILE",
    "IDS_FILE_READ_ERROR",
    "IDS_FILE_WRITE_ERROR",
    "IDS_FILE_CREATION_ERROR",
    "IDS_FILE_FORMAT_UNKNOWN_FIELD",
    "IDS_FILE_FORMAT_UNKNOWN_JAVA_VERSION",
    "IDS_FILE_FORMAT_WRONG_STRUCTURE",
    "IDS_INSTANCE_IN_FILE_BUT_NOT_IN_CLI",
    "IDS_CANNOT_GET_COMMAND_LINE_ARGS",
    "IDS_NONE_OF_2OPTIONS_ARE_SET",
    "IDS_INSTANCE_IN_STOP_MODE",
    "IDS_OPTS_MUT_EX_MET",
    "IDS_UNSUPPORTED_MODE",
    "IDS_UNEXPECTED_CLI_ARGS",
    "IDS_CANNOT_START_WAITING_FOR_STOP_SIGNAL",
    "IDS_STOP_SIGNAL_WAIT_FAILED",
    "IDS_CANNOT_OPEN_STOPPING_PROCESS_EVENT",
    "IDS_GRACEFUL_SHUTDOWN_TIMED_OUT",
    "IDS_APP_DIDNT_SUCCEEDED",
    "IDS_UNABLE_TO_RESOLVE",
    "IDS_CANNOT_GUESS_JAVAHOME",
    "IDS_CANNOT_FIND_CLASS",
    "IDS_CANNOT_LOAD_CLASS_INCORRECT_FORMAT",
    "IDS_CANNOT_LOAD_CLASS",
    "IDS_CANNOT_FIND_JMETHOD",
    "IDS_CANNOT_CALL",
    "IDS_UNABLE_LOAD_JVM_DEP",
    "IDS_UNABLE_LOAD_LIBJVM",
    "IDS_LIBJVM_NO_CREATE_FN",
    "IDS_CANNOT_CREATE_JVM_INSTANCE",
    "IDS_CANNOT_CREATE_JVM_INSTANCE_VER",
    "IDS_WRONG_FILE_SIGNATURE",
    "IDS_DLL_UNKNOWN_BINTYPE",
    "IDS_DLL_NOT_ELF",
    "IDS_WILDCARDS_ONLY_FOR_FILES",
    "IDS_CANNOT_FIND_MODULE_PATH",
    "IDS_CANNOT_FIND_CLASS_PATH",
    "IDS_CANNOT_CWD",
    "IDS_FAILED_TO_CHECK_PROCESS_RUNNING",
    "IDS_CANNOT_ATTACH_NATIVE_THREAD_TO_JVM_THREAD",
    "IDS_CLASS_AND_MODULE_PATHS_ARE_EMPTY",
    "IDS_CLI_MODE_DESCR_HELP",
    "IDS_CLI_MODE_DESCR_START",
    "IDS_CLI_MODE_DESCR_STOP",
    "IDS_CLI_SWITCH_DESCR_VERSION",
    "IDS_CLI_SWITCH_DESCR_HELP",
    "IDS_CLI_USAGE_USAGE",
    "IDS_CLI_USAGE_COMMON_PARAMS",
    "IDS_CLI_USAGE_MODE",
    "IDS_CLI_USAGE_PARAMS",
    "IDS_CLISWITCH_DAEMON",
    "IDS_CLISWITCH_PROCNAME",
    "IDS_CLISWITCH_INSTANCE",
    "IDS_CLISWITCH_WORKDIR",
    "IDS_CLISWITCH_PIDFILE",
    "IDS_CLISWITCH_COUT",
    "IDS_CLISWITCH_CERR",
    "IDS_CLISWITCH_CSTD",
    "IDS_CLISWITCH_CLOG",
    "IDS_CLISWITCH_SERVICENAME",
    "IDS_CLISWITCH_JHOME",
    "IDS_CLISWITCH_JVMDLL",
    "IDS_CLISWITCH_CLISWITCH_JVMOPT",
    "IDS_CLISWITCH_JCLASSPATH",
    "IDS_CLISWITCH_JMODULEPATH",
    "IDS_CLISWITCH_JIFACECLASS",
    "IDS_CLISWITCH_JIFACEARG",
    "IDS_CLISWITCH_QUIET",
    "IDS_CLISWITCH_PID",
    "IDS_CLISWITCH_TIMEOUT",
    "IDS_LAUNCHER_NOT_FOUND_NOTHING_STOPPED",
    "IDS_LAUNCHER_STOPPED_GRACEFULLY",
    "IDS_LAUNCHER_KILLED",
    "IDS_LAUNCHER_KILL_ERROR",
    "IDS_PIDFILE_WAS_REMOVED",
    "IDS_PIDFILE_FAILED_TO_REMOVE",
    "IDS_CANNOT_FIND_INI_IN_SERVICE",
    "IDS_JAVA_EXIT_ABNORMALLY",
    "IDS_JAVA_HALTED",
    "IDS_PIDFILE_OF_ANOTHER_IS_DIRECTORY",
    "IDS_PIDFILE_OF_ANOTHER_WAS_REMOVED",
    "IDS_ANOTHER_ASKED_TO_STOP",
    "IDS_NORMAL_EXIT",
    "IDS_JAVA_HOME_FROM_SYSENV",
    "IDS_SERVICE_CONFIG_NOT_FOUND",
    "IDS_INSUFFICIENT_JAVA_VERSION_ERROR",
    "IDS_INSUFFICIENT_JAVA_VERSION_WARNING",
    "IDS_CANNOT_FIND_LIB",
    "IDS_REF_MUST_BE_NOT_NULL",
    "IDS_UNABLE_TO_START_PROCESS",
    "IDS_UNEXPECTED_EXCEPTION",
    "IDS_JVMLOAD_JAVA_NOT_FOUND",
    "IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_64",
    "IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_32",
    "IDS_BAD_JAVA_HOME",
    "IDS_CANNOT_FIND_JVMLIB",
    "IDS_ENV_HAS_INVALID_VALUE",
    "IDS_JAVAFX_NOT_FOUND",
    "IDS_MAIN_CLASS_NOT_FOUND",
    "IDS_IS_NOT_BUNDLE_HOME",
    "IDS_MACOS_ELEVATE_PERM_ERR",
    "IDS_MACOS_SESSION_GET_ERROR",
    "IDS_JVMLOAD_JAVA_NOT_FOUND_MACOS",
    "IDS_ERROR_DIALOG_LABEL",
    "IDS_ERROR_DIALOG_TITLE",
    "IDS_CHECK_WM_NOT_STARTED",
    // Program arguments that are not UTF-8 are refused with this text.
    "IDS_ARGUMENT_NOT_UTF8",
    // The program's location that is not UTF-8, a release file or library
    // that is no regular file, lib entries left out of the class path, and
    // links on the way to the logs directory that are not followed.
    "IDS_EXECUTABLE_PATH_NOT_UTF8",
    "IDS_NOT_A_REGULAR_FILE",
    "IDS_LIB_ENTRY_NOT_UTF8",
    "IDS_LIB_ENTRY_HAS_PATH_LIST_SEPARATOR",
    "IDS_LINK_OF_ANOTHER_USER",
    "IDS_LINK_WITH_SEVERAL_LINKS",
    // As root, directories on the logs path that others could change, and a
    // logs path the JVM would change in its crash file names.
    "IDS_PATH_DIRECTORY_OF_ANOTHER_USER",
    "IDS_PATH_DIRECTORY_WRITABLE_BY_ALL",
    "IDS_PATH_WITH_PERCENT_SIGN",
};

// The keys the Russian table leaves out (they show as the bare key).
const std::vector<std::string> KEYS_MISSING_IN_RUSSIAN = {
    "IDS_STARTUP_HEADER",
    "IDS_STARTED_HEADER",
    "IDS_STOPPED_HEADER",
    "IDS_CANNOT_FIND_CLASS_PATH",
    "IDS_CANNOT_CWD",
    "IDS_FAILED_TO_CHECK_PROCESS_RUNNING",
    "IDS_CANNOT_ATTACH_NATIVE_THREAD_TO_JVM_THREAD",
    "IDS_CLASS_AND_MODULE_PATHS_ARE_EMPTY",
    "IDS_CLI_MODE_DESCR_HELP",
    "IDS_CLI_MODE_DESCR_START",
    "IDS_CLI_MODE_DESCR_STOP",
    "IDS_CLI_SWITCH_DESCR_VERSION",
    "IDS_CLI_SWITCH_DESCR_HELP",
    "IDS_CLI_USAGE_USAGE",
    "IDS_CLI_USAGE_COMMON_PARAMS",
    "IDS_CLI_USAGE_MODE",
    "IDS_CLI_USAGE_PARAMS",
    "IDS_CLISWITCH_DAEMON",
    "IDS_CLISWITCH_PROCNAME",
    "IDS_CLISWITCH_INSTANCE",
    "IDS_CLISWITCH_WORKDIR",
    "IDS_CLISWITCH_PIDFILE",
    "IDS_CLISWITCH_COUT",
    "IDS_CLISWITCH_CERR",
    "IDS_CLISWITCH_CSTD",
    "IDS_CLISWITCH_CLOG",
    "IDS_CLISWITCH_SERVICENAME",
    "IDS_CLISWITCH_JHOME",
    "IDS_CLISWITCH_JVMDLL",
    "IDS_CLISWITCH_CLISWITCH_JVMOPT",
    "IDS_CLISWITCH_JCLASSPATH",
    "IDS_CLISWITCH_JMODULEPATH",
    "IDS_CLISWITCH_JIFACECLASS",
    "IDS_CLISWITCH_JIFACEARG",
    "IDS_CLISWITCH_QUIET",
    "IDS_CLISWITCH_PID",
    "IDS_CLISWITCH_TIMEOUT",
    "IDS_LAUNCHER_NOT_FOUND_NOTHING_STOPPED",
    "IDS_LAUNCHER_STOPPED_GRACEFULLY",
    "IDS_LAUNCHER_KILLED",
    "IDS_LAUNCHER_KILL_ERROR",
    "IDS_PIDFILE_WAS_REMOVED",
    "IDS_PIDFILE_FAILED_TO_REMOVE",
    "IDS_PIDFILE_OF_ANOTHER_IS_DIRECTORY",
    "IDS_PIDFILE_OF_ANOTHER_WAS_REMOVED",
    "IDS_ANOTHER_ASKED_TO_STOP",
    "IDS_NORMAL_EXIT",
    "IDS_JAVA_HOME_FROM_SYSENV",
    "IDS_SERVICE_CONFIG_NOT_FOUND",
};

// loadMessages fills the given map; starting from an empty map each time means its size is exactly
// the table's key count.
std::map<std::string, const char*> load(ILocalizationResource& table) {
    std::map<std::string, const char*> messages;
    table.loadMessages(messages);
    return messages;
}

std::vector<std::string> placeholders(const char* text) {
    // Alternatives are tried left to right, so '%ls' is taken whole before the catch-all of '%'
    // plus one non-'%' character; for 'Error %d: %ls' the result is {'%d', '%ls'}. Any other
    // conversion such as '%s' is still caught by the last alternative, which the English-only
    // check below relies on.
    static const std::regex placeholder("%ls|%d|%[^%]");
    std::vector<std::string> found;
    const std::string s(text);
    // Matches are kept in text order, so two texts compare equal only if their placeholders agree
    // in kind and order, not just in number.
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

} // namespace

TEST(InstallerLocalizationTest, EnglishTableHoldsExactlyItsKeys) {
    LocalizationResource_Root english;
    EXPECT_EQ(english.getLanguageCode(), L"en");
    const std::map<std::string, const char*> messages = load(english);
    // Table size, list size and presence of every listed key are all checked, so a key added to or
    // dropped from either side fails at least one of them.
    EXPECT_EQ(messages.size(), 139u);
    EXPECT_EQ(ENGLISH_KEYS.size(), 139u);
    for (const std::string& key : ENGLISH_KEYS) {
        EXPECT_EQ(messages.count(key), 1u) << key;
    }
    // Keys of the launcher's table that the installer leaves out.
    for (const char* key : {"IDS_DLL_BAD_ARCH", "IDS_YAML_WRONG_INDENT", "IDS_CLISWITCH_FAST", "IDS_CWD_CHANGED_TO"}) {
        // None of these four keys may be present.
        EXPECT_EQ(messages.count(key), 0u) << key;
    }
}

TEST(InstallerLocalizationTest, RussianTableHoldsTheEnglishKeysMinusItsGapsWithSamePlaceholders) {
    LocalizationResource_Root englishTable;
    LocalizationResource_Ru russianTable;
    EXPECT_EQ(russianTable.getLanguageCode(), L"ru");
    const std::map<std::string, const char*> english = load(englishTable);
    const std::map<std::string, const char*> russian = load(russianTable);
    // The 90 Russian texts are the 139 English keys less the 49 listed gaps; each gap must really
    // be absent and every other key present.
    EXPECT_EQ(russian.size(), 90u);
    EXPECT_EQ(KEYS_MISSING_IN_RUSSIAN.size(), 49u);
    const std::set<std::string> missing(KEYS_MISSING_IN_RUSSIAN.begin(), KEYS_MISSING_IN_RUSSIAN.end());
    for (const std::string& key : ENGLISH_KEYS) {
        const auto found = russian.find(key);
        if (missing.count(key) != 0) {
            EXPECT_EQ(found, russian.end()) << key;
            continue;
        }
        ASSERT_NE(found, russian.end()) << key;
        // The Russian text must use the same placeholders in the same order as the English one,
        // since both are filled from one argument list.
        EXPECT_EQ(placeholders(found->second), placeholders(english.at(key))) << key;
    }
    for (const auto& entry : english) {
        for (const std::string& p : placeholders(entry.second)) {
            // English texts may use only %ls and %d, the two kinds formatMessage fills.
            EXPECT_TRUE(p == "%ls" || p == "%d") << entry.first << " " << p;
        }
    }
}

TEST(InstallerLocalizationTest, InstallerTextsAndOverrides) {
    LocalizationSupport english(L"en");
    LocalizationSupport russian(L"ru");
    EXPECT_EQ(english.findMessage("IDS_CANNOT_FIND_LIB"), L"Missing \"lib\" directory.");
    EXPECT_EQ(english.findMessage("IDS_CANNOT_GUESS_JAVAHOME"),
              L"Cannot guess JAVA_HOME it is not set explicitly and there is no environment variable");
    EXPECT_EQ(english.findMessage("IDS_CANNOT_FIND_JVMLIB"),
              L"Cannot find JVM library in '%ls'\nPlease set the JAVA_HOME environment variable to the location of "
              L"your Java installation.");
    EXPECT_EQ(english.findMessage("IDS_FILE_READ_ERROR"), L"Cannot read file '%ls'. Error: %ls");
    EXPECT_EQ(russian.findMessage("IDS_ERROR_DIALOG_TITLE"), L"Установщик Velmora");
    EXPECT_EQ(russian.findMessage("IDS_CANNOT_CREATE_JVM_INSTANCE"),
              L"Не удаётся создать экземпляр JVM %ls из библиотеки '%ls'. Ошибка %d: %ls");
    // This Russian text keeps 'Error:' in English; the check pins the text exactly as it is.
    EXPECT_EQ(russian.findMessage("IDS_CANNOT_SET_INSTANCE_ROOT"),
              L"Не удается установить директорию экземпляра: '%ls'. Error: %ls");
    // No fallback to English for a key the Russian table lacks.
    EXPECT_EQ(russian.findMessage("IDS_CANNOT_CWD"), L"IDS_CANNOT_CWD");
    // An unknown key comes back as the key itself in English too.
    EXPECT_EQ(english.findMessage("IDS_NO_SUCH_KEY"), L"IDS_NO_SUCH_KEY");
}

TEST(InstallerLocalizationTest, LanguageCodeChoosesTableExactly) {
    struct Case {
        std::wstring language;
        bool russian;
    };
    // Only the exact lowercase 'ru' selects Russian; 'RU' and 'ru_RU' fall back to English just
    // like 'de'.
    const Case cases[] = {{L"ru", true}, {L"en", false}, {L"RU", false}, {L"ru_RU", false}, {L"de", false}};
    ScopedEnv locale("LC_ALL", "ru_RU.UTF-8"); // an explicit language ignores the locale
    for (const Case& c : cases) {
        LocalizationSupport catalogue(c.language);
        EXPECT_EQ(catalogue.findMessage("IDS_ERROR_DIALOG_TITLE"),
                  c.russian ? L"Установщик Velmora" : L"Velmora Installer")
            << std::string(c.language.begin(), c.language.end());
    }
}

TEST(InstallerLocalizationTest, EmptyLanguageCodeFollowsLocale) {
    {
        ScopedEnv locale("LC_ALL", "C");
        LocalizationSupport catalogue(L"");
        EXPECT_EQ(catalogue.findMessage("IDS_ERROR_DIALOG_TITLE"), L"Velmora Installer");
    }
    {
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        LocalizationSupport catalogue(L"");
        EXPECT_EQ(catalogue.findMessage("IDS_ERROR_DIALOG_TITLE"), L"Velmora Installer");
    }
    ScopedEnv locale("LC_ALL", "ru_RU.UTF-8");
    // setlocale with an empty name takes LC_ALL from the environment and returns null when that
    // locale is not installed, so the Russian case can only be checked where it exists.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        GTEST_SKIP() << "locale ru_RU.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    LocalizationSupport catalogue(L"");
    EXPECT_EQ(catalogue.findMessage("IDS_ERROR_DIALOG_TITLE"), L"Установщик Velmora");
}

TEST(InstallerLocalizationTest, LanguageFromJvmOptions) {
    struct Case {
        std::vector<std::wstring> options;
        std::wstring language;
    };
    // The first '-Duser.language=' found wins, even when its value is empty. The value ends at a
    // blank or tab and keeps its case. The marker is found anywhere inside an option, as in
    // '-Dfoo=-Duser.language=de'.
    const Case cases[] = {
        {{}, L""},
        {{L"-Xmx512m"}, L""},
        {{L"-Xmx512m", L"-Duser.language=ru"}, L"ru"},
        {{L"-Duser.language=RU -Dx=y"}, L"RU"},
        {{L"-Duser.language=ru_RU"}, L"ru_RU"},
        {{L"-Dfoo=-Duser.language=de"}, L"de"},
        {{L"-Duser.language=de", L"-Duser.language=ru"}, L"de"},
        {{L"-Duser.language=", L"-Duser.language=ru"}, L""},
        {{L"-Duser.language=ru\tmore"}, L"ru"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getLanguageFromJvmOptions(c.options), c.language);
    }
}

TEST(InstallerLocalizationTest, FormatMessageFillsPlaceholders) {
    // The process-wide catalogue of this test program is English.
    EXPECT_EQ(formatMessage("IDS_CANNOT_FIND_CLASS", std::string(60, 'c')),
              L"Cannot find Java class " + std::wstring(60, L'c'));
    EXPECT_EQ(formatMessage("IDS_CANNOT_FIND_JMETHOD", "main", "a/b/Main"),
              L"Cannot find function 'main' in class 'a/b/Main'");
    // -2147483647 - 1 is the smallest int, written so because 2147483648 does not fit an int; %d
    // must print it in full.
    EXPECT_EQ(formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE", std::wstring(L"/jdk"), L"/jdk/libjvm.so", -2147483647 - 1,
                            std::wstring(L"unknown error")),
              L"Cannot create JVM /jdk instance with library '/jdk/libjvm.so'. Error -2147483648: unknown error");
    // Both plain wide literals and std::wstring fill %ls.
    EXPECT_EQ(formatMessage("IDS_2DESTINATIONS_NOT_ACCESSIBLE", L"--cout", L"--cerr", std::wstring(L"/x"),
                            std::wstring(L"(2) e")),
              L"--cout and --cerr destinations are not accessible: /x. Error: (2) e");
    // A '%' inside a value is copied as it is, not read as a placeholder.
    EXPECT_EQ(formatMessage("IDS_BAD_JAVA_HOME", std::wstring(L"100% /opt")),
              L"Directory '100% /opt' does not exist.\nPlease set the JAVA_HOME environment variable to the location "
              L"of your Java installation.");
    // An unknown key gives the key alone, and its arguments are dropped.
    EXPECT_EQ(formatMessage("IDS_NO_SUCH_KEY", std::wstring(L"value"), 5), L"IDS_NO_SUCH_KEY");
    // An argument with no placeholder to fill is dropped.
    EXPECT_EQ(formatMessage("IDS_CANNOT_FIND_LIB", ""), L"Missing \"lib\" directory.");
    // The refusal of an environment value names the variable twice.
    EXPECT_EQ(formatMessage("IDS_ENV_HAS_INVALID_VALUE", L"JAVA_HOME", L"/opt/j\\xFF", L"JAVA_HOME"),
              L"JAVA_HOME environment variable has invalid value: '/opt/j\\xFF'.\nPlease unset or correct the "
              L"JAVA_HOME environment variable.");
    // getMessage reads from the process-wide catalogue, which is English in this program.
    EXPECT_EQ(LocalizationSupport::getMessage("IDS_ERROR_DIALOG_LABEL"), L"Cannot start Velmora Installer");
}

// Text values from outside never put a raw control character into a message
// (the console's or the error dialog's): C0 and DEL as \xNN (line ends and
// tab as \n, \r, \t), C1 as \uNNNN; everything else, a backslash included,
// is kept. The message's own line break stays.
TEST(InstallerLocalizationTest, FormatMessageShowsControlCharactersOfValuesEscaped) {
    struct Case {
        std::wstring value;
        std::wstring shown;
    } cases[] = {
        {L"a\x1b]0;t\ab\x1b[31m", L"a\\x1B]0;t\\x07b\\x1B[31m"},
        {L"one\ntwo\rthree\tfour", L"one\\ntwo\\rthree\\tfour"},
        {std::wstring(L"\x00\x01\x1f\x7f", 4), L"\\x00\\x01\\x1F\\x7F"},
        {L"\x80\x85\x9b\x9f", L"\\u0080\\u0085\\u009B\\u009F"},
        {L" ~\xa0\x416\\x1B\\xFF", L" ~\xa0\x416\\x1B\\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage("IDS_BAD_JAVA_HOME", c.value),
                  L"Directory '" + c.shown +
                      L"' does not exist.\nPlease set the JAVA_HOME environment variable to the location of your Java "
                      L"installation.");
    }
    // Narrow and wide arguments are escaped alike, each within its own placeholder.
    EXPECT_EQ(formatMessage("IDS_CANNOT_FIND_JMETHOD", "m\x1b", L"a\x07/B"),
              L"Cannot find function 'm\\x1B' in class 'a\\x07/B'");
    EXPECT_EQ(formatMessage("IDS_CANNOT_FIND_CLASS", std::string("c\xc2\x9b")), L"Cannot find Java class c\\u009B");
}
