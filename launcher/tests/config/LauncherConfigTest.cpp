/*
 * Unit tests of LauncherConfig, which turns launcher.yml text into typed settings, warnings, and
 * an error with an exit code. The fixture writes the file into a fresh TempDir and loads it
 * through loadFromDirectory. Other tests call parse, resolveValue and replaceAll directly with a
 * PlaceholderContext, or build the failed and empty forms. ensureCatalog has to run before any
 * message is compared. Wide texts are turned back into bytes with narrow, which cuts each
 * character to one byte and so only fits ASCII messages. The logging test calls Logger::init
 * before logState and Logger::shutdown before the log is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ConfigTestSupport.h"
#include "LauncherConfig.h"
#include "Logger.h"

namespace {

class LauncherConfigTest : public ::testing::Test {
protected:
    // The catalogue is a function-local static, so it is built once per process and every later
    // test reuses it.
    void SetUp() override { ensureCatalog(); }

    // Loads launcher.yml with the given content from a fresh directory.
    std::unique_ptr<LauncherConfig> loadText(const std::string& text, const std::wstring& instanceRoot = L"") {
        dir.write("launcher.yml", text);
        return LauncherConfig::loadFromDirectory(dir.wide(), instanceRoot, true);
    }

    std::string fileName() const { return dir.file("launcher.yml"); }

    TempDir dir;
};

// Without a file there is no error and exit 0, yet the expected file name is still reported. The
// minimal Java version defaults to 8 and its text stays empty.
TEST_F(LauncherConfigTest, MissingFileGivesTheEmptyForm) {
    auto config = LauncherConfig::loadFromDirectory(dir.wide(), L"", true);
    EXPECT_FALSE(config->hasError());
    EXPECT_FALSE(config->isFileRead());
    EXPECT_EQ(0, config->getExitCode());
    EXPECT_EQ(wide(fileName()), config->getFileName());
    EXPECT_EQ(8, config->getMinimalJavaVersion());
    EXPECT_EQ(L"", config->getMinimalJavaVersionText());
    EXPECT_EQ(L"", config->getWorkDir());
}

// With false, the invalid file is never opened: no error, no file name, and the default version.
// load with an empty path behaves the same.
TEST_F(LauncherConfigTest, StopModeNeverOpensTheFile) {
    dir.write("launcher.yml", "---\nnot: [valid\n");
    auto config = LauncherConfig::loadFromDirectory(dir.wide(), L"", false);
    EXPECT_FALSE(config->hasError());
    EXPECT_EQ(L"", config->getFileName());
    EXPECT_EQ(8, config->getMinimalJavaVersion());
    EXPECT_FALSE(LauncherConfig::load(L"", false)->hasError());
}

// CRLF endings and a full-line comment are accepted, and the trailing "# written at start" is cut
// from the pid-file value together with the blanks before it. Double quotes in a list item are
// kept, daemon is reachable only through getValue, and the UTF-8 banner text arrives as wide
// characters.
TEST_F(LauncherConfigTest, ReadsEveryKey) {
    auto config = loadText("# defaults of the service\r\n"
                           "launcher-parameters:\r\n"
                           "  work-dir: /srv/app/work\r\n"
                           "  service-name: billing\r\n"
                           "  java-home: /opt/java\r\n"
                           "  pid-file: /run/app.pid   # written at start\r\n"
                           "  log-file: /var/log/app.log\r\n"
                           "  class-path: /srv/app/lib/*.jar\r\n"
                           "  module-path: /srv/app/mods\r\n"
                           "  main-class: com.example.Service\r\n"
                           "  daemon: true\r\n"
                           "  quiet: true\r\n"
                           "  jvm-opts:\r\n"
                           "  - -Xmx512m\r\n"
                           "  - -Dfile.encoding=UTF-8\r\n"
                           "  main-class-args:\r\n"
                           "  - --port\r\n"
                           "  - \"8080\"\r\n"
                           "  banner:\r\n"
                           "    default: Service\r\n"
                           "    ru: Служба\r\n"
                           "  minimal-java-version: 11\r\n");
    ASSERT_FALSE(config->hasError()) << narrow(config->getError());
    EXPECT_TRUE(config->isFileRead());
    EXPECT_EQ(L"/srv/app/work", config->getWorkDir());
    EXPECT_EQ(L"billing", config->getServiceName());
    EXPECT_EQ(L"/opt/java", config->getJavaHome());
    EXPECT_EQ(L"/run/app.pid", config->getPidFile());
    EXPECT_EQ(L"/var/log/app.log", config->getLogFile());
    EXPECT_EQ(L"/srv/app/lib/*.jar", config->getClassPath());
    EXPECT_EQ(L"/srv/app/mods", config->getModulePath());
    EXPECT_EQ(L"com.example.Service", config->getMainClass());
    EXPECT_EQ(L"true", config->getValue(L"daemon"));
    EXPECT_TRUE(config->isQuiet());
    EXPECT_EQ((std::vector<std::wstring>{L"-Xmx512m", L"-Dfile.encoding=UTF-8"}), config->getJvmOptions());
    EXPECT_EQ((std::vector<std::wstring>{L"--port", L"\"8080\""}), config->getMainClassArgs());
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"default", L"Service"},
                                                    {L"ru", L"\u0421\u043b\u0443\u0436\u0431\u0430"}}),
              config->getBanner());
    EXPECT_EQ(11, config->getMinimalJavaVersion());
    EXPECT_EQ(L"11", config->getMinimalJavaVersionText());
    EXPECT_EQ(wide(fileName()), config->getFileName());
}

// Expected rules: a value on the launcher-parameters line and other top-level keys are ignored,
// and repeated jvm-opts lists are joined in order. The item "-Dkey: value" yields only "value", a
// repeated scalar keeps its last value, the later banner's "en" wins, and "True" is not true.
TEST_F(LauncherConfigTest, ListsBannersAndRepeatedKeys) {
    auto config = loadText("launcher-parameters: ignored value # note\n"
                           "  jvm-opts:\n"
                           "  main-class: First\n"
                           "  jvm-opts:\n"
                           "  - -Da=1\n"
                           "  - -Dkey: value\n"
                           "  banner:\n"
                           "    en: Hello\n"
                           "  main-class: Second\n"
                           "  main-class-args:\n"
                           "    - deeper items are no list items\n"
                           "  jvm-opts:\n"
                           "  - -Db=2\n"
                           "  banner:\n"
                           "    en: Again\n"
                           "    en_US: American\n"
                           "  quiet: True\n"
                           "other-top-level: ignored\n");
    ASSERT_FALSE(config->hasError()) << narrow(config->getError());
    EXPECT_EQ((std::vector<std::wstring>{L"-Da=1", L"value", L"-Db=2"}), config->getJvmOptions());
    EXPECT_TRUE(config->getMainClassArgs().empty());
    EXPECT_EQ(L"Second", config->getMainClass());
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"en", L"Again"}, {L"en_US", L"American"}}), config->getBanner());
    EXPECT_FALSE(config->isQuiet());
    // Unlike the missing file, a file that was read reports its default version text as "8".
    EXPECT_EQ(8, config->getMinimalJavaVersion());
    EXPECT_EQ(L"8", config->getMinimalJavaVersionText());
}

// Each case lists the expected options, arguments and warned keys in order. A key is warned about
// once even when it repeats with deep items, as the third case shows. An empty key followed by
// another key gives no warning.
TEST_F(LauncherConfigTest, ListItemsIndentedDeeperThanTheirKeyAreIgnoredWithAWarning) {
    struct Case {
        const char* text;
        std::vector<std::wstring> jvmOptions;
        std::vector<std::wstring> mainClassArgs;
        std::vector<const char*> warnedKeys;
    };
    const Case cases[] = {
        // The usual YAML style.
        {"launcher-parameters:\n  main-class: a.B\n  jvm-opts:\n    - -Xmx64m\n    - -Da=1\n", {}, {}, {"jvm-opts"}},
        {"launcher-parameters:\n  main-class-args:\n     - --port\n  jvm-opts:\n  - -Da=1\n",
         {L"-Da=1"},
         {},
         {"main-class-args"}},
        {"launcher-parameters:\n  jvm-opts:\n    - -Da=1\n  main-class-args:\n    - x\n  jvm-opts:\n    - -Db=2\n",
         {},
         {},
         {"jvm-opts", "main-class-args"}},
        // Items at the key's indentation are read; the key line's own comment
        // loses nothing.
        {"launcher-parameters:\n  jvm-opts: # heap\n  - -Xmx64m\n  main-class-args:\n  - --port\n",
         {L"-Xmx64m"},
         {L"--port"},
         {}},
        {"launcher-parameters:\n  jvm-opts:\n  main-class: a.B\n", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto config = loadText(c.text);
        ASSERT_FALSE(config->hasError()) << narrow(config->getError());
        EXPECT_EQ(c.jvmOptions, config->getJvmOptions());
        EXPECT_EQ(c.mainClassArgs, config->getMainClassArgs());
        // Asserting the count first keeps the index loop inside both vectors.
        ASSERT_EQ(c.warnedKeys.size(), config->getWarnings().size());
        for (size_t i = 0; i < c.warnedKeys.size(); ++i) {
            EXPECT_EQ("Warning reading file '" + fileName() + "'. The items of '" + c.warnedKeys[i] +
                          "' are indented deeper than the key and are ignored; write them at the key's indentation.",
                      narrow(config->getWarnings()[i]));
        }
    }
}

// A tab is not indentation but the first byte of the line's content: a line
// indented by a tab alone stands at the top level, after launcher-parameters,
// where nothing is read, so its setting is missing without a word (a main
// class written so leaves the class empty); after blanks a tab makes the key
// unknown, and before a list item's dash it leaves no key.
TEST_F(LauncherConfigTest, ATabIsNoIndentation) {
    // The tab-indented main-class line is taken as a top-level key and ignored, so the class stays
    // empty while class-path is still read.
    auto config = loadText("launcher-parameters:\n  class-path: lib/*.jar\n\tmain-class: a.B\n");
    ASSERT_FALSE(config->hasError()) << narrow(config->getError());
    EXPECT_EQ(L"lib/*.jar", config->getClassPath());
    EXPECT_EQ(L"", config->getMainClass());

    // After blanks, the tab becomes part of the key and is shown escaped as \t; before a list
    // dash, it gives a parse error. Both end with exit 2.
    const std::pair<const char*, std::string> refused[] = {
        {"launcher-parameters:\n  class-path: lib/*.jar\n  \tmain-class: a.B\n",
         "Error reading file '" + fileName() + "'. Unknown field '\\tmain-class'."},
        {"launcher-parameters:\n  jvm-opts:\n\t- -Xmx64m\n",
         "Error parsing launcher.yml: key expected. Error at file offset 43."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.first);
        config = loadText(c.first);
        EXPECT_TRUE(config->hasError());
        EXPECT_EQ(c.second, narrow(config->getError()));
        EXPECT_EQ(2, config->getExitCode());
    }
}

// Every content error yields the failed form: the error is set, the file counts as not read, and
// the exit code is 2.
TEST_F(LauncherConfigTest, ContentErrors) {
    struct Case {
        const char* text;
        const char* expected; // %s stands for the file name
    };
    // An empty or comment-only file reports the field 'root'. Versions outside 8 to 65535, with
    // letters, with a minus, empty or written as a placeholder are refused, so placeholders are
    // not resolved for the version. ${instance.root} in a list item is refused just as in a value.
    const Case cases[] = {
        {"", "Error reading file '%s'. Unknown field 'root'."},
        {"# only a comment\n\n", "Error reading file '%s'. Unknown field 'root'."},
        {"launcher: x\n", "Error reading file '%s'. Unknown field 'launcher'."},
        {"- launcher-parameters: x\n", "Error reading file '%s'. Unknown field ''."},
        {"launcher-parameters:\n  - item\n", "Error reading file '%s'. Wrong structure."},
        {"launcher-parameters:\n  work-dir: x\n  colour: red\n", "Error reading file '%s'. Unknown field 'colour'."},
        {"launcher-parameters:\n  Work-Dir: x\n", "Error reading file '%s'. Unknown field 'Work-Dir'."},
        {"launcher-parameters:\n  banner:\n    - en\n", "Error reading file '%s'. Wrong structure."},
        {"launcher-parameters:\n  banner: # texts\n    en: x\n", "Error reading file '%s'. Wrong structure."},
        {"launcher-parameters:\n  minimal-java-version: 7\n", "Error reading file '%s'. Unknown Java version '7'."},
        {"launcher-parameters:\n  minimal-java-version: 65536\n",
         "Error reading file '%s'. Unknown Java version '65536'."},
        {"launcher-parameters:\n  minimal-java-version: 11a\n", "Error reading file '%s'. Unknown Java version '11a'."},
        {"launcher-parameters:\n  minimal-java-version:\n", "Error reading file '%s'. Unknown Java version ''."},
        {"launcher-parameters:\n  minimal-java-version: -11\n", "Error reading file '%s'. Unknown Java version '-11'."},
        {"launcher-parameters:\n  minimal-java-version: 99999999999999999999\n",
         "Error reading file '%s'. Unknown Java version '99999999999999999999'."},
        {"launcher-parameters:\n  minimal-java-version: ${launcher.pid}\n",
         "Error reading file '%s'. Unknown Java version '${launcher.pid}'."},
        {"launcher-parameters:\n  log-file: ${instance.root}/logs/a.log\n",
         "Error reading file '%s'. Launcher has no --instance parameter but config file has a reference to it "
         "'${instance.root}/logs/a.log'."},
        {"launcher-parameters:\n  jvm-opts:\n  - -Dx=${instance.root}\n",
         "Error reading file '%s'. Launcher has no --instance parameter but config file has a reference to it "
         "'-Dx=${instance.root}'."},
        {"launcher-parameters:\n  work-dir: x\n ...\n",
         "Error parsing launcher.yml: multiple documents are not supported. Error at file offset 36."},
    };
    for (const Case& c : cases) {
        auto config = loadText(c.text);
        std::string expected = c.expected;
        // Only the first %s is replaced, which is enough because each expectation holds at most
        // one.
        size_t at = expected.find("%s");
        if (at != std::string::npos) {
            expected.replace(at, 2, fileName());
        }
        EXPECT_TRUE(config->hasError()) << c.text;
        EXPECT_FALSE(config->isFileRead()) << c.text;
        EXPECT_EQ(expected, narrow(config->getError())) << c.text;
        EXPECT_EQ(2, config->getExitCode()) << c.text;
        // The defaults survive even when an earlier key such as "work-dir: x" was valid before the
        // error.
        EXPECT_EQ(8, config->getMinimalJavaVersion()) << c.text;
        EXPECT_EQ(L"", config->getWorkDir()) << c.text;
    }
}

TEST_F(LauncherConfigTest, MinimalJavaVersionBounds) {
    // A plus sign and leading zeros are accepted while the text is kept exactly as written: "0011"
    // gives 11 with the text "0011".
    const std::pair<const char*, int> cases[] = {{"8", 8}, {"65535", 65535}, {"+17", 17}, {"0011", 11}};
    for (const auto& c : cases) {
        auto config = loadText(std::string("launcher-parameters:\n  minimal-java-version: ") + c.first + "\n");
        ASSERT_FALSE(config->hasError()) << narrow(config->getError());
        EXPECT_EQ(c.second, config->getMinimalJavaVersion()) << c.first;
        EXPECT_EQ(wide(c.first), config->getMinimalJavaVersionText());
    }
}

// Anything but a regular file (a FIFO read as empty before) is a file that
// cannot be read.
TEST_F(LauncherConfigTest, UnreadableFileGivesTheFailedFormWithTheFileUtilitiesCode) {
    for (const char* kind : {"directory", "FIFO"}) {
        SCOPED_TRACE(kind);
        // unlink and rmdir clear whatever the previous pass left, the FIFO or the directory;
        // whichever does not apply simply fails.
        unlink(fileName().c_str());
        rmdir(fileName().c_str());
        ASSERT_EQ(0, std::string(kind) == "FIFO" ? mkfifo(fileName().c_str(), 0644) : mkdir(fileName().c_str(), 0755));
        auto config = LauncherConfig::loadFromDirectory(dir.wide(), L"", true);
        EXPECT_TRUE(config->hasError());
        // This exit code of 20 differs from the 2 that parse and content errors give.
        EXPECT_EQ(20, config->getExitCode());
        EXPECT_EQ("Cannot read file '" + fileName() + "'. Error: Not a regular file", narrow(config->getError()));
    }
}

TEST_F(LauncherConfigTest, PlaceholdersAreSubstitutedInValuesItemsAndBanners) {
    // parse works on the text and context without touching the disk. pathEnv is set after
    // construction, replacing whatever the constructor took from PATH.
    PlaceholderContext context(L"/inst", L"/opt/launcher", L"/opt/launcher/launcher.yml");
    context.pathEnv = L"/usr/bin:/bin";
    const std::string text = "launcher-parameters:\n"
                             "  log-file: ${instance.root}/logs/${instance.root}.log\n"
                             "  work-dir: ${launcher.dir}/work\n"
                             "  main-class: v${launcher.version}-${launcher.arch}\n"
                             "  pid-file: /run/${launcher.pid}.pid\n"
                             "  service-name: ${env.path}\n"
                             "  class-path: ${unknown.placeholder}\n"
                             "  jvm-opts:\n"
                             "  - -Dpath=${env.path}\n"
                             "  banner:\n"
                             "    ${launcher.arch}: ${launcher.version} in ${instance.root}\n";
    auto config = LauncherConfig::parse(text.c_str(), context);
    // Every occurrence is replaced: ${instance.root} appears twice and gives
    // "/inst/logs//inst.log".
    EXPECT_EQ(L"/inst/logs//inst.log", config->getLogFile());
    EXPECT_EQ(L"/opt/launcher/work", config->getWorkDir());
    EXPECT_EQ(L"v3.10.5+8-x86-64", config->getMainClass());
    // ${launcher.pid} becomes this test process's own PID, since parse runs in-process; an unknown
    // placeholder stays as written.
    EXPECT_EQ(L"/run/" + std::to_wstring(getpid()) + L".pid", config->getPidFile());
    EXPECT_EQ(L"/usr/bin:/bin", config->getServiceName());
    EXPECT_EQ(L"${unknown.placeholder}", config->getClassPath());
    EXPECT_EQ(std::vector<std::wstring>{L"-Dpath=/usr/bin:/bin"}, config->getJvmOptions());
    // keys are never substituted
    EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"${launcher.arch}", L"3.10.5+8 in /inst"}}), config->getBanner());
}

TEST_F(LauncherConfigTest, PlaceholderOrder) {
    // An instance root that holds its own placeholder keeps it; one that holds
    // a later placeholder gets it replaced.
    PlaceholderContext self(L"/a/${instance.root}", L"/dir", L"/dir/launcher.yml");
    EXPECT_EQ(L"/a/${instance.root}/x", LauncherConfig::resolveValue("${instance.root}/x", self));
    PlaceholderContext later(L"${launcher.dir}/inst", L"/dir", L"/dir/launcher.yml");
    // Here the root "${launcher.dir}/inst" becomes "/dir/inst", because launcher.dir is replaced
    // after instance.root was substituted.
    EXPECT_EQ(L"/dir/inst", LauncherConfig::resolveValue("${instance.root}", later));
    // A PATH that holds a later placeholder gets it replaced too.
    PlaceholderContext path(L"", L"/dir", L"/dir/launcher.yml");
    path.pathEnv = L"${launcher.version}";
    // env.path is likewise replaced before launcher.version, so a PATH holding that placeholder is
    // expanded.
    EXPECT_EQ(L"3.10.5+8", LauncherConfig::resolveValue("${env.path}", path));
    // replaceAll does not rescan inserted text: replacing "$" with "$$" yields "$$" once instead
    // of growing without end.
    EXPECT_EQ(L"aXbXc", LauncherConfig::replaceAll(L"a$b$c", L"$", L"X"));
    EXPECT_EQ(L"$$", LauncherConfig::replaceAll(L"$", L"$", L"$$"));
}

TEST_F(LauncherConfigTest, PathPlaceholderReadsTheEnvironment) {
    // PATH is saved first and written back at the end, because setenv and unsetenv change the
    // environment of the whole test process.
    const char* saved = getenv("PATH");
    const std::string savedPath = saved != nullptr ? saved : "";
    setenv("PATH", "/one:/two", 1);
    PlaceholderContext context(L"", L"/dir", L"/dir/launcher.yml");
    // The constructor reads PATH, so pathEnv already holds the value set just before.
    EXPECT_EQ(L"/one:/two", context.pathEnv);
    unsetenv("PATH");
    PlaceholderContext unset(L"", L"/dir", L"/dir/launcher.yml");
    // Wrapping the result in brackets shows that an unset PATH resolves to an empty string.
    EXPECT_EQ(L"[]", L"[" + LauncherConfig::resolveValue("${env.path}", unset) + L"]");
    setenv("PATH", savedPath.c_str(), 1);
}

// The failed form keeps the given message and exit code and the default version; the empty form
// reports no error but keeps the file name.
TEST_F(LauncherConfigTest, OtherForms) {
    auto failed = LauncherConfig::createFailed(L"/x/launcher.yml", L"broken", 2);
    EXPECT_TRUE(failed->hasError());
    EXPECT_EQ(L"broken", failed->getError());
    EXPECT_EQ(2, failed->getExitCode());
    EXPECT_EQ(8, failed->getMinimalJavaVersion());
    auto empty = LauncherConfig::createEmpty(L"/x/launcher.yml");
    EXPECT_FALSE(empty->hasError());
    EXPECT_EQ(L"/x/launcher.yml", empty->getFileName());
}

TEST_F(LauncherConfigTest, LogStateOfEachForm) {
    const std::string logPath = dir.file("launcher.log");
    // Logger::init precedes every logState call, and Logger::shutdown precedes reading the log
    // file.
    Logger::init(wide(logPath));
    auto config = loadText("launcher-parameters:\n"
                           "  work-dir: /w\n"
                           "  quiet: true\n"
                           "  main-class: a.B\n"
                           "  jvm-opts:\n"
                           "  - -Da\n"
                           "  - -Db\n"
                           "  main-class-args:\n"
                           "    - lost\n");
    // The loaded form logs its settings, JVM options, arguments and one warning; the failed form
    // logs an error and the empty form a notice.
    config->logState();
    LauncherConfig::createFailed(L"/x/launcher.yml", L"broken", 2)->logState();
    LauncherConfig::createEmpty(L"/y/launcher.yml")->logState();
    Logger::shutdown();
    const std::string log = readFile(logPath);
    // Unset settings appear with empty values. Each JVM option is followed by ';', the deep
    // main-class-args items leave an empty list, and the warning record ends with the file name.
    EXPECT_NE(std::string::npos, log.find("message=Launcher parameters file read: fileName=" + fileName() +
                                          ", --workdir=/w, --servicename=, --pidfile=, --clog=, --quiet=true\n"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("message=Java parameters: --javahome=, --jclasspath=, --jmodulepath=, --jifaceclass=a.B, "
                       "minimalJavaVersion=8\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("message=JVM options: options=-Da;-Db;\n")) << log;
    EXPECT_NE(std::string::npos, log.find("message=main class arguments: options=\n")) << log;
    EXPECT_NE(std::string::npos, log.find("level=WARN,")) << log;
    EXPECT_NE(std::string::npos, log.find("message=Warning reading file '" + fileName() +
                                          "'. The items of 'main-class-args' are indented deeper than the key and "
                                          "are ignored; write them at the key's indentation. fileName=" +
                                          fileName() + "\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("level=ERROR")) << log;
    EXPECT_NE(std::string::npos, log.find("message=Cannot read file fileName=/x/launcher.yml, errors=broken\n")) << log;
    EXPECT_NE(std::string::npos, log.find("message=No launcher parameters file read. fileName=/y/launcher.yml\n"))
        << log;
    // The records name LauncherConfig and its source file as their origin.
    EXPECT_NE(std::string::npos, log.find("class=LauncherConfig,file=LauncherConfig.cpp")) << log;
}

} // namespace
