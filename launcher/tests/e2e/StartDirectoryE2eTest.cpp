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
// file and the JVM; the other user's code never runs.
TEST_F(StartDirectory, DirectoryOfAnotherUserOrWritableByAllIsRefusedAsRoot) {
    const std::string ofAnother = "Directory of another user";
    const std::string byAll = "Directory writable by all users";
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        std::string reason;
    } cases[] = {
        {"sticky shared directory, relative class path", shared_, {"--jclasspath", "lib/*.jar"}, byAll},
        {"another user's directory, relative class path", others_, {"--jclasspath", "lib/*.jar"}, ofAnother},
        {"sticky shared directory, module path alone", shared_, {"--jmodulepath", modules_}, byAll},
        {"another user's directory, module path alone", others_, {"--jmodulepath", modules_}, ofAnother},
        {"another user's directory, detached", others_, {"--jclasspath", "lib/*.jar", "--daemon"}, ofAnother},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--pidfile", path("l.pid")});
        auto r = e2e::run(serviceArgs(options), {}, c.startDir, 60s);
        EXPECT_EQ(20, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos,
                  r.out.find("Cannot run the service in the start directory '" + c.startDir + "'. Error: " + c.reason +
                             ". A work directory of root's can be given instead (--workdir or work-dir).\n"))
            << r.out << r.err;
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

// Where the start directory is root's, where root's work directory is given
// (the start directory is then not looked at), and for a service account,
// the service runs as before; the other user's class is never loaded.
TEST_F(StartDirectory, RootsOwnDirectoryOrWorkDirectoryAndServiceAccountsRun) {
    e2e::writeFile(path("trace.txt"), "");
    ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
    struct Case {
        const char* name;
        std::string startDir;
        std::vector<std::string> options;
        bool asServiceAccount;
        std::string ranIn;
    } cases[] = {
        {"root's own start directory", own_, {"--jclasspath", "lib/*.jar"}, false, own_},
        {"root's work directory, started from a shared directory",
         shared_,
         {"--jclasspath", "lib/*.jar", "--workdir", own_},
         false,
         own_},
        {"the root directory, as under systemd", "/", {"--jclasspath", kServiceJar}, false, "/"},
        {"a service account started from a shared directory", shared_, {"--jclasspath", kServiceJar}, true, shared_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = serviceArgs(c.options);
        if (c.asServiceAccount)
            args = otherUsersCommand(args);
        auto r = e2e::run(args, {}, c.startDir, 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, e2e::readFile(path("trace.txt")).find("property user.dir=" + c.ranIn + "\n"))
            << e2e::readFile(path("trace.txt"));
        EXPECT_FALSE(plantedCodeRan());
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
