/*
 * Exercises LauncherParameters::create, which merges a parsed command line, an ini-style source, a
 * launcher.yml config, a JavaLibResolver and a Java finder into one set of launch parameters. Each
 * test checks which source wins, how relative paths are resolved, how errors collect into one
 * message and exit code, and how stop mode reads a PID. The fixture swaps in fakes for the finder
 * and the ini source, parses YAML text into the config, and enters a temporary directory in SetUp
 * that TearDown leaves again. Several tests need root, because they chown directories and links to
 * another user to trigger the resolver's ownership rules. The last test reads the log file back to
 * check what logState writes.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "ConfigTestSupport.h"
#include "IJavaFinder.h"
#include "JavaLibResolver.h"
#include "LauncherCliArgs.h"
#include "LauncherConfig.h"
#include "LauncherParameters.h"
#include "Logger.h"
#include "ServiceInstanceParameters.h"

namespace {

// Stands in for the Java finder: hands back a result preset by the test and records whether and
// how it was asked, so tests can assert that it is never consulted while another source names a
// Java home.
class FakeJavaFinder : public IJavaFinder {
public:
    // Each call counts once and keeps the requested minimum; the returned result, including
    // fromJavaHomeEnv, is exactly what the test stored.
    JavaFinderResult find(int minimalVersion) override {
        ++calls;
        askedVersion = minimalVersion;
        return result;
    }
    // A non-empty lastError is reported by LauncherParameters as its error even when the result
    // carries a usable home (see ErrorsAreCollectedAndTheLastCodeWins).
    const std::wstring& getLastError() const override { return lastError; }

    JavaFinderResult result;
    std::wstring lastError;
    int calls = 0;
    int askedVersion = 0;
};

// Stands in for the ini source: a Java home that ranks below --javahome and above launcher.yml,
// plus JVM options that follow the command-line ones.
class FakeIni : public IServiceInstanceParameters {
public:
    const std::wstring& getJavaHome() const override { return javaHome; }
    const std::vector<std::wstring>& getJvmOptions() const override { return jvmOptions; }
    // Nothing to log, so it is left empty.
    void logState() const override {}

    std::wstring javaHome;
    std::vector<std::wstring> jvmOptions;
};

using Strings = std::vector<std::wstring>;

// Each test gets a fresh fixture, so fake state, config and the temporary directory never carry
// over from one test to the next.
class LauncherParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes from ConfigTestSupport and runs before any config is parsed.
        ensureCatalog();
        // Clears JVM_OPTS so options from the environment that runs the tests cannot show up in
        // expected option lists.
        unsetenv("JVM_OPTS");
        char buffer[4096];
        // getcwd returns null if the path does not fit the 4096-byte buffer; the assertion then
        // stops the test before the chdir.
        ASSERT_NE(nullptr, getcwd(buffer, sizeof buffer));
        savedDirectory = buffer;
        // A start without a work directory judges the directory it runs in:
        // the test's own (root's), not the one the test command was started in.
        ASSERT_EQ(0, chdir(dir.path().c_str()));
    }
    // Returns to the saved directory and records a failure with ADD_FAILURE instead of ASSERT, so
    // JVM_OPTS is still cleared afterwards.
    void TearDown() override {
        if (chdir(savedDirectory.c_str()) != 0) {
            ADD_FAILURE() << "cannot return to " << savedDirectory;
        }
        unsetenv("JVM_OPTS");
    }

    // A Java home with libjvm.so under lib/server.
    std::wstring makeJavaHome(const std::string& name) {
        // An empty file is enough: the resolver only needs lib/server/libjvm.so to exist under the
        // home, as JavaHomePrecedence shows.
        dir.write(name + "/lib/server/libjvm.so", "");
        return wide(dir.file(name));
    }

    // A directory of the test's made with mode 0755 for owner; its real path.
    std::string makeDirectory(const std::string& name, uid_t owner) {
        const std::string made = dir.file(name);
        char real[4096];
        // chown sets both user and group to owner; realpath removes any links in the temporary
        // path, so the result compares equal to the work directory the parameters report.
        if (mkdir(made.c_str(), 0755) != 0 || chown(made.c_str(), owner, owner) != 0 ||
            realpath(made.c_str(), real) == nullptr) {
            ADD_FAILURE() << "cannot make " << made;
            return made;
        }
        return real;
    }

    // Replaces the config that every later merge uses; the placeholder context passes
    // /opt/launcher and its launcher.yml path.
    void useConfig(const std::string& text) {
        PlaceholderContext context(L"", L"/opt/launcher", L"/opt/launcher/launcher.yml");
        config = LauncherConfig::parse(text.c_str(), context);
    }

    std::unique_ptr<LauncherParameters> merge(Strings arguments) {
        // The first element is consumed as the program name, so the real arguments start at the
        // second.
        arguments.insert(arguments.begin(), L"launcher");
        // Kept in a member, replacing the previous command line, because create receives only a
        // raw pointer to it.
        cli = LauncherCliArgs::create(arguments);
        return LauncherParameters::create(cli.get(), &ini, config.get(), &resolver, &finder);
    }

    TempDir dir;
    std::string savedDirectory;
    std::unique_ptr<LauncherCliArgs> cli;
    // Starts as an empty config, so tests that never call useConfig get no class path and no yml
    // values.
    std::unique_ptr<LauncherConfig> config = LauncherConfig::createEmpty(L"");
    FakeIni ini;
    JavaLibResolver resolver;
    FakeJavaFinder finder;
};

// Java home sources rank as --javahome, then the ini file, then launcher.yml, then the finder;
// each step removes the winning source and checks the next one.
TEST_F(LauncherParametersTest, JavaHomePrecedence) {
    const std::wstring cliHome = makeJavaHome("cli");
    const std::wstring iniHome = makeJavaHome("ini");
    const std::wstring ymlHome = makeJavaHome("yml");
    const std::wstring foundHome = makeJavaHome("found");
    finder.result.javaHome = foundHome;
    // The yml home is absolute (a path under the test directory), so it is not resolved against
    // the start directory.
    const std::string yml = "launcher-parameters:\n  class-path: app.jar\n  java-home: " + dir.file("yml") + "\n";

    useConfig(yml);
    ini.javaHome = iniHome;
    auto all = merge({L"start", L"--javahome", cliHome});
    EXPECT_EQ(cliHome + L"/lib/server/libjvm.so", all->getJvmLibPath());
    EXPECT_FALSE(all->hasError()) << narrow(all->getError());

    // Same config and ini home, but no --javahome, so the ini value wins over launcher.yml.
    auto withoutCli = merge({L"start"});
    EXPECT_EQ(iniHome + L"/lib/server/libjvm.so", withoutCli->getJvmLibPath());

    ini.javaHome.clear();
    auto onlyFile = merge({L"start"});
    EXPECT_EQ(ymlHome + L"/lib/server/libjvm.so", onlyFile->getJvmLibPath());
    // Three merges each had a home from another source, so the finder was never asked.
    EXPECT_EQ(0, finder.calls);

    // A config with no java-home and an empty ini home leave only the finder, which receives
    // minimal-java-version 17 as its minimum.
    useConfig("launcher-parameters:\n  class-path: app.jar\n  minimal-java-version: 17\n");
    auto fromFinder = merge({L"start"});
    EXPECT_EQ(1, finder.calls);
    EXPECT_EQ(17, finder.askedVersion);
    EXPECT_EQ(foundHome, fromFinder->getJavaHome());
    EXPECT_EQ(foundHome + L"/lib/server/libjvm.so", fromFinder->getJvmLibPath());
    EXPECT_TRUE(fromFinder->getJvmLibDependencies().empty());
    EXPECT_FALSE(fromFinder->hasError());
}

// Each launcher.yml value is used when the command line is silent, and each command-line option
// replaces it when given.
TEST_F(LauncherParametersTest, CommandLineOverLauncherYml) {
    useConfig("launcher-parameters:\n"
              "  pid-file: /yml/app.pid\n"
              "  log-file: /yml/app.log\n"
              "  class-path: yml.jar\n"
              "  module-path: yml-mods\n"
              "  main-class: yml.Main\n"
              "  work-dir: " +
              dir.file("yml-work") +
              "\n"
              "  daemon: true\n"
              "  quiet: true\n");
    const std::wstring home = makeJavaHome("home");
    auto fromFile = merge({L"start", L"--javahome", home});
    EXPECT_EQ(L"/yml/app.pid", fromFile->getPidFilePath());
    EXPECT_EQ(L"/yml/app.log", fromFile->getLogFilePath());
    EXPECT_EQ(L"yml.jar", fromFile->getClassPath());
    EXPECT_EQ(L"yml-mods", fromFile->getModulePath());
    EXPECT_EQ(L"yml.Main", fromFile->getMainClass());
    EXPECT_EQ(wide(dir.file("yml-work")), fromFile->getWorkDir());
    // Although launcher.yml says daemon: true, only --daemon makes isDaemon true, as the
    // command-line run below shows.
    EXPECT_FALSE(fromFile->isDaemon());
    EXPECT_TRUE(fromFile->isQuiet());
    EXPECT_TRUE(fromFile->isStart());
    EXPECT_FALSE(fromFile->isStop());

    // Neither level exists yet; the merge creates the whole nested work directory, which the
    // access check below confirms.
    const std::wstring cliWork = wide(dir.file("cli-work/nested"));
    auto fromCli = merge({L"start", L"--javahome", home, L"--pidfile", L"/cli/app.pid", L"--jclasspath", L"cli.jar",
                          L"--jmodulepath", L"cli-mods", L"--jifaceclass", L"cli.Main", L"--workdir", cliWork,
                          L"--daemon", L"--clog", wide(dir.file("logs/cli.log"))});
    EXPECT_EQ(L"/cli/app.pid", fromCli->getPidFilePath());
    EXPECT_EQ(wide(dir.file("logs/cli.log")), fromCli->getLogFilePath());
    EXPECT_EQ(L"cli.jar", fromCli->getClassPath());
    EXPECT_EQ(L"cli-mods", fromCli->getModulePath());
    EXPECT_EQ(L"cli.Main", fromCli->getMainClass());
    EXPECT_EQ(cliWork, fromCli->getWorkDir());
    EXPECT_EQ(0, access(dir.file("cli-work/nested").c_str(), F_OK));
    EXPECT_TRUE(fromCli->isDaemon());
    EXPECT_FALSE(fromCli->hasError()) << narrow(fromCli->getError());

    // quiet: yes is not taken as true here, so quiet is set only once --quiet is given.
    useConfig("launcher-parameters:\n  quiet: yes\n  class-path: a.jar\n");
    EXPECT_FALSE(merge({L"start", L"--javahome", home})->isQuiet());
    EXPECT_TRUE(merge({L"start", L"--javahome", home, L"--quiet"})->isQuiet());
}

// A work directory that cannot be made or is refused (the rule itself is the
// resolver's) ends the run with an OS error before anything else starts.
TEST_F(LauncherParametersTest, WorkDirectoryThatCannotBeEnteredIsAnOsError) {
    // Only root can hand the link to another user with lchown.
    ASSERT_EQ(0u, geteuid()) << "places a link of another user";
    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    const std::wstring home = makeJavaHome("home");
    ASSERT_EQ(0, mkdir(dir.file("target").c_str(), 0755));
    ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("foreign").c_str()));
    // The link is owned by another user but points at a directory owned by root, so the link
    // itself is what gets refused.
    ASSERT_EQ(0, lchown(dir.file("foreign").c_str(), 65534, 65534));
    ASSERT_EQ(0, mkdir(dir.file("open").c_str(), 0777));
    // chmod repeats the mode because mkdir's mode is reduced by the umask, which could clear the
    // write bit for others.
    ASSERT_EQ(0, chmod(dir.file("open").c_str(), 0777));
    // A regular file, so the path plain/sub fails with the errno text shown in the third case.
    dir.write("plain", "x");
    const struct {
        std::string workDir;
        std::wstring reason;
    } cases[] = {
        {dir.file("foreign"), L"Symbolic link of another user, not followed"},
        {dir.file("open"), L"Directory writable by all users"},
        {dir.file("plain/sub"), L"(20) Not a directory"},
    };
    // For every refusal the error names the directory and the reason, the exit code is 20, and no
    // work directory is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workDir);
        auto parameters = merge({L"start", L"--javahome", home, L"--workdir", wide(c.workDir)});
        EXPECT_TRUE(parameters->hasError());
        EXPECT_EQ(20, parameters->getExitCode());
        EXPECT_EQ(L"Cannot change current directory to '" + wide(c.workDir) + L"'. Error: " + c.reason,
                  parameters->getError());
        EXPECT_EQ(L"", parameters->getWorkDir());
    }
    // Root's own link: the directory it leads to, with no link left in it.
    ASSERT_EQ(0, symlink(dir.file("target").c_str(), dir.file("own").c_str()));
    auto parameters = merge({L"start", L"--javahome", home, L"--workdir", wide(dir.file("own"))});
    EXPECT_FALSE(parameters->hasError()) << narrow(parameters->getError());
    char resolved[4096];
    ASSERT_NE(nullptr, realpath(dir.file("target").c_str(), resolved));
    EXPECT_EQ(wide(resolved), parameters->getWorkDir());
}

// Without a work directory the service runs where the launcher was started,
// and a root launcher holds that directory to the work directory's rule (the
// rule's rows are the resolver's): a refusal ends the run with an OS error
// naming the directory and the way out. With a work directory, from the
// command line or launcher.yml, the start directory is not looked at.
TEST_F(LauncherParametersTest, StartDirectoryIsJudgedOnlyWithoutAWorkDirectory) {
    // Only root can give the directory to another user and have the start-directory rule apply.
    ASSERT_EQ(0u, geteuid()) << "judges a directory of another user as root";
    const std::wstring home = makeJavaHome("home");
    const std::string others = makeDirectory("others", 65534);
    const std::string own = makeDirectory("own", 0);
    // The launcher starts inside the other user's directory, with no work directory given yet.
    ASSERT_EQ(0, chdir(others.c_str()));

    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    auto refused = merge({L"start", L"--javahome", home});
    EXPECT_TRUE(refused->hasError());
    EXPECT_EQ(20, refused->getExitCode());
    EXPECT_EQ(L"Cannot run the service in the start directory '" + wide(others) +
                  L"'. Error: Directory of another user. A work directory of root's whose every directory above "
                  L"is root's too can be given instead by its absolute path (--workdir or work-dir).",
              refused->getError());
    EXPECT_EQ(L"", refused->getWorkDir());

    // The same start directory raises no objection once a root-owned absolute work directory is
    // given on the command line or in launcher.yml.
    auto fromCli = merge({L"start", L"--javahome", home, L"--workdir", wide(own)});
    EXPECT_FALSE(fromCli->hasError()) << narrow(fromCli->getError());
    EXPECT_EQ(wide(own), fromCli->getWorkDir());
    useConfig("launcher-parameters:\n  class-path: a.jar\n  work-dir: " + own + "\n");
    auto fromYml = merge({L"start", L"--javahome", home});
    EXPECT_FALSE(fromYml->hasError()) << narrow(fromYml->getError());
    EXPECT_EQ(wide(own), fromYml->getWorkDir());
}

// A relative Java home or JVM library is taken from the start directory, also
// with a work directory: as root, whichever source names it (the command
// line, the ini file, launcher.yml, the finder), a start directory of
// another user's is refused with an OS error naming the path, the directory
// and the reason, and counts as a refused start directory. An absolute path
// is not looked at. Without a work directory that refusal comes first and
// says that a work directory is needed with the absolute path (a work
// directory alone would lead to it); only where no relative path is left
// does the start directory's own refusal advise a work directory.
TEST_F(LauncherParametersTest, RelativeJavaHomeOrJvmLibraryHoldsTheStartDirectoryToItsRule) {
    // Needs root so that the other user's start directory falls under the rule.
    ASSERT_EQ(0u, geteuid()) << "judges a directory of another user as root";
    const std::wstring home = makeJavaHome("home");
    const std::string others = makeDirectory("others", 65534);
    const std::string own = makeDirectory("own", 0);
    ASSERT_EQ(0, chdir(others.c_str()));
    const std::wstring refusedHome = L"The Java home 'jre' is a relative path, taken from the start directory '" +
                                     wide(others) +
                                     L"', which root cannot use. Error: Directory of another user. Give the Java "
                                     L"home by its absolute path, or start the launcher in a directory of root's "
                                     L"whose every directory above is root's too.";
    const std::wstring refusedLibrary =
        L"The JVM library 'jre/libjvm.so' is a relative path, taken from the start directory '" + wide(others) +
        L"', which root cannot use. Error: Directory of another user. Give the JVM library by its absolute path, or "
        L"start the launcher in a directory of root's whose every directory above is root's too.";
    // Appended to the relative-path refusal when no work directory is given.
    const std::wstring withoutWorkDirectory =
        L" The service has no work directory and would run in that directory too, so an absolute path also needs a "
        L"work directory of root's whose every directory above is root's too, given by its absolute path (--workdir "
        L"or work-dir).";
    const std::wstring startDirectoryRefused =
        L"Cannot run the service in the start directory '" + wide(others) +
        L"'. Error: Directory of another user. A work directory of root's whose every directory above is root's too "
        L"can be given instead by its absolute path (--workdir or work-dir).";
    // A case is accepted when refusal is empty; withWorkDirectory defaults to true, so only the
    // cases that set it to false start without --workdir.
    const struct {
        const char* name;
        Strings options;
        std::wstring iniHome;
        std::string ymlHome;
        std::wstring foundHome;
        std::wstring refusal; // empty: accepted
        bool withWorkDirectory = true;
    } cases[] = {
        {"--javahome", {L"--javahome", L"jre"}, L"", "", L"", refusedHome},
        {"--jvmdll", {L"--jvmdll", L"jre/libjvm.so"}, L"", "", L"", refusedLibrary},
        {"JAVA_HOME of the ini file", {}, L"jre", "", L"", refusedHome},
        {"java-home of launcher.yml", {}, L"", "jre", L"", refusedHome},
        {"the finder's", {}, L"", "", L"jre", refusedHome},
        {"absolute --javahome", {L"--javahome", home}, L"", "", L"", L""},
        {"absolute --jvmdll", {L"--jvmdll", home + L"/lib/server/libjvm.so"}, L"", "", L"", L""},
        {"absolute, from the finder", {}, L"", "", home, L""},
        {"--javahome, no work directory",
         {L"--javahome", L"jre"},
         L"",
         "",
         L"",
         refusedHome + withoutWorkDirectory,
         false},
        {"--jvmdll, no work directory",
         {L"--jvmdll", L"jre/libjvm.so"},
         L"",
         "",
         L"",
         refusedLibrary + withoutWorkDirectory,
         false},
        {"JAVA_HOME of the ini file, no work directory",
         {},
         L"jre",
         "",
         L"",
         refusedHome + withoutWorkDirectory,
         false},
        {"the finder's, no work directory", {}, L"", "", L"jre", refusedHome + withoutWorkDirectory, false},
        {"absolute --javahome, no work directory", {L"--javahome", home}, L"", "", L"", startDirectoryRefused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // java-home is written only for the launcher.yml case, so every other case leaves it to
        // the command line, the ini file or the finder.
        useConfig("launcher-parameters:\n  class-path: a.jar\n" +
                  (c.ymlHome.empty() ? std::string() : "  java-home: " + c.ymlHome + "\n"));
        ini.javaHome = c.iniHome;
        finder.result.javaHome = c.foundHome;
        // Set for every case, but it only matters where no other source names a home and the
        // finder is consulted.
        finder.result.fromJavaHomeEnv = true;
        Strings arguments{L"start"};
        if (c.withWorkDirectory) {
            // The work directory is root's own, so any refusal comes from the relative path alone
            // and not from where the service would run.
            arguments.insert(arguments.end(), {L"--workdir", wide(own)});
        }
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        auto parameters = merge(arguments);
        if (c.refusal.empty()) {
            EXPECT_FALSE(parameters->hasError()) << narrow(parameters->getError());
            // Accepted cases must also not flag the start directory, including the case with an
            // absolute home and a work directory.
            EXPECT_FALSE(parameters->isStartDirectoryRefused());
            continue;
        }
        EXPECT_TRUE(parameters->hasError());
        EXPECT_EQ(20, parameters->getExitCode());
        EXPECT_EQ(c.refusal, parameters->getError());
        EXPECT_TRUE(parameters->isStartDirectoryRefused());
        // A refused start directory leaves no JVM library path to load.
        EXPECT_EQ(L"", parameters->getJvmLibPath());
    }
}

TEST_F(LauncherParametersTest, JvmOptionAndArgumentOrder) {
    const std::wstring home = makeJavaHome("home");
    const std::wstring instance = wide(dir.file("instance"));
    // Writing a file creates the instance directory; a missing --instance directory puts the
    // command line in Error mode (see LauncherYmlErrorComesFirst).
    dir.write("instance/keep", "");
    useConfig("launcher-parameters:\n"
              "  class-path: a.jar\n"
              "  jvm-opts:\n"
              "  - -Dfrom=yml1\n"
              "  - -Dfrom=yml2\n"
              "  main-class-args:\n"
              "  - yml-arg\n");
    // The leading blank of the second ini option is kept as it is, while JVM_OPTS pieces are
    // trimmed.
    ini.jvmOptions = {L"-Dfrom=ini1", L" -Dfrom=ini2"};
    // The surrounding spaces and the trailing --jvmopt with nothing after it add no empty option.
    setenv("JVM_OPTS", "  -Dfrom=env1 --jvmopt -Dfrom=env2  --jvmopt  ", 1);
    auto parameters = merge({L"start", L"--javahome", home, L"--jvmopt", L"-Dfrom=cli1", L"--instance", instance,
                             L"--jifacearg", L"cli-arg1", L"--jvmopt=-Dfrom=cli2", L"--jifacearg", L"cli-arg2"});
    ASSERT_FALSE(parameters->hasError()) << narrow(parameters->getError());
    EXPECT_EQ((Strings{L"-Dinstance.root=" + instance, L"-Dfrom=cli1", L"-Dfrom=cli2", L"-Dfrom=ini1", L" -Dfrom=ini2",
                       L"-Dfrom=yml1", L"-Dfrom=yml2", L"-Dfrom=env1", L"-Dfrom=env2"}),
              parameters->getJvmOptions());
    EXPECT_EQ((Strings{L"cli-arg1", L"cli-arg2", L"yml-arg"}), parameters->getMainClassArgs());
    EXPECT_EQ(instance, parameters->getInstanceRoot());
}

TEST_F(LauncherParametersTest, JvmOptsSplitting) {
    // Worked rules: without --jvmopt the trimmed value is a single option, inner spaces included;
    // --jvmopt splits even without whitespace around it, as in -Da--jvmopt-Db; tab, CR and LF
    // count as blanks; a blank piece is dropped; and --jvmop is not a separator.
    const std::pair<const wchar_t*, Strings> cases[] = {
        {L"", {}},
        {L"-Xmx1g", {L"-Xmx1g"}},
        {L"-Xmx1g -Dx=1", {L"-Xmx1g -Dx=1"}},
        {L"-Xmx1g --jvmopt -Dx=1 --jvmopt   ", {L"-Xmx1g", L"-Dx=1"}},
        {L"--jvmopt -Da --jvmopt\t-Db\r\n", {L"-Da", L"-Db"}},
        {L"--jvmopt--jvmopt --jvmopt", {}},
        {L" \t\r\n", {}},
        {L"-Da--jvmopt-Db", {L"-Da", L"-Db"}},
        {L"--jvmop -Da", {L"--jvmop -Da"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, LauncherParameters::splitJvmOptsEnv(c.first)) << narrow(c.first);
    }
}

// A JVM_OPTS value cut at an invalid byte would lose the options after it
// without a word: the run is refused as a command-line error.
TEST_F(LauncherParametersTest, JvmOptsThatAreNotUtf8AreRefused) {
    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    // The invalid byte sits in the middle, so cutting the value there would silently drop -Dc.
    setenv("JVM_OPTS", "-Da --jvmopt -Db\xFF --jvmopt -Dc", 1);
    auto parameters = merge({L"start", L"--javahome", makeJavaHome("home")});
    EXPECT_TRUE(parameters->hasError());
    // The refusal uses exit code 1, the same code the stop-mode argument errors use.
    EXPECT_EQ(1, parameters->getExitCode());
    EXPECT_EQ(L"Environment variable JVM_OPTS is not valid UTF-8 text", parameters->getError());
}

// --jvmdll is used as given, even though nothing exists at that path; the Java home stays empty
// and the finder is never asked.
TEST_F(LauncherParametersTest, JvmDllWinsOverJavaHome) {
    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    auto parameters = merge({L"start", L"--javahome", makeJavaHome("home"), L"--jvmdll", L"/opt/jvm/libjvm.so"});
    EXPECT_EQ(L"/opt/jvm/libjvm.so", parameters->getJvmLibPath());
    EXPECT_EQ(L"", parameters->getJavaHome());
    EXPECT_EQ(0, finder.calls);
    EXPECT_FALSE(parameters->hasError());
}

TEST_F(LauncherParametersTest, JavaHomeWithoutJvmLibrary) {
    useConfig("launcher-parameters:\n  class-path: a.jar\n  jvm-opts:\n  - -Dx\n");
    // The home directory exists but has no lib/server/libjvm.so under it.
    dir.write("empty-home/release", "");
    auto parameters = merge({L"start", L"--javahome", wide(dir.file("empty-home"))});
    EXPECT_TRUE(parameters->hasError());
    EXPECT_EQ(4, parameters->getExitCode());
    EXPECT_EQ("Cannot find JVM library", narrow(parameters->getError()));
    EXPECT_EQ(L"", parameters->getJvmLibPath());
    // When the JVM library is missing, even launcher.yml's -Dx is absent and no main class
    // arguments are returned.
    EXPECT_TRUE(parameters->getJvmOptions().empty());
    EXPECT_TRUE(parameters->getMainClassArgs().empty());
}

// Errors are joined by newlines in the order found, and the exit code is the last error's code: 2
// for the class path, then 4 for the Java home, gives 4.
TEST_F(LauncherParametersTest, ErrorsAreCollectedAndTheLastCodeWins) {
    // The default fake finder returns an empty home with no error, so both the class-path and the
    // Java-home problems are reported.
    auto parameters = merge({L"start"});
    EXPECT_TRUE(parameters->hasError());
    EXPECT_EQ("Neither --jclasspath nor --jmodulepath is set.\n"
              "Cannot guess JAVA_HOME, it is not set explicitly, neither Tessaly Inventory nor environment variable "
              "contains a suitable Java version.",
              narrow(parameters->getError()));
    EXPECT_EQ(4, parameters->getExitCode());

    // only the class-path problem
    auto onlyPaths = merge({L"start", L"--jvmdll", L"/x/libjvm.so"});
    EXPECT_EQ("Neither --jclasspath nor --jmodulepath is set.", narrow(onlyPaths->getError()));
    EXPECT_EQ(2, onlyPaths->getExitCode());

    // the finder's own error, with a home found all the same
    finder.result.javaHome = makeJavaHome("env-home");
    finder.result.fromJavaHomeEnv = true;
    finder.lastError = L"inventory says no";
    auto withFinderError = merge({L"start", L"--jmodulepath", L"mods"});
    EXPECT_TRUE(withFinderError->hasError());
    EXPECT_EQ("inventory says no", narrow(withFinderError->getError()));
    EXPECT_EQ(4, withFinderError->getExitCode());
    EXPECT_EQ(finder.result.javaHome, withFinderError->getJavaHome());
    EXPECT_EQ(finder.result.javaHome + L"/lib/server/libjvm.so", withFinderError->getJvmLibPath());
}

TEST_F(LauncherParametersTest, LauncherYmlErrorComesFirst) {
    // The failed config carries its own message and code 2; its message comes before the
    // class-path error, and the exit code stays 2.
    config = LauncherConfig::createFailed(L"/x/launcher.yml", L"yml is broken", 2);
    auto parameters = merge({L"start", L"--jvmdll", L"/x/libjvm.so"});
    EXPECT_TRUE(parameters->hasError());
    EXPECT_EQ("yml is broken\nNeither --jclasspath nor --jmodulepath is set.", narrow(parameters->getError()));
    EXPECT_EQ(2, parameters->getExitCode());

    // a command line in Error mode counts as an error as well
    config = LauncherConfig::createEmpty(L"");
    // The --instance directory does not exist, so hasError is true even though the error text is
    // empty.
    auto cliError = merge(
        {L"start", L"--instance", wide(dir.file("missing")), L"--jvmdll", L"/x/libjvm.so", L"--jclasspath", L"a.jar"});
    EXPECT_TRUE(cliError->hasError());
    EXPECT_EQ("", narrow(cliError->getError()));
}

// Relative paths from launcher.yml, the command line, the ini file and the finder are all resolved
// against the directory the launcher started in, never against the work directory.
TEST_F(LauncherParametersTest, RelativePathsAreTakenFromTheStartupDirectory) {
    makeJavaHome("jdk");
    dir.write("work/keep", "");
    // getcwd after chdir gives the resolved start directory, which is the prefix every expected
    // path uses.
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    char buffer[4096];
    ASSERT_NE(nullptr, getcwd(buffer, sizeof buffer));
    const std::wstring start = wide(buffer);
    useConfig("launcher-parameters:\n  class-path: a.jar\n  pid-file: run/app.pid\n  java-home: jdk\n");

    // work/here is relative as well; it resolves against the start directory and is created there.
    auto fromFile = merge({L"start", L"--workdir", L"work/here"});
    ASSERT_FALSE(fromFile->hasError()) << narrow(fromFile->getError());
    EXPECT_EQ(start + L"/run/app.pid", fromFile->getPidFilePath());
    EXPECT_EQ(start + L"/jdk", fromFile->getJavaHome());
    EXPECT_EQ(start + L"/jdk/lib/server/libjvm.so", fromFile->getJvmLibPath());
    EXPECT_EQ(start + L"/work/here", fromFile->getWorkDir());
    EXPECT_EQ(0, access((dir.path() + "/work/here").c_str(), F_OK));

    auto fromCli = merge({L"start", L"--pidfile", L"cli.pid", L"--jvmdll", L"lib/libjvm.so"});
    EXPECT_EQ(start + L"/cli.pid", fromCli->getPidFilePath());
    EXPECT_EQ(start + L"/lib/libjvm.so", fromCli->getJvmLibPath());

    ini.javaHome = L"./jdk";
    // ./jdk is prefixed as written and not normalized, so the result keeps /./ in it.
    EXPECT_EQ(start + L"/./jdk/lib/server/libjvm.so", merge({L"start"})->getJvmLibPath());

    // a home from JAVA_HOME through the finder, too
    ini.javaHome.clear();
    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    finder.result.javaHome = L"jdk";
    finder.result.fromJavaHomeEnv = true;
    EXPECT_EQ(start + L"/jdk/lib/server/libjvm.so", merge({L"start"})->getJvmLibPath());

    // after a change of directory the paths still name the same files
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(start + L"/run/app.pid", fromFile->getPidFilePath());
}

// One stop-mode PID file case: the file content, the PID it should give, the expected error with a
// %s placeholder, and the expected exit code.
struct PidFileCase {
    const char* name;
    std::string content;
    int pid;
    const char* error; // %s stands for the path
    int code;
    bool fromFile;
};

// A PID file may hold only ASCII digits, at most ten bytes of them, with no newline, blank, sign
// or NUL; leading zeros are fine; its value must be above zero and fit an int; every failure gives
// PID -1 and exit code 1.
TEST_F(LauncherParametersTest, StopModePidFromFile) {
    const PidFileCase cases[] = {
        {"digits", "12345", 12345, "", 0, true},
        {"ten bytes", "0000012345", 12345, "", 0, true},
        {"largest", "2147483647", 2147483647, "", 0, true},
        {"line feed", "12345\n", -1, "Illegal characters in PID file '%s'", 1, true},
        {"blank", " 123", -1, "Illegal characters in PID file '%s'", 1, true},
        {"sign", "+123", -1, "Illegal characters in PID file '%s'", 1, true},
        {"nul",
         std::string("12\0"
                     "3",
                     4),
         -1, "Illegal characters in PID file '%s'", 1, true},
        {"eleven bytes", "12345678901", -1, "Extra characters in PID file '%s'", 1, true},
        {"empty", "", -1, "Zero-sized PID file '%s'", 1, true},
        {"zero", "0", -1, "Invalid PID: '0'", 1, false},
        {"beyond int", "9999999999", -1, "Invalid PID: '9999999999'", 1, false},
    };
    for (const PidFileCase& c : cases) {
        // Each case writes its own file, named after the case.
        dir.write(c.name, c.content);
        const std::string path = dir.file(c.name);
        auto parameters = merge({L"stop", L"--pidfile", wide(path)});
        std::string expected = c.error;
        size_t at = expected.find("%s");
        if (at != std::string::npos) {
            // Only the first %s is replaced, which is enough because every message contains at
            // most one.
            expected.replace(at, 2, path);
        }
        EXPECT_TRUE(parameters->isStop());
        EXPECT_EQ(c.pid, parameters->getPid()) << c.name;
        EXPECT_EQ(expected, narrow(parameters->getError())) << c.name;
        EXPECT_EQ(!expected.empty(), parameters->hasError()) << c.name;
        EXPECT_EQ(c.code, parameters->getExitCode()) << c.name;
        EXPECT_EQ(wide(path), parameters->getPidFilePath()) << c.name;
    }
}

// A FIFO or a directory at the path is reported like an unreadable PID file,
// at once: reading never waits for a writer.
TEST_F(LauncherParametersTest, StopModePidFileThatIsNotARegularFile) {
    // The fixture's FIFO and directory paths end in .pid; neither is a regular file.
    const std::string fifo = dir.file("fifo.pid");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const std::string directory = dir.file("dir.pid");
    ASSERT_EQ(0, mkdir(directory.c_str(), 0755));
    for (const std::string& path : {fifo, directory}) {
        auto parameters = merge({L"stop", L"--pidfile", wide(path)});
        EXPECT_EQ("Cannot read file '" + path + "'. Error: Not a regular file", narrow(parameters->getError()));
        // Both give exit code 20 and PID -1, without ever blocking to open the FIFO.
        EXPECT_EQ(20, parameters->getExitCode());
        EXPECT_EQ(-1, parameters->getPid());
    }
}

// Another user's link is refused whether or not its target exists: a link
// to a missing file is not "nothing to stop" (0), and one to root's PID file
// is not read.
TEST_F(LauncherParametersTest, StopModePidFileThroughAnotherUsersLinkIsRefused) {
    // Only root can hand the links to another user with lchown.
    ASSERT_EQ(0u, geteuid()) << "places links of another user";
    dir.write("root.pid", "4242");
    // The first target exists and belongs to root; the second is missing, which would otherwise
    // count as nothing to stop.
    for (const std::string& target : {dir.file("root.pid"), dir.file("gone.pid")}) {
        SCOPED_TRACE(target);
        const std::string link = dir.file("link.pid");
        // The link from the previous iteration is removed, because symlink fails when the path
        // already exists.
        std::remove(link.c_str());
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        ASSERT_EQ(0, lchown(link.c_str(), 65534, 65534));
        auto parameters = merge({L"stop", L"--pidfile", wide(link)});
        EXPECT_EQ("Cannot read file '" + link + "'. Error: Symbolic link of another user, not followed",
                  narrow(parameters->getError()));
        EXPECT_EQ(20, parameters->getExitCode());
        EXPECT_EQ(-1, parameters->getPid());
    }
}

// --pid, --timeout and --fast are read in stop mode, where neither JVM options nor the finder are
// involved.
TEST_F(LauncherParametersTest, StopModePidOptions) {
    auto byPid = merge({L"stop", L"--pid", L"4321", L"--timeout", L"1500", L"--fast"});
    EXPECT_FALSE(byPid->hasError());
    EXPECT_EQ(4321, byPid->getPid());
    EXPECT_EQ(1500u, byPid->getTimeout().value());
    EXPECT_TRUE(byPid->isFast());
    EXPECT_TRUE(byPid->getJvmOptions().empty());
    EXPECT_EQ(0, finder.calls);

    // Without --pid or --pidfile there is no PID and no timeout, and the exit code is 1.
    auto none = merge({L"stop"});
    EXPECT_EQ("None of CLI arguments --pid and --pidfile are set", narrow(none->getError()));
    EXPECT_EQ(1, none->getExitCode());
    EXPECT_EQ(-1, none->getPid());
    EXPECT_FALSE(none->getTimeout().hasValue());

    // both: only the conflict, the file is not read
    auto both = merge({L"stop", L"--pid", L"4321", L"--pidfile", wide(dir.file("absent.pid"))});
    EXPECT_EQ("Mutually exclusive CLI arguments --pid and --pidfile are set", narrow(both->getError()));
    EXPECT_EQ(1, both->getExitCode());
    EXPECT_EQ(-1, both->getPid());

    // a missing PID file: nothing to stop, the read error is shown, exit code 0
    auto missing = merge({L"stop", L"--pidfile", wide(dir.file("absent.pid"))});
    EXPECT_TRUE(missing->hasError());
    EXPECT_EQ(0, missing->getExitCode());
    EXPECT_EQ("Cannot read file '" + dir.file("absent.pid") + "'. Error: (2) No such file or directory",
              narrow(missing->getError()));
}

TEST_F(LauncherParametersTest, BannerChoice) {
    const std::wstring home = makeJavaHome("home");
    // The tests run under the C locale: locale name en_US, language en.
    struct Case {
        const char* banner;
        const wchar_t* jvmopt;
        const char* expected;
    };
    // Banner choice order: the language from -Duser.language matched regardless of case (RU finds
    // ru), then the locale name, then its language, then default; an empty or unmatched value
    // falls through, and with no match the message is empty.
    const Case cases[] = {
        {"    ru: russian\n    en_US: locale\n    en: language\n    default: fallback\n", L"-Duser.language=RU",
         "russian"},
        {"    en_US: locale\n    en: language\n    default: fallback\n", L"-Duser.language=ru", "locale"},
        {"    en: language\n    default: fallback\n", L"-Dx=1", "language"},
        {"    default: fallback\n    fr: french\n", L"-Dx=1", "fallback"},
        {"    fr: french\n", L"-Duser.language=de", ""},
        {"    ru: russian\n    default: fallback\n", L"-Duser.language=", "fallback"},
    };
    for (const Case& c : cases) {
        // The banner entries in each case are indented four spaces, placing them under banner:.
        useConfig(std::string("launcher-parameters:\n  class-path: a.jar\n  banner:\n") + c.banner);
        auto parameters = merge({L"start", L"--javahome", home, L"--jvmopt", c.jvmopt});
        EXPECT_EQ(c.expected, narrow(parameters->getUserStartupMessage())) << c.banner;
    }
}

TEST_F(LauncherParametersTest, LogState) {
    const std::string logPath = dir.file("launcher.log");
    // Sends the log to the test directory so it can be read back.
    Logger::init(wide(logPath));
    // The finder's home is marked as coming from JAVA_HOME, which is what the first expected log
    // line reports.
    finder.result.javaHome = makeJavaHome("env-home");
    finder.result.fromJavaHomeEnv = true;
    useConfig("launcher-parameters:\n  class-path: a.jar\n");
    setenv("JVM_OPTS", "-Da --jvmopt -Db", 1);
    merge({L"start"})->logState();
    // Cleared before the stop runs, so the message about JVM_OPTS not being defined can appear.
    unsetenv("JVM_OPTS");
    dir.write("app.pid", "777");
    merge({L"stop", L"--pidfile", wide(dir.file("app.pid"))})->logState();
    merge({L"stop"})->logState();
    // Closes the logger before the file is read back.
    Logger::shutdown();

    const std::string log = readFile(logPath);
    // Each entry only has to appear somewhere in the log; order and adjacency are not checked.
    const std::string lines[] = {
        "message=Using a JAVA_HOME value from a system environment JavaHome=" + dir.file("env-home") + "\n",
        "message=Adding JVM_OPTS to JVM arguments JVM_OPTS=-Da --jvmopt -Db\n",
        "message=PID retrieved from file path=" + dir.file("app.pid") + ", pid=777\n",
        "message=JVM_OPTS environment variable is not defined or empty\n",
        "level=ERROR",
        "message=None of CLI arguments --pid and --pidfile are set\n",
        "message=Launch configuration failure.\n",
        "class=LauncherParameters,file=LauncherParameters.cpp",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n--- log:\n" << log;
    }
}

} // namespace
