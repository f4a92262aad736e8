// End-to-end tests of the directory a start runs its service in. Without a
// work directory it is the directory the launcher was started in: relative
// class-path and module-path masks are looked up there, and so is the JVM's
// default class path (the current directory) when only a module path is
// given. A root launcher holds it to the work-directory rule: a directory of
// another user, or one all users can write, is refused before the PID file
// is written and before the JVM is created. A work directory that cannot be
// created is named by its absolute path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"

using namespace std::chrono_literals;

namespace {

using e2e::kJdk;
using e2e::kLauncher;
using e2e::kOtherUid;
using e2e::kServiceJar;
using e2e::LauncherFiles;
using e2e::shell;

const std::string kPlantedJar = E2E_PLANTED_JAR;
// What the planted class leaves in the directory it was loaded in.
const std::string kPlantedMark = "planted-code-ran";

class StartDirectory : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "these tests run the launcher as root beside another user's files";
        // Root's sticky directory all users can write (like /tmp), and a
        // directory of the other user (like a home directory sudo is run
        // from): both hold that user's class under the service's name, in
        // lib/x.jar and as e2e/Service.class in the directory itself.
        shared_ = path("shared");
        ASSERT_EQ(0, mkdir(shared_.c_str(), 0755));
        ASSERT_EQ(0, chmod(shared_.c_str(), 01777));
        others_ = path("others");
        ASSERT_EQ(0, mkdir(others_.c_str(), 0755));
        ASSERT_EQ(0, chown(others_.c_str(), kOtherUid, kOtherUid));
        const std::string owner = std::to_string(kOtherUid) + ":" + std::to_string(kOtherUid);
        for (const std::string& planted : {shared_, others_}) {
            ASSERT_EQ(0, shell("cd '" + planted + "' && mkdir lib && cp '" + kPlantedJar + "' lib/x.jar && '" + kJdk +
                               "/bin/jar' xf lib/x.jar e2e/Service.class && chmod -R a+rX lib e2e && chown -R " +
                               owner + " lib e2e"));
        }
        // Root's own directory with the genuine service in lib/x.jar.
        own_ = path("own");
        ASSERT_EQ(0, shell("mkdir -p '" + own_ + "/lib' && cp '" + kServiceJar + "' '" + own_ + "/lib/x.jar'"));
        // A module path of root's: without --add-modules the JVM resolves no
        // module from it, so the class is looked for on the class path.
        modules_ = path("modules");
        ASSERT_EQ(0, shell("mkdir -p '" + modules_ + "' && cp '" + kServiceJar + "' '" + modules_ + "/'"));
    }

    // A start of the service class whose start method traces and returns.
    std::vector<std::string> serviceArgs(const std::vector<std::string>& extra,
                                         const std::string& program = kLauncher) const {
        std::vector<std::string> args{program,         "start",        "--javahome",  kJdk,
                                      "--jifaceclass", "e2e.Service",  "--jifacearg", "trace=" + path("trace.txt"),
                                      "--jifacearg",   "start=return", "--jifacearg", "property=user.dir"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The refusal of a start directory, with the advice that works there.
    static std::string startDirectoryRefused(const std::string& directory, const std::string& reason) {
        return "Cannot run the service in the start directory '" + directory + "'. Error: " + reason +
               ". A work directory of root's whose every directory above is root's too can be given instead by its "
               "absolute path (--workdir or work-dir).\n";
    }

    // A directory of root's at name holding the genuine service in lib/x.jar.
    std::string rootsServiceDirectory(const std::string& name) const {
        const std::string directory = path(name);
        EXPECT_EQ(0, shell("mkdir -p '" + directory + "/lib' && chmod 0755 '" + directory + "' && cp '" + kServiceJar +
                           "' '" + directory + "/lib/x.jar'"));
        return directory;
    }

    // Whether the other user's class was loaded anywhere it was planted.
    bool plantedCodeRan() const {
        for (const std::string& directory : {shared_, others_, own_}) {
            if (e2e::fileExists(directory + "/" + kPlantedMark))
                return true;
        }
        return false;
    }

    std::string shared_;
    std::string others_;
    std::string own_;
    std::string modules_;
};

// The reproduction: root started from a sticky shared directory or from
// another user's directory ran that user's class, through the relative
// class path of the README or through the JVM's default class path (the
// current directory) when only a module path was given. Each start ends
// with 20, naming the directory, the reason and the way out, before the PID
// file and the JVM; the other user's code never runs. A directory the other
// user named with terminal control sequences (a window title set with ESC
// and BEL, a colour) is named with them escaped: nothing of the name reaches
// root's terminal raw.
TEST_F(StartDirectory, DirectoryOfAnotherUserOrWritableByAllIsRefusedAsRoot) {
    const std::string ofAnother = "Directory of another user";
    const std::string byAll = "Directory writable by all users";
    const std::string controlled = others_ + "/\x1b]0;owned\x07 \x1b[31mred";
    ASSERT_EQ(0, shell(e2e::asOtherUser() + "mkdir '" + controlled + "'"));
    const std::string controlledShown = others_ + "/\\x1B]0;owned\\x07 \\x1B[31mred";
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        std::string reason;
        std::string shown;
    } cases[] = {
        {"sticky shared directory, relative class path", shared_, {"--jclasspath", "lib/*.jar"}, byAll, shared_},
        {"another user's directory, relative class path", others_, {"--jclasspath", "lib/*.jar"}, ofAnother, others_},
        {"sticky shared directory, module path alone", shared_, {"--jmodulepath", modules_}, byAll, shared_},
        {"another user's directory, module path alone", others_, {"--jmodulepath", modules_}, ofAnother, others_},
        {"another user's directory, detached", others_, {"--jclasspath", "lib/*.jar", "--daemon"}, ofAnother, others_},
        {"another user's directory named with ESC and BEL",
         controlled,
         {"--jclasspath", "lib/*.jar"},
         ofAnother,
         controlledShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--pidfile", path("l.pid")});
        auto r = e2e::run(serviceArgs(options), {}, c.startDir, 60s);
        EXPECT_EQ(20, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(startDirectoryRefused(c.shown, c.reason))) << r.out << r.err;
        EXPECT_EQ(std::string::npos, (r.out + r.err).find_first_of("\x1b\x07")) << r.out << r.err;
        EXPECT_FALSE(plantedCodeRan());
        EXPECT_FALSE(e2e::fileExists(path("trace.txt"))) << e2e::readFile(path("trace.txt"));
        EXPECT_FALSE(e2e::fileExists(path("l.pid")));
    }
}

// The reproduction: a start refused for its start directory opened its log
// first, so a relative --clog or log-file made the log (with the JVM
// options) in the refused directory. A refused start opens no log there,
// nor below it; a log named elsewhere still records the start.
TEST_F(StartDirectory, RefusedStartMakesNoLogInTheRefusedDirectory) {
    ASSERT_EQ(0,
              shell("mkdir -p '" + others_ + "/sub' && chown " + std::to_string(kOtherUid) + " '" + others_ + "/sub'"));
    const std::string ymlLog = programWithYml("launcher-parameters:\n  log-file: yml.log\n");
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        std::string program;
        std::string log;
        bool opened;
    } cases[] = {
        {"relative --clog, another user's directory",
         others_,
         {"--clog", "launcher.log"},
         kLauncher,
         others_ + "/launcher.log",
         false},
        {"relative --clog below it",
         others_,
         {"--clog", "sub/launcher.log"},
         kLauncher,
         others_ + "/sub/launcher.log",
         false},
        {"relative --clog, sticky shared directory",
         shared_,
         {"--clog", "launcher.log"},
         kLauncher,
         shared_ + "/launcher.log",
         false},
        {"relative log-file of launcher.yml", others_, {}, ymlLog, others_ + "/yml.log", false},
        {"--clog elsewhere", others_, {"--clog", path("elsewhere.log")}, kLauncher, path("elsewhere.log"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--jclasspath", "lib/*.jar", "--pidfile", path("l.pid")});
        auto r = e2e::run(serviceArgs(options, c.program), {}, c.startDir, 60s);
        EXPECT_EQ(20, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("Cannot run the service in the start directory")) << r.out << r.err;
        EXPECT_EQ(c.opened, e2e::fileExists(c.log));
        if (c.opened) {
            EXPECT_NE(std::string::npos, e2e::readFile(c.log).find("message=Launcher started."))
                << e2e::readFile(c.log);
        }
        EXPECT_FALSE(plantedCodeRan());
    }
}

// Where the start directory is root's on a path of root's (a directory its
// group may write included), where root's work directory is given (the
// start directory is then not looked at) or made in a sticky shared
// directory, and for a service account, the service runs as before, also
// where the account cannot search the directory it is started in; the other
// user's class is never loaded.
TEST_F(StartDirectory, RootsOwnDirectoryOrWorkDirectoryAndServiceAccountsRun) {
    e2e::writeFile(path("trace.txt"), "");
    ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
    // Root's directory in a directory of root's its group (the other
    // user's) may write: the administrator's choice.
    ASSERT_EQ(0, mkdir(path("group").c_str(), 0775));
    ASSERT_EQ(0, chmod(path("group").c_str(), 0775));
    ASSERT_EQ(0, chown(path("group").c_str(), 0, kOtherUid));
    const std::string team = rootsServiceDirectory("group/team");
    // Directories a service account cannot search: root's home, say, and
    // its own with every permission taken away.
    const std::string closed = path("closed");
    ASSERT_EQ(0, mkdir(closed.c_str(), 0700));
    const std::string ownClosed = path("own-closed");
    ASSERT_EQ(0, mkdir(ownClosed.c_str(), 0755));
    ASSERT_EQ(0, chown(ownClosed.c_str(), kOtherUid, kOtherUid));
    ASSERT_EQ(0, chmod(ownClosed.c_str(), 0));
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        bool asServiceAccount;
        // The JVM's current directory; empty where the account cannot
        // search it (the JVM itself then leaves it behind, for the directory
        // of its performance data): only that the service ran is checked.
        std::string ranIn;
    } cases[] = {
        {"root's own start directory", own_, {"--jclasspath", "lib/*.jar"}, false, own_},
        {"root's work directory, started from a shared directory",
         shared_,
         {"--jclasspath", "lib/*.jar", "--workdir", own_},
         false,
         own_},
        {"the root directory, as under systemd", "/", {"--jclasspath", kServiceJar}, false, "/"},
        {"root's directory below a directory of root's its group may write",
         team,
         {"--jclasspath", "lib/*.jar"},
         false,
         team},
        {"root's work directory made in a sticky shared directory",
         own_,
         {"--jclasspath", kServiceJar, "--workdir", shared_ + "/made/work"},
         false,
         shared_ + "/made/work"},
        {"a service account started from a shared directory", shared_, {"--jclasspath", kServiceJar}, true, shared_},
        {"a service account started from root's 0700 directory", closed, {"--jclasspath", kServiceJar}, true, ""},
        {"a service account started from its own directory of mode 000",
         ownClosed,
         {"--jclasspath", kServiceJar},
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = serviceArgs(c.options);
        if (c.asServiceAccount)
            args = otherUsersCommand(args);
        auto r = e2e::run(args, {}, c.startDir, 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        const std::string trace = e2e::readFile(path("trace.txt"));
        EXPECT_NE(std::string::npos, trace.find("start-end\n")) << trace;
        if (!c.ranIn.empty()) {
            EXPECT_NE(std::string::npos, trace.find("property user.dir=" + c.ranIn + "\n")) << trace;
        }
        EXPECT_FALSE(plantedCodeRan());
        e2e::writeFile(path("trace.txt"), "");
    }
}

// Root's directory is only as safe as the names that lead to it: the JVM is
// handed the real path of every jar and the current directory by name, so
// whoever may rename an entry above root's directory can put their own in its
// place once it is checked. As root, a start or work directory below another
// user's directory, or below one all users can write that is not sticky,
// ends with 20, naming that directory, before the PID file and the JVM; a
// missing work directory is not made there, also not the one the advice of
// the old refusal led to (--workdir run in the refused directory).
TEST_F(StartDirectory, DirectoryBelowAnotherUsersOrOpenDirectoryIsRefusedAsRoot) {
    const std::string inOthers = rootsServiceDirectory("others/svc");
    ASSERT_EQ(0, mkdir(path("open").c_str(), 0777));
    ASSERT_EQ(0, chmod(path("open").c_str(), 0777));
    const std::string inOpen = rootsServiceDirectory("open/svc");
    // The other user's directory in the sticky shared one, made first.
    ASSERT_EQ(0, shell(e2e::asOtherUser() + "mkdir '" + shared_ + "/svc'"));
    const std::string othersAbove = "Directory '" + others_ + "' on the path to it belongs to another user";
    const std::string sharedAbove = "Directory '" + shared_ + "/svc' on the path to it belongs to another user";
    const std::string openAbove = "Directory '" + path("open") +
                                  "' on the path to it is writable by all users and not "
                                  "sticky";
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        std::string message;
        std::string notMade; // a directory that must not be created
    } cases[] = {
        {"start directory below another user's directory, relative class path",
         inOthers,
         {"--jclasspath", "lib/*.jar"},
         startDirectoryRefused(inOthers, othersAbove),
         ""},
        {"start directory below another user's directory, module path alone",
         inOthers,
         {"--jmodulepath", modules_},
         startDirectoryRefused(inOthers, othersAbove),
         ""},
        {"start directory below a directory all users can write",
         inOpen,
         {"--jclasspath", "lib/*.jar"},
         startDirectoryRefused(inOpen, openAbove),
         ""},
        {"work directory below another user's directory",
         own_,
         {"--jclasspath", "lib/*.jar", "--workdir", inOthers},
         "Cannot change current directory to '" + inOthers + "'. Error: " + othersAbove + "\n",
         ""},
        {"work directory to be made in another user's directory in a shared one",
         own_,
         {"--jclasspath", "lib/*.jar", "--workdir", shared_ + "/svc/work"},
         "Cannot change current directory to '" + shared_ + "/svc/work'. Error: " + sharedAbove + "\n",
         shared_ + "/svc/work"},
        {"relative work directory to be made in another user's start directory",
         others_,
         {"--jclasspath", kServiceJar, "--workdir", "run"},
         "Cannot change current directory to 'run'. Error: " + othersAbove + "\n",
         others_ + "/run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--pidfile", path("l.pid")});
        auto r = e2e::run(serviceArgs(options), {}, c.startDir, 60s);
        EXPECT_EQ(20, r.exitCode) << r.out << r.err;
        EXPECT_EQ(c.message, r.out) << r.err;
        if (!c.notMade.empty()) {
            EXPECT_FALSE(e2e::fileExists(c.notMade));
        }
        EXPECT_FALSE(plantedCodeRan());
        EXPECT_FALSE(e2e::fileExists(path("trace.txt"))) << e2e::readFile(path("trace.txt"));
        EXPECT_FALSE(e2e::fileExists(path("l.pid")));
    }
}

// A relative Java home, JVM library or instance root is taken from the start
// directory, also when the service gets a work directory: root started in
// another user's directory with --workdir loaded that user's
// jre/lib/server/libjvm.so (its constructor ran as root), and with
// --instance blue ran the jar that user put in blue/lib, where launcher.yml's
// class path ${instance.root}/lib/*.jar led. As root, such a start directory
// is held to the start directory's rule, whichever source named the relative
// path (the command line, launcher.yml, the service ini file, JAVA_HOME
// through the finder): 20, naming the path, the directory and the reason,
// before the library is opened, anything below the instance root is read,
// the PID file is written or a relative log is made there. The refusal says
// what helps: the path given by its absolute path (without a work directory,
// with one given too), or a start in a directory of root's; a start without
// a work directory was told to give one, which only led to this refusal.
// Root's own start directory on a path of root's, an absolute instance root,
// and a service account anywhere, run as before.
TEST_F(StartDirectory, RelativeJavaHomeOrJvmLibraryHoldsTheStartDirectoryToItsRule) {
    const std::string owner = std::to_string(kOtherUid) + ":" + std::to_string(kOtherUid);
    // The other user's Java home in its directory: a release file that
    // passes the JAVA_HOME check and a libjvm.so that leaves a mark.
    const std::string plantedLib = others_ + "/jre/lib/server/libjvm.so";
    const std::string mark = others_ + "/jre/lib/server/" + kPlantedMark;
    ASSERT_EQ(0, shell("mkdir -p '" + others_ + "/jre/lib/server' && cp '" + std::string(E2E_PLANTED_LIBJVM) + "' '" +
                       plantedLib + "' && printf 'OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"17.0.9\"\n' > '" + others_ +
                       "/jre/release' && chmod -R a+rX '" + others_ + "/jre' && chown -R " + owner + " '" + others_ +
                       "/jre'"));
    // Root's link to the real JDK: in root's own directory, in root's
    // directory below the other user's, and in the sticky shared one.
    const std::string inOthers = rootsServiceDirectory("others/svc");
    for (const std::string& directory : {own_, inOthers, shared_})
        ASSERT_EQ(0, symlink(kJdk.c_str(), (directory + "/jre").c_str()));
    const std::string work = path("work");
    ASSERT_EQ(0, mkdir(work.c_str(), 0755));
    const std::string ymlJavaHome = programWithYml("launcher-parameters:\n  java-home: jre\n");
    // The other user's jar in blue/lib of its directory; root's genuine
    // service in blue/lib of root's directories; an instance root of root's
    // in the sticky shared directory, for the service account.
    const std::string ymlInstance =
        programWithYml("launcher-parameters:\n  class-path: ${instance.root}/lib/*.jar\n", "bin-instance");
    ASSERT_EQ(0, shell("mkdir '" + others_ + "/blue' && cp -a '" + others_ + "/lib' '" + others_ +
                       "/blue/' && chown -R " + owner + " '" + others_ + "/blue'"));
    for (const std::string& directory : {own_, inOthers})
        ASSERT_EQ(0,
                  shell("mkdir '" + directory + "/blue' && cp -a '" + directory + "/lib' '" + directory + "/blue/'"));
    ASSERT_EQ(0, mkdir((shared_ + "/blue").c_str(), 0755));
    // The service ini file, in a scratch directory bound over /etc/default
    // in a mount namespace of the launcher's own.
    const std::string etcDefault = path("etc-default");
    ASSERT_EQ(0, shell("mkdir -p '" + etcDefault + "/Tessaly/ZVK'"));
    e2e::writeFile(etcDefault + "/Tessaly/ZVK/relative-home", "JAVA_HOME=jre\n");
    const std::vector<std::string> withIni{
        "/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount --bind \"$0\" /etc/default && exec \"$@\"", etcDefault};
    const std::string noJava = path("no-java");
    ASSERT_EQ(0, mkdir(noJava.c_str(), 0755));
    const testsupport::Environment viaJavaHomeEnv{{"INVENTORY_JAVA_ROOTS", noJava}, {"JAVA_HOME", "jre"}};

    const std::string ofAnother = "Directory of another user";
    const std::string othersAbove = "Directory '" + others_ + "' on the path to it belongs to another user";
    const auto javaHomeRefused = [](const std::string& home, const std::string& directory, const std::string& reason) {
        return "The Java home '" + home + "' is a relative path, taken from the start directory '" + directory +
               "', which root cannot use. Error: " + reason +
               ". Give the Java home by its absolute path, or start the launcher in a directory of root's whose "
               "every directory above is root's too.\n";
    };
    const std::string jvmLibraryRefused =
        "The JVM library 'jre/lib/server/libjvm.so' is a relative path, taken from the start directory '" + others_ +
        "', which root cannot use. Error: " + ofAnother +
        ". Give the JVM library by its absolute path, or start the launcher in a directory of root's whose every "
        "directory above is root's too.\n";
    const auto instanceRootRefused = [](const std::string& directory, const std::string& reason) {
        return "The instance root 'blue' is a relative path, taken from the start directory '" + directory +
               "', which root cannot use. Error: " + reason +
               ". Give the instance root by its absolute path, or start the launcher in a directory of root's whose "
               "every directory above is root's too.\n";
    };
    // Without a work directory an absolute path alone would not help: the
    // refusal says that a work directory is needed with it.
    const auto withoutWorkDirectory = [](std::string refusal) {
        return refusal.insert(refusal.size() - 1,
                              " The service has no work directory and would run in that directory too, so an "
                              "absolute path also needs a work directory of root's whose every directory above is "
                              "root's too, given by its absolute path (--workdir or work-dir).");
    };
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> prefix; // what the launcher is run under
        std::string program;
        std::vector<std::string> options;
        testsupport::Environment env;
        std::string refusal; // empty: the service runs
        bool asServiceAccount;
        bool withWorkDirectory = true;
        bool classPathOfLauncherYml = false; // no --jclasspath
    } cases[] = {
        {"--javahome, another user's directory",
         others_,
         {},
         kLauncher,
         {"--javahome", "jre"},
         {},
         javaHomeRefused("jre", others_, ofAnother),
         false},
        {"--jvmdll, another user's directory",
         others_,
         {},
         kLauncher,
         {"--jvmdll", "jre/lib/server/libjvm.so"},
         {},
         jvmLibraryRefused,
         false},
        {"java-home of launcher.yml, another user's directory",
         others_,
         {},
         ymlJavaHome,
         {},
         {},
         javaHomeRefused("jre", others_, ofAnother),
         false},
        {"JAVA_HOME of the service ini file, another user's directory",
         others_,
         withIni,
         kLauncher,
         {"--servicename", "relative-home"},
         {},
         javaHomeRefused("jre", others_, ofAnother),
         false},
        {"JAVA_HOME of the environment through the finder, another user's directory",
         others_,
         {},
         kLauncher,
         {},
         viaJavaHomeEnv,
         javaHomeRefused("jre", others_, ofAnother),
         false},
        {"--javahome, root's directory below another user's directory",
         inOthers,
         {},
         kLauncher,
         {"--javahome", "jre"},
         {},
         javaHomeRefused("jre", inOthers, othersAbove),
         false},
        {"--javahome, root's own directory", own_, {}, kLauncher, {"--javahome", "jre"}, {}, "", false},
        {"--jvmdll, root's own directory",
         own_,
         {},
         kLauncher,
         {"--jvmdll", "jre/lib/server/libjvm.so"},
         {},
         "",
         false},
        {"--javahome, a service account in the sticky shared directory",
         shared_,
         {},
         kLauncher,
         {"--javahome", "jre"},
         {},
         "",
         true},
        {"--instance, another user's directory",
         others_,
         {},
         ymlInstance,
         {"--instance", "blue"},
         {},
         instanceRootRefused(others_, ofAnother),
         false,
         true,
         true},
        {"--instance, another user's directory, no work directory",
         others_,
         {},
         ymlInstance,
         {"--instance", "blue"},
         {},
         withoutWorkDirectory(instanceRootRefused(others_, ofAnother)),
         false,
         false,
         true},
        {"--instance, root's directory below another user's directory",
         inOthers,
         {},
         ymlInstance,
         {"--instance", "blue"},
         {},
         instanceRootRefused(inOthers, othersAbove),
         false,
         true,
         true},
        {"--javahome, another user's directory, no work directory",
         others_,
         {},
         kLauncher,
         {"--javahome", "jre"},
         {},
         withoutWorkDirectory(javaHomeRefused("jre", others_, ofAnother)),
         false,
         false},
        {"--jvmdll, another user's directory, no work directory",
         others_,
         {},
         kLauncher,
         {"--jvmdll", "jre/lib/server/libjvm.so"},
         {},
         withoutWorkDirectory(jvmLibraryRefused),
         false,
         false},
        {"JAVA_HOME of the environment through the finder, another user's directory, no work directory",
         others_,
         {},
         kLauncher,
         {},
         viaJavaHomeEnv,
         withoutWorkDirectory(javaHomeRefused("jre", others_, ofAnother)),
         false,
         false},
        {"--instance, root's own directory", own_, {}, ymlInstance, {"--instance", "blue"}, {}, "", false, true, true},
        {"--instance, root's own directory, no work directory",
         own_,
         {},
         ymlInstance,
         {"--instance", "blue"},
         {},
         "",
         false,
         false,
         true},
        {"absolute --instance of root's, another user's directory",
         others_,
         {},
         ymlInstance,
         {"--instance", own_ + "/blue"},
         {},
         "",
         false,
         true,
         true},
        {"--instance, a service account in the sticky shared directory",
         shared_,
         {},
         kLauncher,
         {"--javahome", kJdk, "--instance", "blue"},
         {},
         "",
         true},
    };
    e2e::writeFile(path("trace.txt"), "");
    ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> command{c.program,     "start",       "--jifaceclass",
                                         "e2e.Service", "--jifacearg", "trace=" + path("trace.txt"),
                                         "--jifacearg", "start=return"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        if (!c.classPathOfLauncherYml)
            command.insert(command.end(), {"--jclasspath", kServiceJar});
        if (c.withWorkDirectory)
            command.insert(command.end(), {"--workdir", work});
        if (c.asServiceAccount) {
            command = otherUsersCommand(command);
        } else {
            // A relative log would be made in the start directory.
            command.insert(command.end(), {"--pidfile", path("l.pid"), "--clog", "launcher.log"});
        }
        command.insert(command.begin(), c.prefix.begin(), c.prefix.end());
        auto r = e2e::run(command, c.env, c.startDir, 60s);
        const std::string trace = e2e::readFile(path("trace.txt"));
        if (c.refusal.empty()) {
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
            EXPECT_NE(std::string::npos, trace.find("start-end\n")) << trace;
        } else {
            EXPECT_EQ(20, r.exitCode) << r.out << r.err;
            EXPECT_EQ(c.refusal, r.out) << r.err;
            EXPECT_EQ("", trace);
            EXPECT_FALSE(e2e::fileExists(path("l.pid")));
            EXPECT_FALSE(e2e::fileExists(c.startDir + "/launcher.log"));
        }
        EXPECT_FALSE(e2e::fileExists(mark)) << "the other user's libjvm.so was loaded";
        EXPECT_FALSE(plantedCodeRan());
        EXPECT_FALSE(e2e::fileExists(work + "/" + kPlantedMark)) << "the other user's jar ran";
        unlink(mark.c_str());
        unlink((work + "/" + kPlantedMark).c_str());
        unlink(path("l.pid").c_str());
        unlink((c.startDir + "/launcher.log").c_str());
        e2e::writeFile(path("trace.txt"), "");
    }
}

// A work directory the launcher cannot create is named by its absolute
// path, and the message says that the creation failed.
TEST_F(StartDirectory, WorkDirectoryThatCannotBeCreatedIsNamedByItsAbsolutePath) {
    ASSERT_EQ(0, mkdir(path("dir").c_str(), 0755));
    auto r = e2e::run(otherUsersCommand(serviceArgs({"--jclasspath", kServiceJar, "--workdir", "dir/x"})), {}, path(""),
                      60s);
    EXPECT_EQ(20, r.exitCode) << r.out << r.err;
    char here[PATH_MAX];
    ASSERT_NE(nullptr, realpath(path("").c_str(), here));
    EXPECT_EQ("Cannot create directory '" + std::string(here) + "/dir/x'. Error: (13) Permission denied\n", r.out)
        << r.err;
    EXPECT_FALSE(e2e::fileExists(path("dir/x")));
}

} // namespace
