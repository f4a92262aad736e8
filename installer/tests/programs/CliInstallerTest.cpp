// Black-box runs of zvk-installer-cli with the stub Java installer and fake
// Java homes (release files over the build JDK's libjvm.so).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "ProgramRun.h"
#include "support/Process.h"

namespace fs = std::filesystem;
using namespace installer_test;

namespace {

const std::string CLI_MAIN_CLASS = "com/_tessaly/installer/cli/app/InstallerCliApp";
// The user that owns what another local user placed in shared directories.
const uid_t OTHER_USER = 65534;
const std::string ADD_OPENS = "--add-opens=java.base/java.lang=ALL-UNNAMED";
const std::string JAXB = "-Djavax.xml.bind.JAXBContextFactory=org.eclipse.persistence.jaxb.JAXBContextFactory";
const std::string HEAP_DUMP = "-XX:+HeapDumpOnOutOfMemoryError";
const std::string VERSION_WARNING = "Java version more than 11 is not fully supported.";

class CliInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> jars{INSTALLER_STUB_JAR};
        program = makeApplication(dir.path(), INSTALLER_CLI_PROGRAM, &jars);
        appDir = fs::path(program).parent_path().string();
        makeJavaHome(dir / "jdk11", "11.0.2");
        env = {{"PATH", "/usr/bin:/bin"}, {"JAVA_HOME", dir / "jdk11"}, {"QVX_INSTALLER_LOGS", dir / "logs"}};
    }

    RunResult runWith(const std::vector<std::string>& args = {}) { return run(program, args, env); }

    std::string crashDir() const { return dir / "logs" + "/zvk-installer-crash"; }
    // <dir>/private-tmp, writable by all and sticky as /tmp, holding a copy
    // of the program with the stub installer and a Java home at "/tmp/jdk11"
    // once it is mounted on /tmp (withPrivateTmp); the logs path is left to
    // its default.
    std::string makePrivateTmp() {
        const std::string privateTmp = dir / "private-tmp";
        std::vector<std::string> jars{INSTALLER_STUB_JAR};
        makeApplication(privateTmp, INSTALLER_CLI_PROGRAM, &jars);
        makeJavaHome(privateTmp + "/jdk11", "11.0.2");
        EXPECT_EQ(0, chmod(privateTmp.c_str(), 01777));
        env.erase("QVX_INSTALLER_LOGS");
        env["JAVA_HOME"] = "/tmp/jdk11";
        return privateTmp;
    }

    std::string dumpPathOption() const { return "-XX:HeapDumpPath=" + crashDir() + "/oome-memory-dump.hprof"; }
    std::string errorFileOption() const { return "-XX:ErrorFile=" + crashDir() + "/fatal-error-%p.log"; }

    TempDir dir;
    std::string program;
    std::string appDir;
    Environment env;
};

TEST_F(CliInstaller, EveryArgumentReachesTheJavaMainMethodUnchangedAndInOrder) {
    std::vector<std::string> args{"-x", "--flag=1", "a b", "", "Привет", "\xF0\x9F\x98\x80", "'\"$HOME\"'", "last"};
    RunResult r = runWith(args);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
    EXPECT_EQ(std::vector<std::string>{std::to_string(args.size())}, values(r.out, "argc"));
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(std::vector<std::string>{args[i]}, values(r.out, "arg[" + std::to_string(i) + "]")) << i;
    }
    EXPECT_EQ("", r.err);
}

TEST_F(CliInstaller, NoArgumentsGiveAnEmptyArray) {
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"0"}, values(r.out, "argc"));
}

TEST_F(CliInstaller, ArgumentThatIsNotUtf8IsRefusedBeforeJavaRuns) {
    RunResult r = runWith({"ok", "bad\xFFtext"});
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Argument 2 is not valid UTF-8 text.\n", r.err);
    EXPECT_TRUE(values(r.out, "main").empty());
    EXPECT_FALSE(fs::exists(crashDir()));
}

TEST_F(CliInstaller, SourceDirectoryDefaultsToTheProgramDirectoryAndLogsStayAsGiven) {
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{fs::canonical(appDir).string()}, values(r.out, "env.QVX_INSTALLER_SOURCE"));
    EXPECT_EQ(std::vector<std::string>{dir / "logs"}, values(r.out, "env.QVX_INSTALLER_LOGS"));

    env["QVX_INSTALLER_SOURCE"] = "/somewhere/else";
    r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"/somewhere/else"}, values(r.out, "env.QVX_INSTALLER_SOURCE"));
}

// The arguments given (for unshare, or ending with unshare and its own
// options) followed by those that run the copy of the program made by
// makePrivateTmp in a mount namespace with that directory on /tmp.
std::vector<std::string> withPrivateTmp(const std::string& privateTmp, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-m", "sh", "-c", "mount --bind \"$0\" /tmp && exec \"$@\"", privateTmp,
                                       "/tmp/app/zvk-installer-cli"});
    return arguments;
}

// With QVX_INSTALLER_LOGS unset the logs go to /tmp; the run gets a private
// /tmp of its own, writable by all and sticky as the shared one, so the
// shared one stays untouched.
TEST_F(CliInstaller, LogsDirectoryDefaultsToTmp) {
    const std::string privateTmp = makePrivateTmp();
    RunResult probe = run("/usr/bin/unshare", {"-m", "true"}, env);
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no private mount namespace: " << probe.err;
    }
    RunResult r = run("/usr/bin/unshare", withPrivateTmp(privateTmp, {}), env);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"/tmp"}, values(r.out, "env.QVX_INSTALLER_LOGS"));
    std::vector<std::string> jvm = values(r.out, "jvm");
    EXPECT_EQ(1, count(jvm, "-XX:HeapDumpPath=/tmp/zvk-installer-crash/oome-memory-dump.hprof"));
    EXPECT_EQ(1, count(jvm, "-XX:ErrorFile=/tmp/zvk-installer-crash/fatal-error-%p.log"));
    struct stat info {};
    ASSERT_EQ(0, lstat((privateTmp + "/zvk-installer-crash").c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0700u, info.st_mode & 07777);
}

// Root of a user namespace that maps only the account that made it (as
// "unshare -r") sees "/" and /tmp of the real root as the overflow uid. They
// count as root's there: the default logs directory serves.
TEST_F(CliInstaller, DefaultLogsDirectoryServesRootOfANamespaceThatMapsOneUser) {
    const std::string privateTmp = makePrivateTmp();
    // The account that makes the namespace reaches the copies made here.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    const std::string other = std::to_string(OTHER_USER);
    RunResult r = run("/usr/bin/setpriv",
                      withPrivateTmp(privateTmp, {"--reuid=" + other, "--regid=" + other, "--clear-groups",
                                                  "/usr/bin/unshare", "-r"}),
                      env);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
    EXPECT_EQ(1, count(values(r.out, "jvm"), "-XX:ErrorFile=/tmp/zvk-installer-crash/fatal-error-%p.log"));
    struct stat info {};
    ASSERT_EQ(0, lstat((privateTmp + "/zvk-installer-crash").c_str(), &info));
    EXPECT_EQ(OTHER_USER, info.st_uid);
}

TEST_F(CliInstaller, InstallerOptionsAreSplitAtWhiteSpaceWithQuotesGrouping) {
    env["QVX_INSTALLER_OPTS"] = "  -Xmx1g \"-Dname=a b\"\t'-Dq=\"x\"' -Dp=\"a b\"c \"\" -Dopen='to the end";
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> jvm = values(r.out, "jvm");
    EXPECT_EQ(1, count(jvm, "-Xmx1g"));
    EXPECT_EQ(1, count(jvm, "-Dname=a b"));
    EXPECT_EQ(1, count(jvm, "-Dq=\"x\""));
    EXPECT_EQ(1, count(jvm, "-Dp=a bc"));
    EXPECT_EQ(1, count(jvm, "-Dopen=to the end"));
    EXPECT_EQ(0, count(jvm, ""));
    // The exit hook comes first, then the user options in their order.
    std::vector<std::string> expected{"exit", "-Xmx1g", "-Dname=a b", "-Dq=\"x\"", "-Dp=a bc", "-Dopen=to the end"};
    ASSERT_GE(jvm.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(jvm.begin(), jvm.begin() + static_cast<long>(expected.size())));
}

struct CrashOptionsCase {
    const char* name;
    const char* userOptions;
    int heapDump;   // how often -XX:+HeapDumpOnOutOfMemoryError appears
    bool dumpPath;  // the installer's own -XX:HeapDumpPath= is added
    bool errorFile; // the installer's own -XX:ErrorFile= is added
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const CrashOptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerCrashOptions : public CliInstaller, public ::testing::WithParamInterface<CrashOptionsCase> {};

TEST_P(CliInstallerCrashOptions, AreAddedOnceUnlessTheUserNamesThem) {
    const CrashOptionsCase& c = GetParam();
    env["QVX_INSTALLER_OPTS"] = c.userOptions;
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> jvm = values(r.out, "jvm");
    EXPECT_EQ(c.heapDump, count(jvm, HEAP_DUMP));
    EXPECT_EQ(c.dumpPath ? 1 : 0, count(jvm, dumpPathOption()));
    EXPECT_EQ(c.errorFile ? 1 : 0, count(jvm, errorFileOption()));
    EXPECT_EQ(c.dumpPath || c.errorFile, fs::is_directory(crashDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerCrashOptions,
    ::testing::Values(CrashOptionsCase{"none", "", 1, true, true}, CrashOptionsCase{"blank", " \t ", 1, true, true},
                      CrashOptionsCase{"unrelated", "-Xmx256m -Dx=y -Xss2m", 1, true, true},
                      CrashOptionsCase{"heapDumpOff", "-XX:-HeapDumpOnOutOfMemoryError", 0, false, true},
                      CrashOptionsCase{"ownDumpPath", "-XX:HeapDumpPath=/x", 1, false, true},
                      CrashOptionsCase{"ownErrorFile", "-XX:ErrorFile=/y/e.log", 1, true, false},
                      CrashOptionsCase{"allOwn", "-XX:-HeapDumpOnOutOfMemoryError -XX:ErrorFile=/y/e.log", 0, false,
                                       false}),
    [](const ::testing::TestParamInfo<CrashOptionsCase>& info) { return std::string(info.param.name); });

// An existing crash directory is used only when nobody else controls it.
struct CrashDirectoryCase {
    const char* name;
    void (*prepare)(const std::string& crashDir, const std::string& work);
    bool used;
};

void PrintTo(const CrashDirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerCrashDirectory : public CliInstaller, public ::testing::WithParamInterface<CrashDirectoryCase> {};

TEST_P(CliInstallerCrashDirectory, IsUsedOnlyWhenPrivate) {
    const CrashDirectoryCase& c = GetParam();
    fs::create_directories(dir / "logs");
    c.prepare(crashDir(), dir.path());
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> jvm = values(r.out, "jvm");
    EXPECT_EQ(1, count(jvm, HEAP_DUMP));
    EXPECT_EQ(c.used ? 1 : 0, count(jvm, dumpPathOption()));
    EXPECT_EQ(c.used ? 1 : 0, count(jvm, errorFileOption()));
    for (const std::string& option : jvm) {
        EXPECT_FALSE(contains(option, "HeapDumpPath=") && !c.used) << option;
        EXPECT_FALSE(contains(option, "ErrorFile=") && !c.used) << option;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerCrashDirectory,
    ::testing::Values(CrashDirectoryCase{"privateOfOurs",
                                         [](const std::string& d, const std::string&) {
                                             fs::create_directory(d);
                                             chmod(d.c_str(), 0700);
                                         },
                                         true},
                      CrashDirectoryCase{"readableByOthers",
                                         [](const std::string& d, const std::string&) {
                                             fs::create_directory(d);
                                             chmod(d.c_str(), 0755);
                                         },
                                         true},
                      CrashDirectoryCase{"writableByOthers",
                                         [](const std::string& d, const std::string&) {
                                             fs::create_directory(d);
                                             chmod(d.c_str(), 0777);
                                         },
                                         false},
                      CrashDirectoryCase{"writableByGroup",
                                         [](const std::string& d, const std::string&) {
                                             fs::create_directory(d);
                                             chmod(d.c_str(), 0770);
                                         },
                                         false},
                      CrashDirectoryCase{"ownedByAnotherUser",
                                         [](const std::string& d, const std::string&) {
                                             fs::create_directory(d);
                                             chmod(d.c_str(), 0700);
                                             ASSERT_EQ(0, chown(d.c_str(), 65534, 65534));
                                         },
                                         false},
                      CrashDirectoryCase{"symlinkToPrivateDirectory",
                                         [](const std::string& d, const std::string& work) {
                                             fs::create_directory(work + "/elsewhere");
                                             chmod((work + "/elsewhere").c_str(), 0700);
                                             fs::create_directory_symlink(work + "/elsewhere", d);
                                         },
                                         false},
                      CrashDirectoryCase{"regularFile",
                                         [](const std::string& d, const std::string&) { writeFile(d, "x"); }, false}),
    [](const ::testing::TestParamInfo<CrashDirectoryCase>& info) { return std::string(info.param.name); });

TEST_F(CliInstaller, NewCrashDirectoryIsPrivate) {
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    struct stat info {};
    ASSERT_EQ(0, lstat(crashDir().c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0700u, info.st_mode & 07777);
    EXPECT_EQ(geteuid(), info.st_uid);
}

TEST_F(CliInstaller, CrashDirectoryThatCannotBeCreatedIsAnOsError) {
    writeFile(dir / "file", "not a directory");
    env["QVX_INSTALLER_LOGS"] = dir / "file/logs";
    RunResult r = runWith();
    EXPECT_EQ(20, r.exitCode) << r.err;
    EXPECT_TRUE(values(r.out, "main").empty());
}

struct LogsLinkCase {
    const char* name;
    const char* logs;    // under the case's directory
    const char* options; // QVX_INSTALLER_OPTS
    bool refused;
    // Run by root under "unshare -r": a namespace that maps the real root,
    // where every other user shows as the overflow uid.
    bool inNamespace = false;
};

void PrintTo(const LogsLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerLogsLink : public CliInstaller, public ::testing::WithParamInterface<LogsLinkCase> {};

// In a shared directory (sticky, writable by all, like /tmp) another user
// placed a link to a directory only root may enter. The Java installer would
// write its logs there as root: the run is refused before it starts, and
// nothing is made behind the link. Root's own link is followed. The same
// holds for root in a user namespace that maps the real root, where the
// other user's link shows as the overflow uid.
TEST_P(CliInstallerLogsLink, IsFollowedOnlyWhenItIsRootsOwn) {
    const LogsLinkCase& c = GetParam();
    if (c.inNamespace) {
        RunResult probe = run("/usr/bin/unshare", {"-r", "true"}, env);
        if (probe.exitCode != 0) {
            GTEST_SKIP() << "no user namespace can be made here (unshare -r: " << probe.err << ")";
        }
    }
    const std::string shared = dir / "shared";
    const std::string rootOnly = dir / "root-only";
    fs::create_directories(shared);
    fs::create_directories(rootOnly);
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    ASSERT_EQ(0, chmod(rootOnly.c_str(), 0700));
    ASSERT_EQ(0, symlink(rootOnly.c_str(), (shared + "/other").c_str()));
    ASSERT_EQ(0, lchown((shared + "/other").c_str(), OTHER_USER, OTHER_USER));
    ASSERT_EQ(0, symlink(rootOnly.c_str(), (shared + "/own").c_str()));
    const std::string logs = dir / c.logs;
    env["QVX_INSTALLER_LOGS"] = logs;
    env["QVX_INSTALLER_OPTS"] = c.options;
    RunResult r = c.inNamespace ? run("/usr/bin/unshare", {"-r", program}, env) : runWith();
    if (!c.refused) {
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
        EXPECT_TRUE(fs::is_directory(rootOnly + "/logs/zvk-installer-crash"));
        return;
    }
    EXPECT_EQ(20, r.exitCode) << r.err;
    EXPECT_EQ("Unable to resolve path '" + logs + "'. Error: Symbolic link of another user, not followed\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(fs::is_empty(rootOnly));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerLogsLink,
    ::testing::Values(LogsLinkCase{"linkOnTheWay", "shared/other/logs", "", true},
                      LogsLinkCase{"linkIsTheLogsPath", "shared/other", "", true},
                      LogsLinkCase{"noCrashDirectoryToMake", "shared/other/logs",
                                   "-XX:-HeapDumpOnOutOfMemoryError -XX:ErrorFile=/y/e.log", true},
                      LogsLinkCase{"rootsOwnLink", "shared/own/logs", "", false},
                      LogsLinkCase{"linkOnTheWayInANamespaceThatMapsRoot", "shared/other/logs", "", true, true},
                      LogsLinkCase{"linkIsTheLogsPathInANamespaceThatMapsRoot", "shared/other", "", true, true},
                      LogsLinkCase{"rootsOwnLinkInANamespaceThatMapsRoot", "shared/own/logs", "", false, true}),
    [](const ::testing::TestParamInfo<LogsLinkCase>& info) { return std::string(info.param.name); });

struct LogsRefusedCase {
    const char* name;
    const char* logs;   // under the case's directory
    const char* reason; // after "Error: ", "{dir}" standing for the case's directory; "" when the run goes on
};

void PrintTo(const LogsRefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerLogsRefused : public CliInstaller, public ::testing::WithParamInterface<LogsRefusedCase> {};

// The JVM opens its crash files by name, long after the crash directory was
// checked. As root, a logs directory another user made (or one below a
// directory they own, or below one all users can write without the sticky
// bit) would let them swap root's crash directory for a link: refused with
// 20 naming the path and the directory, and nothing made. A sticky shared
// directory (as /tmp) passes. The JVM gets the path as text, so a directory
// it leaves again by ".." counts as one on the way. A '%' in the logs path
// would be expanded by the JVM: refused the same way.
TEST_P(CliInstallerLogsRefused, BeforeTheJavaInstallerRuns) {
    const LogsRefusedCase& c = GetParam();
    fs::create_directories(dir / "shared/theirs");
    fs::create_directories(dir / "open");
    ASSERT_EQ(0, chmod((dir / "shared").c_str(), 01777));
    ASSERT_EQ(0, chown((dir / "shared/theirs").c_str(), OTHER_USER, OTHER_USER));
    ASSERT_EQ(0, chmod((dir / "open").c_str(), 0777));
    const std::string logs = dir / c.logs;
    env["QVX_INSTALLER_LOGS"] = logs;
    RunResult r = runWith();
    const std::string crash = logs + "/zvk-installer-crash";
    if (*c.reason == '\0') {
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
        EXPECT_EQ(1, count(values(r.out, "jvm"), "-XX:ErrorFile=" + crash + "/fatal-error-%p.log"));
        return;
    }
    std::string reason = c.reason;
    const size_t at = reason.find("{dir}");
    if (at != std::string::npos) {
        reason.replace(at, 5, fs::canonical(dir.path()).string());
    }
    EXPECT_EQ(20, r.exitCode) << r.err;
    EXPECT_EQ("Unable to resolve path '" + logs + "'. Error: " + reason + "\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_FALSE(fs::exists(crash));
    EXPECT_TRUE(fs::is_empty(dir / "shared/theirs"));
    EXPECT_TRUE(fs::is_empty(dir / "open"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerLogsRefused,
    ::testing::Values(LogsRefusedCase{"madeByAnotherUser", "shared/theirs",
                                      "Directory '{dir}/shared/theirs' belongs to another user"},
                      LogsRefusedCase{"belowAnotherUsersDirectory", "shared/theirs/logs",
                                      "Directory '{dir}/shared/theirs' belongs to another user"},
                      LogsRefusedCase{"belowADirectoryAllCanWrite", "open/logs",
                                      "Directory '{dir}/open' is writable by all users and not sticky"},
                      LogsRefusedCase{
                          "percentSign", "logs-%p",
                          "The path holds a percent sign, which the JVM replaces in the names of its crash files"},
                      LogsRefusedCase{"leavingAnotherUsersDirectoryByDotDot", "shared/theirs/../ilogs",
                                      "Directory '{dir}/shared/theirs' belongs to another user"},
                      LogsRefusedCase{"inAStickySharedDirectory", "shared/logs", ""},
                      LogsRefusedCase{"dotDotThroughRootsDirectories", "shared/../ilogs", ""}),
    [](const ::testing::TestParamInfo<LogsRefusedCase>& info) { return std::string(info.param.name); });

// Runs the program at a path relative to the given working directory.
RunResult runFrom(const std::string& workingDirectory, const std::string& relativeProgram, const Environment& env) {
    const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved < 0 || chdir(workingDirectory.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + workingDirectory);
    }
    TempDir outputs;
    Process process(relativeProgram, {}, env, outputs.path());
    const int back = fchdir(saved);
    close(saved);
    if (back != 0) {
        throw std::runtime_error("cannot return to the working directory");
    }
    return process.wait();
}

// The program placed deeper than PATH_MAX and started by a relative path:
// its location cannot be read, and the lib directory of the working
// directory must not stand in for its own.
TEST_F(CliInstaller, LocationDeeperThanPathMaxIsAnErrorAndNoMainRuns) {
    // The working directory is reachable by name (realpath works there); the
    // program lies deeper, at a relative path short enough for execve.
    std::string work = dir / "w";
    for (int i = 0; i < 5; ++i) {
        work += "/" + std::string(200, 'w');
    }
    fs::create_directories(work + "/lib");
    fs::copy_file(INSTALLER_STUB_JAR, work + "/lib/stub-installer.jar");
    std::string relative;
    while (work.size() + relative.size() < 4400) {
        relative += std::string(200, 'd') + "/";
    }
    ASSERT_LT(relative.size() + 20, 4096u);
    RunResult r;
    {
        const int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(chdir(work.c_str()), 0);
        fs::create_directories(relative + "lib");
        fs::copy_file(INSTALLER_STUB_JAR, relative + "lib/stub-installer.jar");
        fs::copy_file(INSTALLER_CLI_PROGRAM, relative + "zvk-installer-cli");
        fs::permissions(relative + "zvk-installer-cli", fs::perms::owner_all);
        ASSERT_EQ(fchdir(saved), 0);
        close(saved);
        r = runFrom(work, relative + "zvk-installer-cli", env);
        // The tree is deeper than the test support's removal reaches.
        shell("rm -rf '" + dir / "w" + "'");
    }
    EXPECT_EQ(20, r.exitCode) << r.err;
    EXPECT_EQ("Unable to resolve path '/proc/self/exe'. Error: (36) File name too long\n", r.err);
    EXPECT_TRUE(values(r.out, "main").empty()) << r.out;
    EXPECT_FALSE(fs::exists(crashDir()));
}

// A location cut at an invalid byte names a directory above the program's:
// refused like an argument that is not UTF-8.
TEST_F(CliInstaller, LocationThatIsNotUtf8IsRefused) {
    const std::string badDirectory = dir / "d\xFFx";
    fs::create_directories(badDirectory + "/lib");
    fs::copy_file(INSTALLER_STUB_JAR, badDirectory + "/lib/stub-installer.jar");
    fs::create_directories(dir / "lib");
    fs::copy_file(INSTALLER_STUB_JAR, dir / "lib/stub-installer.jar");
    fs::copy_file(INSTALLER_CLI_PROGRAM, badDirectory + "/zvk-installer-cli");
    fs::permissions(badDirectory + "/zvk-installer-cli", fs::perms::owner_all);
    RunResult r = run(badDirectory + "/zvk-installer-cli", {}, env);
    EXPECT_EQ(2, r.exitCode) << r.err;
    const std::string shown = fs::canonical(dir.path()).string() + "/d\\xFFx/zvk-installer-cli";
    EXPECT_EQ("The program's path is not valid UTF-8 text: '" + shown +
                  "'.\nPlease move the program to a directory whose path is valid UTF-8 text.\n",
              r.err);
    EXPECT_TRUE(values(r.out, "main").empty()) << r.out;
}

// A lib entry whose name is not UTF-8 would be cut (down to lib/ itself, where
// loose classes would run); one holding ':' would add a piece relative to
// the working directory. Both are left out, and said; control characters of
// a name are said escaped, never written to the terminal raw.
TEST_F(CliInstaller, LibEntriesThatWouldChangeTheClassPathAreLeftOut) {
    writeFile(appDir + "/lib/\xFF.jar", "not a jar");
    writeFile(appDir + "/lib/x:evil.jar", "not a jar");
    writeFile(appDir + "/lib/\x1b]0;t\a:\x1b[31m.jar", "not a jar");
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    const std::string lib = fs::canonical(appDir).string() + "/lib";
    EXPECT_EQ(std::vector<std::string>{lib + "/stub-installer.jar"}, values(r.out, "classpath"));
    EXPECT_TRUE(
        contains(r.err, "Left out of the class path, its name is not valid UTF-8 text: '" + lib + "/\\xFF.jar'\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Left out of the class path, its path holds the path-list separator ':': '" + lib +
                                    "/x:evil.jar'\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Left out of the class path, its path holds the path-list separator ':': '" + lib +
                                    "/\\x1B]0;t\\x07:\\x1B[31m.jar'\n"))
        << r.err;
    EXPECT_EQ(std::string::npos, (r.out + r.err).find_first_of("\x1b\a")) << r.err;
}

struct InvalidVariableCase {
    const char* name;
    const char* variable;
    std::string value;    // appended to the case's directory when it begins with '/'
    bool withoutJavaHome; // the Java search then comes to PATH
};

void PrintTo(const InvalidVariableCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerInvalidVariable : public CliInstaller, public ::testing::WithParamInterface<InvalidVariableCase> {};

// A value cut at an invalid byte would name another Java, lose options or be
// read as empty and overwritten: refused before anything runs.
TEST_P(CliInstallerInvalidVariable, IsRefusedBeforeJavaRuns) {
    const InvalidVariableCase& c = GetParam();
    const std::string value = c.value[0] == '/' ? dir.path() + c.value : c.value;
    env[c.variable] = value;
    if (c.withoutJavaHome) {
        env.erase("JAVA_HOME");
    }
    RunResult r = runWith();
    EXPECT_EQ(2, r.exitCode) << r.err;
    std::string shown;
    for (char ch : value) {
        shown += ch == '\xFF' ? std::string("\\xFF") : std::string(1, ch);
    }
    EXPECT_EQ(std::string(c.variable) + " environment variable has invalid value: '" + shown +
                  "'.\nPlease unset or correct the " + c.variable + " environment variable.\n",
              r.err);
    EXPECT_TRUE(values(r.out, "main").empty()) << r.out;
    EXPECT_FALSE(fs::exists(crashDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerInvalidVariable,
    ::testing::Values(InvalidVariableCase{"javaHome", "JAVA_HOME", "/jdk11\xFF-does-not-exist", false},
                      InvalidVariableCase{"pathSearchedWithoutJavaHome", "PATH", "/usr/bin\xFF:/bin", true},
                      InvalidVariableCase{"options", "QVX_INSTALLER_OPTS", "-Xmx64m \xFF-Dlost=1", false},
                      InvalidVariableCase{"logs", "QVX_INSTALLER_LOGS", "/logs\xFF", false},
                      InvalidVariableCase{"source", "QVX_INSTALLER_SOURCE", "/src\xFFx", false},
                      InvalidVariableCase{"sourceStartingWithTheBadByte", "QVX_INSTALLER_SOURCE", "\xFFsrc", false}),
    [](const ::testing::TestParamInfo<InvalidVariableCase>& info) { return std::string(info.param.name); });

// With JAVA_HOME naming the Java, PATH is never searched: an entry that is
// not valid UTF-8 there does not end the run.
TEST_F(CliInstaller, PathThatIsNotUtf8DoesNotMatterWhenJavaHomeNamesTheJava) {
    env["PATH"] = "/usr/bin:/opt/\xFF/bin:/bin";
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
    EXPECT_EQ("", r.err);
}

// Options that are not UTF-8 leave the language to the locale.
TEST_F(CliInstaller, InvalidOptionsAreRefusedInTheLanguageOfTheLocale) {
    env["QVX_INSTALLER_OPTS"] = "-Duser.language=en \xFF";
    env["LANG"] = "ru_RU.UTF-8";
    RunResult r = runWith();
    EXPECT_EQ(2, r.exitCode);
    EXPECT_TRUE(contains(r.err, "Переменная окружения QVX_INSTALLER_OPTS содержит некорректное значение")) << r.err;
}

// The runtime's banner about JAVA_TOOL_OPTIONS repeats the value, which may
// hold a version text of its own; the version is the runtime's.
TEST_F(CliInstaller, JavaToolOptionsBannerDoesNotDecideTheVersion) {
    const std::string home = dir / "jdk17";
    makeJavaHome(home, ""); // no release file: the version comes from bin/java
    fs::create_directories(home + "/bin");
    fs::create_symlink(std::string(INSTALLER_TEST_JDK_HOME) + "/bin/java", home + "/bin/java");
    env["JAVA_HOME"] = home;
    env["JAVA_TOOL_OPTIONS"] = "-Dapp.title='Setup version \"1.6\"'";
    RunResult r = runWith();
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(contains(r.err, VERSION_WARNING)) << r.err;
    EXPECT_EQ(1, count(values(r.out, "jvm"), ADD_OPENS));
    EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
}

// A FIFO as the release file is refused at once: the run ends with the
// file's error instead of waiting for a writer forever.
TEST_F(CliInstaller, ReleaseFileThatIsAFifoDoesNotHang) {
    const std::string home = dir / "fifo-java";
    makeJavaHome(home, "");
    ASSERT_EQ(0, mkfifo((home + "/release").c_str(), 0644));
    env["JAVA_HOME"] = home;
    RunResult r = run(program, {}, env, 30);
    EXPECT_EQ(20, r.exitCode) << r.err;
    EXPECT_EQ("Cannot read file '" + fs::canonical(home).string() + "/release'. Error: Not a regular file\n", r.err);
    EXPECT_TRUE(values(r.out, "main").empty());
}

// Under umask 000 the directories the installer creates for its logs are
// still not writable by others: nobody else can swap the crash directory.
TEST_F(CliInstaller, CreatedLogDirectoriesAreNotWritableByOthersUnderUmaskZero) {
    env["QVX_INSTALLER_LOGS"] = dir / "new/deeper/logs";
    const mode_t saved = umask(0);
    RunResult r = runWith();
    umask(saved);
    ASSERT_EQ(0, r.exitCode) << r.err;
    for (const char* created : {"new", "new/deeper", "new/deeper/logs", "new/deeper/logs/zvk-installer-crash"}) {
        struct stat info {};
        ASSERT_EQ(0, lstat((dir / created).c_str(), &info)) << created;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << created;
        EXPECT_EQ(0u, info.st_mode & S_IWOTH) << created << " mode " << std::oct << (info.st_mode & 07777);
    }
    struct stat crash {};
    ASSERT_EQ(0, lstat((dir / "new/deeper/logs/zvk-installer-crash").c_str(), &crash));
    EXPECT_EQ(0700u, crash.st_mode & 07777);
}

// The reproduction: a logs path naming a missing directory directly under
// "/" (QVX_INSTALLER_LOGS=/logs2) ended with 20 before the Java installer ran,
// though a missing directory anywhere else is made. It is made like any
// other, with the private crash directory in it.
TEST_F(CliInstaller, MissingLogsDirectoryDirectlyUnderTheRootIsMade) {
    const testsupport::TopLevelName logs("installer-test-logs");
    env["QVX_INSTALLER_LOGS"] = logs.path();
    const mode_t saved = umask(022);
    RunResult r = runWith();
    umask(saved);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"InstallerCliApp"}, values(r.out, "main"));
    struct stat info {};
    ASSERT_EQ(0, lstat(logs.path().c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0755u, info.st_mode & 07777);
    ASSERT_EQ(0, lstat((logs / "zvk-installer-crash").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777);
}

struct JavaVersionCase {
    const char* name;
    const char* release;     // JAVA_VERSION of the release file; "" for none
    const char* javaVersion; // what bin/java -version prints; "" for no bin/java
    int exitCode;
    bool java9Options;
    bool warning;
};

void PrintTo(const JavaVersionCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerJavaVersion : public CliInstaller, public ::testing::WithParamInterface<JavaVersionCase> {};

TEST_P(CliInstallerJavaVersion, FollowsTheVersionRules) {
    const JavaVersionCase& c = GetParam();
    std::string home = dir / "java";
    makeJavaHome(home, c.release);
    if (*c.javaVersion != '\0') {
        fs::create_directories(home + "/bin");
        writeFile(home + "/bin/java", std::string("#!/bin/sh\necho '") + c.javaVersion + "' >&2\n", 0755);
    }
    env["JAVA_HOME"] = home;
    RunResult r = runWith();
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
    std::vector<std::string> jvm = values(r.out, "jvm");
    if (c.exitCode == 0) {
        EXPECT_EQ(c.java9Options ? 1 : 0, count(jvm, ADD_OPENS));
        EXPECT_EQ(c.java9Options ? 1 : 0, count(jvm, JAXB));
        EXPECT_EQ(c.warning, contains(r.err, VERSION_WARNING)) << r.err;
        // The warning is the one message of a successful run.
        if (!c.warning) {
            EXPECT_EQ("", r.err);
        }
    } else {
        EXPECT_TRUE(contains(r.err, "Java version less than 1.8 is not supported.")) << r.err;
        EXPECT_TRUE(values(r.out, "main").empty());
        EXPECT_FALSE(fs::exists(crashDir()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerJavaVersion,
    ::testing::Values(JavaVersionCase{"java8", "1.8.0_292", "", 0, false, false},
                      JavaVersionCase{"java9ea", "9-ea", "", 0, true, false},
                      JavaVersionCase{"java11", "11.0.2", "", 0, true, false},
                      JavaVersionCase{"java17", "17.0.9", "", 0, true, true},
                      JavaVersionCase{"java7", "1.7.0", "", 2, false, false},
                      JavaVersionCase{"java6", "1.6", "", 2, false, false},
                      JavaVersionCase{"undeterminedPasses", "", "", 0, false, false},
                      JavaVersionCase{"fromExecutableOld", "", "java version \"1.6.0_45\"", 2, false, false},
                      JavaVersionCase{"fromExecutable8", "", "openjdk version \"1.8.0_392\"", 0, false, false},
                      JavaVersionCase{"fromExecutableNoQuotes", "", "no version here", 0, false, false}),
    [](const ::testing::TestParamInfo<JavaVersionCase>& info) { return std::string(info.param.name); });

TEST_F(CliInstaller, RealJdkFromPathRunsWithTheWarning) {
    env.erase("JAVA_HOME");
    env["PATH"] = std::string(INSTALLER_TEST_JDK_HOME) + "/bin:/usr/bin:/bin";
    RunResult r = runWith({"x"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_TRUE(contains(r.err, VERSION_WARNING)) << r.err;
    EXPECT_EQ(std::vector<std::string>{"x"}, values(r.out, "arg[0]"));
}

TEST_F(CliInstaller, JavaHomeThatIsNotADirectoryIsRefused) {
    env["JAVA_HOME"] = dir / "missing-java";
    env["PATH"] = std::string(INSTALLER_TEST_JDK_HOME) + "/bin:/usr/bin:/bin";
    RunResult r = runWith();
    EXPECT_EQ(4, r.exitCode);
    EXPECT_TRUE(contains(r.err, "Directory '" + dir / "missing-java" + "' does not exist.")) << r.err;
}

TEST_F(CliInstaller, NoJavaAnywhereIsRefused) {
    env["JAVA_HOME"] = "";
    env["PATH"] = dir / "empty-path";
    RunResult r = runWith();
    EXPECT_EQ(4, r.exitCode);
    EXPECT_TRUE(contains(r.err, "JAVA_HOME environment variable is not set and Java is not found in PATH.")) << r.err;
}

TEST_F(CliInstaller, MissingLibDirectoryIsAConfigurationError) {
    fs::remove_all(appDir + "/lib");
    RunResult r = runWith();
    EXPECT_EQ(2, r.exitCode);
    EXPECT_TRUE(contains(r.err, "Missing \"lib\" directory.")) << r.err;
}

// An empty class path is the working directory to the JVM: a lib directory
// without a usable jar is refused as a missing one is, before Java starts.
TEST_F(CliInstaller, LibDirectoryWithoutJarsIsRefusedAsMissing) {
    fs::remove(appDir + "/lib/" + fs::path(INSTALLER_STUB_JAR).filename().string());
    writeFile(appDir + "/lib/readme.txt", "not a jar");
    RunResult r = runWith();
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("Missing \"lib\" directory.\n", r.err);
}

// Gives the tree to the other user, links included (not followed).
void giveToOtherUser(const std::string& path) {
    ASSERT_EQ(0, lchown(path.c_str(), OTHER_USER, OTHER_USER)) << path;
    if (!fs::is_directory(fs::symlink_status(path))) {
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        ASSERT_EQ(0, lchown(entry.path().c_str(), OTHER_USER, OTHER_USER)) << entry.path();
    }
}

// Started from another user's directory that holds a class of the main
// class's name, with a lib directory whose only jar would cut the class path:
// nothing of the other user's runs, the run ends as without lib.
TEST_F(CliInstaller, NoUsableJarNeverRunsTheWorkingDirectorysClasses) {
    const std::string jar = appDir + "/lib/" + fs::path(INSTALLER_STUB_JAR).filename().string();
    fs::rename(jar, appDir + "/lib/x:stub-installer.jar");
    const std::string shared = dir / "shared";
    fs::create_directories(shared);
    RunResult unpacked = testsupport::run({INSTALLER_JAR_TOOL, "xf", INSTALLER_INTRUDER_JAR}, {}, shared);
    ASSERT_EQ(0, unpacked.exitCode) << unpacked.err;
    ASSERT_TRUE(fs::exists(shared + "/" + CLI_MAIN_CLASS + ".class"));
    giveToOtherUser(shared);
    RunResult r = run(program, {}, env, 90, shared);
    EXPECT_EQ(2, r.exitCode) << r.err;
    const std::string lib = fs::canonical(appDir).string() + "/lib";
    EXPECT_EQ("Left out of the class path, its path holds the path-list separator ':': '" + lib +
                  "/x:stub-installer.jar'\nMissing \"lib\" directory.\n",
              r.err);
    EXPECT_EQ("", r.out);
    EXPECT_FALSE(fs::exists(shared + "/intruder-ran"));
}

TEST_F(CliInstaller, JavaExceptionInMainGivesFifteen) {
    env["STUB_INSTALLER_ACTION"] = "throw";
    RunResult r = runWith();
    EXPECT_EQ(15, r.exitCode);
    EXPECT_TRUE(contains(r.err, "stub installer failure")) << r.err;
    EXPECT_EQ(std::vector<std::string>{""}, values(r.out, "done"));
}

TEST_F(CliInstaller, SystemExitCodeBecomesTheProcessExitCode) {
    for (const char* code : {"3", "0", "42"}) {
        env["STUB_INSTALLER_ACTION"] = std::string("exit:") + code;
        RunResult r = runWith();
        EXPECT_EQ(std::stoi(code), r.exitCode) << r.err;
        EXPECT_EQ(std::vector<std::string>{""}, values(r.out, "done"));
    }
}

struct LanguageCase {
    const char* name;
    const char* options;
    const char* lang;
    bool russian;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliInstallerLanguage : public CliInstaller, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(CliInstallerLanguage, ComesFromTheUserLanguageOptionElseTheLocale) {
    const LanguageCase& c = GetParam();
    fs::remove_all(appDir + "/lib");
    env["QVX_INSTALLER_OPTS"] = c.options;
    if (*c.lang != '\0') {
        env["LANG"] = c.lang;
    }
    RunResult r = runWith();
    EXPECT_EQ(2, r.exitCode);
    if (c.russian) {
        EXPECT_EQ("Отсутствует директория \"lib\".\n", r.err);
    } else {
        EXPECT_EQ("Missing \"lib\" directory.\n", r.err);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInstallerLanguage,
    ::testing::Values(LanguageCase{"optionRu", "-Xmx64m -Duser.language=ru", "", true},
                      LanguageCase{"optionRuOverridesLocale", "-Duser.language=en", "ru_RU.UTF-8", false},
                      LanguageCase{"upperCaseIsNotRu", "-Duser.language=RU", "", false},
                      LanguageCase{"localeRu", "", "ru_RU.UTF-8", true}, LanguageCase{"localeC", "", "C", false}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

} // namespace
