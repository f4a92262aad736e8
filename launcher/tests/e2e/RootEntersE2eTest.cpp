// End-to-end tests of what a root launcher enters, appends to and creates
// beside the links, directories and files of another local user: the work
// directory (whose class-path masks and relative paths choose the code root
// runs), the instance root, the console files, a root link with a second
// hard link, and the modes of what the launcher creates under any umask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"

using namespace std::chrono_literals;

namespace {

using e2e::asOtherUser;
using e2e::kInventory;
using e2e::kJdk;
using e2e::kLauncher;
using e2e::kOtherUid;
using e2e::kServiceJar;
using e2e::LauncherFiles;
using e2e::shell;
using testsupport::factsOf;

const std::string kOthersLink = "Symbolic link of another user, not followed";

// The permission bits and owner of what a name names, as "0700 of 0", so
// that a failure shows both; "missing" when nothing is there.
std::string modeAndOwner(mode_t mode, uid_t owner) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04o of %u", static_cast<unsigned>(mode & 07777), static_cast<unsigned>(owner));
    return text;
}

std::string modeAndOwnerOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? modeAndOwner(info.st_mode, info.st_uid) : "missing";
}

std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
}

class RootEnters : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "these tests run the launcher as root beside another user's files";
        // A sticky directory all users can write, like /tmp or /srv/shared.
        shared_ = path("shared");
        ASSERT_EQ(0, mkdir(shared_.c_str(), 0777));
        ASSERT_EQ(0, chmod(shared_.c_str(), 01777));
        // Root's own directory the other user must not reach through the
        // launcher.
        victim_ = path("root-only");
        ASSERT_EQ(0, mkdir(victim_.c_str(), 0700));
        for (const char* name : {"service.pid", "service.log", "app.out"})
            e2e::writeFile(victim_ + "/" + name, std::string("root's ") + name + "\n");
        victimBefore_ = e2e::contentsOf(victim_);
    }

    void expectVictimUnchanged() {
        EXPECT_EQ(victimBefore_, e2e::contentsOf(victim_)) << "a file of root's was changed, created or removed";
    }

    // A directory holding lib/x.jar, the e2e service classes: the code a
    // start with the class path "lib/*.jar" runs there. Owned by owner.
    void makeCodeDirectory(const std::string& directory, uid_t owner, mode_t mode = 0755) {
        ASSERT_EQ(0, shell("mkdir -p '" + directory + "/lib' && cp '" + kServiceJar + "' '" + directory +
                           "/lib/x.jar' && chmod -R a+rX '" + directory + "'"));
        ASSERT_EQ(0, chmod(directory.c_str(), mode));
        ASSERT_EQ(0, shell("chown -R " + std::to_string(owner) + ":" + std::to_string(owner) + " '" + directory + "'"));
    }

    // A start of the e2e service that returns at once after tracing its
    // working directory and the property given, with the class path given.
    std::vector<std::string> serviceArgs(const std::string& classPath, const std::vector<std::string>& extra,
                                         const std::string& program = kLauncher,
                                         const std::string& property = "user.dir") const {
        std::vector<std::string> args{program,         "start",
                                      "--javahome",    kJdk,
                                      "--jclasspath",  classPath,
                                      "--jifaceclass", "e2e.Service",
                                      "--jifacearg",   "trace=" + path("trace.txt"),
                                      "--jifacearg",   "start=return",
                                      "--jifacearg",   "property=" + property};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    bool serviceRan() const { return e2e::fileExists(path("trace.txt")); }

    // Runs the launcher under the umask given.
    static e2e::RunResult runWithUmask(const std::string& mask, const std::vector<std::string>& args,
                                       const std::string& cwd = "") {
        std::vector<std::string> command{"/bin/sh", "-c", "umask " + mask + " && exec \"$0\" \"$@\""};
        command.insert(command.end(), args.begin(), args.end());
        return e2e::run(command, {}, cwd, 120s);
    }

    // Root's own file or directory made below another user's directory, with
    // root's group and no ACL; a directory hands nothing on. The other user
    // cannot append to it (nor make a file in a directory), nor read it when
    // it is the log.
    static void expectRootsOwn(const std::string& made, bool log) {
        SCOPED_TRACE(made);
        struct stat info {};
        ASSERT_EQ(0, lstat(made.c_str(), &info));
        EXPECT_EQ(0u, info.st_uid);
        EXPECT_EQ(0u, info.st_gid);
        EXPECT_EQ(S_ISDIR(info.st_mode) ? 0755u : log ? 0640u : 0644u, info.st_mode & 07777);
        EXPECT_GT(0, getxattr(made.c_str(), "system.posix_acl_access", nullptr, 0)) << "an ACL beyond the mode";
        EXPECT_GT(0, getxattr(made.c_str(), "system.posix_acl_default", nullptr, 0)) << "a default ACL handed on";
        if (S_ISDIR(info.st_mode)) {
            EXPECT_NE(0, shell(asOtherUser() + "touch '" + made + "/forged' 2>/dev/null"));
            return;
        }
        EXPECT_NE(0, shell(asOtherUser() + "sh -c \"echo forged >> '" + made + "'\" 2>/dev/null"));
        EXPECT_EQ(std::string::npos, e2e::readFile(made).find("forged"));
        if (log) {
            EXPECT_NE(0, shell(asOtherUser() + "cat '" + made + "' >/dev/null 2>&1"));
        }
    }

    std::string shared_;
    std::string victim_;
    std::map<std::string, std::string> victimBefore_;
};

// The reproduction: a work directory another user chose or can change
// would run that user's classes as root. Each is refused with exit code 20
// before the PID file is written, and the service never runs.
TEST_F(RootEnters, WorkDirectoryAnotherUserControlsIsRefused) {
    const std::string others = path("svc");
    ASSERT_EQ(0, mkdir(others.c_str(), 0755));
    ASSERT_EQ(0, chown(others.c_str(), kOtherUid, kOtherUid));
    makeCodeDirectory(others + "/code", kOtherUid);
    const std::string rootOnly = path("root-code");
    makeCodeDirectory(rootOnly, 0, 0700);
    const std::string linkToOwn = otherUsersLink("work", others + "/code", "shared");
    const std::string linkToRoots = otherUsersLink("root-work", rootOnly, "shared");
    const std::string othersDirectory = shared_ + "/other-work";
    ASSERT_EQ(0, shell(asOtherUser() + "mkdir " + othersDirectory));
    makeCodeDirectory(othersDirectory, kOtherUid);
    const std::string openToAll = path("open-work");
    makeCodeDirectory(openToAll, 0, 0777);
    const std::string stickyOpenToAll = path("sticky-work");
    makeCodeDirectory(stickyOpenToAll, 0, 01777);

    const std::string ymlWorkDir = programWithYml("launcher-parameters:\n  work-dir: " + linkToOwn + "\n");
    struct Case {
        const char* name;
        std::string workDir;
        std::string reason;
        bool fromYml;
    } cases[] = {
        {"another user's link to its own directory", linkToOwn, kOthersLink, false},
        {"the same link named in launcher.yml", linkToOwn, kOthersLink, true},
        {"another user's link to a directory only root can enter", linkToRoots, kOthersLink, false},
        {"a directory to create behind another user's link", linkToOwn + "/new", kOthersLink, false},
        {"another user's directory", othersDirectory, "Directory of another user", false},
        {"root's directory all users can write", openToAll, "Directory writable by all users", false},
        {"root's sticky directory all users can write", stickyOpenToAll, "Directory writable by all users", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra{"--pidfile", path("l.pid")};
        if (!c.fromYml) {
            extra.push_back("--workdir");
            extra.push_back(c.workDir);
        }
        auto r = e2e::run(serviceArgs("lib/*.jar", extra, c.fromYml ? ymlWorkDir : kLauncher), {}, "", 60s);
        EXPECT_EQ(20, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos,
                  r.out.find("Cannot change current directory to '" + c.workDir + "'. Error: " + c.reason + "\n"))
            << r.out << r.err;
        EXPECT_FALSE(serviceRan()) << e2e::readFile(path("trace.txt"));
        std::remove(path("trace.txt").c_str());
        EXPECT_FALSE(e2e::fileExists(path("l.pid")));
    }
    EXPECT_FALSE(e2e::fileExists(rootOnly + "/new"));
    EXPECT_FALSE(e2e::fileExists(others + "/code/new")) << "created behind another user's link";
}

// Root's own directories and links, a group-writable directory and a
// directory the launcher creates are entered as before: the service runs
// there and its relative class-path mask is looked up there.
TEST_F(RootEnters, OwnWorkDirectoriesAreEntered) {
    const std::string work = path("work");
    makeCodeDirectory(work, 0);
    ASSERT_EQ(0, symlink(work.c_str(), path("work-link").c_str()));
    const std::string groupWork = path("group-work");
    makeCodeDirectory(groupWork, 0, 0775);
    struct Case {
        const char* name;
        std::string workDir;
        std::string classPath;
        std::string cwd;
        std::string entered;
    } cases[] = {
        {"root's directory", work, "lib/*.jar", "", work},
        {"root's directory, relative", "work", "lib/*.jar", path(""), work},
        {"root's link", path("work-link"), "lib/*.jar", "", work},
        {"a group-writable directory", groupWork, "lib/*.jar", "", groupWork},
        {"a directory created on the way", path("made/deep/work"), kServiceJar, "", path("made/deep/work")},
        {"a directory created behind root's link", path("work-link/new"), kServiceJar, "", work + "/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r =
            e2e::run(serviceArgs(c.classPath, {"--pidfile", path("l.pid"), "--workdir", c.workDir}), {}, c.cwd, 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos,
                  e2e::readFile(path("trace.txt")).find("property user.dir=" + realPath(c.entered) + "\n"))
            << e2e::readFile(path("trace.txt"));
        std::remove(path("trace.txt").c_str());
    }
    EXPECT_EQ(0755u, factsOf(path("made/deep/work")).mode);
}

// The reproduction: the instance root through another user's link to
// root's directory, with the PID file and the log under it in
// launcher.yml. Refused with exit code 1; nothing behind the link changes.
TEST_F(RootEnters, InstanceRootThroughAnotherUsersLinkIsRefused) {
    const std::string program = programWithYml("launcher-parameters:\n"
                                               "  pid-file: ${instance.root}/service.pid\n"
                                               "  log-file: ${instance.root}/service.log\n");
    const std::string link = otherUsersLink("inst", victim_, "att");
    const std::string deeper = otherUsersLink("up", path(""), "att") + "/root-only";
    for (const std::string& instance : {link, deeper}) {
        SCOPED_TRACE(instance);
        auto r = e2e::run(serviceArgs(kServiceJar, {"--instance", instance}, program), {}, "", 60s);
        EXPECT_EQ(1, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos,
                  r.out.find("Cannot set instance root: '" + instance + "'. Error: Cannot read file '" + instance +
                             "'. Error: " + kOthersLink + "\n"))
            << r.out << r.err;
        EXPECT_FALSE(serviceRan());
        expectVictimUnchanged();
    }

    // Root's own link leads there, and the service is handed the directory
    // it leads to.
    const std::string own = path("own-inst");
    ASSERT_EQ(0, mkdir(own.c_str(), 0755));
    ASSERT_EQ(0, symlink(own.c_str(), path("inst-link").c_str()));
    auto r =
        e2e::run(serviceArgs(kServiceJar, {"--instance", path("inst-link")}, program, "instance.root"), {}, "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos,
              e2e::readFile(path("trace.txt")).find("property instance.root=" + realPath(own) + "\n"))
        << e2e::readFile(path("trace.txt"));
    EXPECT_NE(std::string::npos, e2e::readFile(own + "/service.log").find("message=Normal exit exitCode=0"));
}

// The reproduction: under umask 000 a root launcher made its directories
// 0777 and its log and console files 0666, so another user could rename
// and rewrite them; under umask 022 any user read the JVM options (ini-file
// secrets among them) in its log. Other users never get the write bit, nor
// read the log; the group keeps what the umask leaves it.
TEST_F(RootEnters, CreatedFilesAndDirectoriesAreNeverWritableByOthers) {
    struct Case {
        const char* mask;
        mode_t directory;
        mode_t file;
        mode_t log;
    } cases[] = {
        {"000", 0775, 0664, 0660},
        {"002", 0775, 0664, 0660},
        {"022", 0755, 0644, 0640},
        {"077", 0700, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.mask);
        const std::string top = path(std::string("m") + c.mask);
        ASSERT_EQ(0, mkdir(top.c_str(), 0755));
        for (int round = 0; round < 2; ++round) {
            // The second round rotates the log and appends to the console files.
            auto r = runWithUmask(c.mask,
                                  serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--clog", top + "/logs/app.log",
                                                            "--cout", top + "/out/o.txt", "--cerr", top + "/err/e.txt",
                                                            "--workdir", top + "/work/here"}));
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        }
        auto r = runWithUmask(c.mask, serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--cstd",
                                                                top + "/std/s.txt", "--clog", top + "/s.log"}));
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        for (const char* directory : {"logs", "out", "err", "work", "work/here", "std"}) {
            SCOPED_TRACE(directory);
            EXPECT_EQ(c.directory, factsOf(top + "/" + directory).mode);
        }
        for (const char* file : {"out/o.txt", "err/e.txt", "std/s.txt"}) {
            SCOPED_TRACE(file);
            EXPECT_EQ(c.file, factsOf(top + "/" + file).mode);
            EXPECT_EQ(0u, factsOf(top + "/" + file).owner);
        }
        for (const char* log : {"logs/app.log", "logs/app.log.1", "s.log"}) {
            SCOPED_TRACE(log);
            EXPECT_EQ(c.log, factsOf(top + "/" + log).mode);
            EXPECT_EQ(0u, factsOf(top + "/" + log).owner);
        }
    }
}

// The reproduction: the log root made in a directory another user had made
// set-group-ID to that user's group, with a default ACL (in that user's own
// directory, or in a shared sticky one where root expected to make it), took
// the group and the ACL entries: the user read the JVM options (the ini
// file's secrets among them) and appended forged records. Whatever root
// creates in another user's directory (the log and the directory made for
// it, the PID file, directly or through its .new file, the console files and
// their directories) is root's own: root's group, no ACL, its mode less the
// umask. The other user can neither read nor append to the log, nor append
// to the rest. In root's own set-group-ID directory the group stays.
TEST_F(RootEnters, WhatRootCreatesInAnotherUsersDirectoryIsItsOwn) {
    ASSERT_EQ(0, mkdir(path("acl").c_str(), 0755));
    const testsupport::AclCapableDirectory place(path("acl"));
    ASSERT_EQ("", place.error());
    const std::string home = path("acl/home");
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    ASSERT_EQ(0, chown(home.c_str(), kOtherUid, kOtherUid));
    const std::string shared = path("acl/shared");
    ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    const std::string sharedLogs = shared + "/logs";
    const std::string sharing = "chmod 2777 '%s' && setfacl -d -m u::rwx,g::rwx,o::rwx,u:65534:rwx '%s'";
    ASSERT_EQ(0, shell(asOtherUser() + "sh -c \"" + e2e::withPath(sharing, home) + "\""));
    ASSERT_EQ(
        0, shell(asOtherUser() + "sh -c \"mkdir '" + sharedLogs + "' && " + e2e::withPath(sharing, sharedLogs) + "\""));

    struct Run {
        const char* name;
        std::string pidFile;
        bool stalePidFile;
        std::string log;
        std::vector<std::string> console;
    } runs[] = {
        {"a stale PID file replaced through its .new file, the log in the shared directory",
         home + "/app.pid",
         true,
         sharedLogs + "/app.log",
         {"--cout", home + "/out/o.txt", "--cerr", home + "/e.txt"}},
        {"a new PID file, the log in a directory made for it",
         home + "/new.pid",
         false,
         home + "/logs/app.log",
         {"--cstd", home + "/s.txt"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        if (run.stalePidFile) {
            ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'printf 1 > " + run.pidFile + "'"));
        }
        std::remove(path("trace.txt").c_str());
        std::vector<std::string> extra{"--pidfile", run.pidFile, "--clog", run.log, "--jvmopt", "-Ddb.pwd=secret"};
        extra.insert(extra.end(), run.console.begin(), run.console.end());
        std::vector<std::string> args{"/bin/sh", "-c", "umask 022 && exec \"$0\" \"$@\""};
        for (const auto& a : startArgs({"say=service output"}, extra))
            args.push_back(a);
        auto& p = start(args);
        waitForServiceStart(run.pidFile);
        expectRootsOwn(run.pidFile, false);
        auto stop = e2e::run({kLauncher, "stop", "--pidfile", run.pidFile}, {}, "", 60s);
        EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
        EXPECT_EQ(0, p.wait(60s)) << e2e::readFile(path("err.txt"));
        const std::string records = e2e::readFile(run.log);
        EXPECT_NE(std::string::npos, records.find("message=Launcher started.")) << records;
        EXPECT_EQ(run.stalePidFile,
                  records.find("message=Stale PID-file was replaced by a new one") != std::string::npos)
            << records;
    }
    for (const char* made : {"/out", "/out/o.txt", "/e.txt", "/logs", "/s.txt"})
        expectRootsOwn(home + made, false);
    for (const std::string& log : {sharedLogs + "/app.log", home + "/logs/app.log"})
        expectRootsOwn(log, true);

    // Root's own set-group-ID directory keeps giving its group.
    const std::string admin = path("admin-logs");
    ASSERT_EQ(0, mkdir(admin.c_str(), 0700));
    ASSERT_EQ(0, chown(admin.c_str(), 0, kOtherUid));
    ASSERT_EQ(0, chmod(admin.c_str(), 02770));
    auto r = runWithUmask("022", serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--clog", admin + "/app.log"}));
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(kOtherUid, [&] {
        struct stat info {};
        return stat((admin + "/app.log").c_str(), &info) == 0 ? info.st_gid : 0u;
    }());
}

// The reproductions: root's log below another user's directory took that
// user's group or ACL entries from the directories between, though none was
// the log's immediate parent: an administrator's mkdir -p below a directory
// that user made set-group-ID to its group or with a default ACL, or a
// directory of root's in that user's directory that still carries their
// default ACL (one the launcher made there and that user renamed away and
// put back). Whatever root creates anywhere below another user's directory
// is root's own; the other user can neither read nor append to the log.
TEST_F(RootEnters, WhatRootCreatesBelowAnotherUsersDirectoryIsItsOwn) {
    ASSERT_EQ(0, mkdir(path("acl").c_str(), 0755));
    const testsupport::AclCapableDirectory place(path("acl"));
    ASSERT_EQ("", place.error());
    const std::string defaultAcl = "setfacl -d -m u::rwx,g::rwx,o::rx,u:65534:rwx '%s'";
    struct Case {
        const char* name;
        std::string sharing;   // what the other user makes of its directory
        std::string rootMakes; // the directories root makes below it
    } cases[] = {
        {"mkdir -p below another user's directory with a default ACL", defaultAcl, "app/logs"},
        {"mkdir -p below another user's set-group-ID directory", "chmod 2775 '%s'", "app/logs"},
        {"root's directory carrying another user's default ACL", defaultAcl, "logs"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = path("acl/data" + std::to_string(++number));
        ASSERT_EQ(0, mkdir(data.c_str(), 0755));
        ASSERT_EQ(0, chown(data.c_str(), kOtherUid, kOtherUid));
        ASSERT_EQ(0, shell(asOtherUser() + "sh -c \"" + e2e::withPath(c.sharing, data) + "\""));
        ASSERT_EQ(0, shell("umask 022 && mkdir -p '" + data + "/" + c.rootMakes + "'"));
        const std::string log = data + "/" + c.rootMakes + "/app.log";
        auto r = runWithUmask("022", serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--clog", log, "--jvmopt",
                                                               "-Ddb.pwd=secret"}));
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, e2e::readFile(log).find("message=Launcher started.")) << e2e::readFile(log);
        expectRootsOwn(log, true);
    }
}

// The reproduction: run by root from /root, a missing directory directly
// under "/" was never made: "--clog /srv2/x.log" and "--cstd /x2/out.txt"
// ended with 1 ("Cannot read file '/srv2/x.log'. Error: (2) No such file or
// directory"), "--workdir /w2" with 20 ("Cannot change current directory").
// It is made like any other directory, with its missing subdirectories, and
// the start runs.
TEST_F(RootEnters, MissingDirectoryDirectlyUnderTheRootIsMade) {
    const testsupport::TopLevelName log("launcher-test-log");
    const testsupport::TopLevelName deepLog("launcher-test-deep-log");
    const testsupport::TopLevelName standard("launcher-test-std");
    const testsupport::TopLevelName out("launcher-test-out");
    const testsupport::TopLevelName err("launcher-test-err");
    const testsupport::TopLevelName work("launcher-test-work");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> made; // the directories made
        std::string file;              // a file written there
        std::string expected;          // in that file
    } cases[] = {
        {"--clog", {"--clog", log / "x.log"}, {log.path()}, log / "x.log", "message=Launcher started."},
        {"--clog with its parents",
         {"--clog", deepLog / "a/b/x.log"},
         {deepLog.path(), deepLog / "a", deepLog / "a/b"},
         deepLog / "a/b/x.log",
         "message=Launcher started."},
        {"--cstd", {"--cstd", standard / "out.txt"}, {standard.path()}, standard / "out.txt", "said\n"},
        {"--cout and --cerr",
         {"--cout", out / "o.txt", "--cerr", err / "e.txt"},
         {out.path(), err.path()},
         out / "o.txt",
         "said\n"},
        {"--workdir",
         {"--workdir", work.path()},
         {work.path()},
         path("trace.txt"),
         "property user.dir=" + work.path() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path("trace.txt").c_str());
        std::vector<std::string> extra{"--pidfile", path("l.pid"), "--jifacearg", "say=said"};
        extra.insert(extra.end(), c.options.begin(), c.options.end());
        auto r = runWithUmask("022", serviceArgs(kServiceJar, extra), "/root");
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(serviceRan());
        EXPECT_NE(std::string::npos, e2e::readFile(c.file).find(c.expected)) << e2e::readFile(c.file);
        for (const std::string& made : c.made) {
            SCOPED_TRACE(made);
            EXPECT_TRUE(testsupport::isDirectory(made));
            EXPECT_EQ(0755u, factsOf(made).mode);
            EXPECT_EQ(0u, factsOf(made).owner);
        }
    }
}

// The reproduction: a root service whose capability bounding set leaves out
// CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH made a missing log directory in
// another user's directory with mode 0, could not enter it, ended with 1 and
// left it behind to fail every later start. The directory is made so that
// root can enter it, and finished: two starts in a row run and write the log.
// A locked directory of root's that was there before is left as it is: a
// start that must create below it ends with 1, naming what it could not
// create.
TEST_F(RootEnters, RootWithoutFileAccessCapabilitiesCreatesInAnotherUsersDirectory) {
    const std::string others = path("u");
    ASSERT_EQ(0, mkdir(others.c_str(), 0700));
    ASSERT_EQ(0, chown(others.c_str(), kOtherUid, 0));
    ASSERT_EQ(0, chmod(others.c_str(), 0775));
    const std::string locked = others + "/locked";
    ASSERT_EQ(0, mkdir(locked.c_str(), 0));
    // The build tree may lie where root cannot go without those capabilities.
    const std::string copies = path("copies");
    ASSERT_EQ(0, mkdir(copies.c_str(), 0755));
    const std::vector<std::string> copied = testsupport::copyInto({kLauncher, kInventory, kServiceJar}, copies);
    const auto startWithout = [&](const std::string& log) {
        std::vector<std::string> args{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
        for (const auto& a : serviceArgs(copied[2], {"--pidfile", path("l.pid"), "--clog", log}, copied[0]))
            args.push_back(a);
        return runWithUmask("022", args);
    };

    const std::string log = others + "/new/l.log";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::remove(path("trace.txt").c_str());
        auto r = startWithout(log);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(serviceRan());
        EXPECT_NE(std::string::npos, e2e::readFile(log).find("message=Normal exit exitCode=0")) << e2e::readFile(log);
    }
    EXPECT_EQ(0755u, factsOf(others + "/new").mode);
    EXPECT_EQ(0u, factsOf(others + "/new").owner);

    std::remove(path("trace.txt").c_str());
    auto r = startWithout(locked + "/new/l.log");
    EXPECT_EQ(1, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("'--clog' destination '" + locked +
                                            "/new/l.log' is not accessible. Error: "
                                            "Unable to resolve path '" +
                                            locked + "/new'. Error: (13) Permission denied\n"))
        << r.out << r.err;
    EXPECT_FALSE(serviceRan());
    EXPECT_EQ(0u, factsOf(locked).mode);
}

// The reproduction: under a umask without owner bits (0777, 0277), root
// without the file-access capabilities made its log directory in its own
// directory with mode 0 and the first start ended with 1 ("(13) Permission
// denied"); below another user's directory the log and console files were
// made with mode 0, written by the first start and refused to the next (a
// console file named for both streams already to the second stream). Whatever
// the launcher makes keeps its owner's rights, for root as for a service
// account: a directory rwx, a file (the log, the console files, the PID file,
// also one that replaces a stale PID file through its .new file) read and
// write for its owner, the other bits as the umask leaves them; what was
// there before keeps its mode. Two starts in a row run, each stopped by the
// same account under the same umask, and write their log; the second appends
// to the console files and rotates the log.
TEST_F(RootEnters, WhatTheLauncherMakesKeepsItsOwnersRights) {
    // The build tree may lie where root cannot go without those
    // capabilities, and where the service account cannot go at all.
    const std::string copies = path("copies");
    ASSERT_EQ(0, mkdir(copies.c_str(), 0755));
    const std::vector<std::string> copied = testsupport::copyInto({kLauncher, kInventory, kServiceJar}, copies);
    enum class Place {
        RootsOwn,       // root in a directory of root's
        BelowAnothers,  // root in another user's directory (root's group may write there)
        ServiceAccounts // the service account in a directory it owns
    };
    struct Case {
        const char* name;
        const char* mask;
        Place place;
        bool standard;     // --cstd, else --cout and --cerr
        bool stalePidFile; // another account's PID file stands there, replaced through the .new file
        mode_t directory;
        mode_t log;
        mode_t console;
        mode_t pidFile;
    } cases[] = {
        {"umask 0777, root's directory", "0777", Place::RootsOwn, false, false, 0700, 0600, 0600, 0600},
        {"umask 0777, root's directory, a stale PID file", "0777", Place::RootsOwn, true, true, 0700, 0600, 0600, 0600},
        {"umask 0277, root's directory", "0277", Place::RootsOwn, true, false, 0700, 0600, 0600, 0600},
        {"umask 0777, another user's directory", "0777", Place::BelowAnothers, true, false, 0700, 0600, 0600, 0600},
        {"umask 0277, another user's directory, a stale PID file", "0277", Place::BelowAnothers, false, true, 0700,
         0600, 0600, 0600},
        {"umask 0207, the group keeps its bits", "0207", Place::RootsOwn, false, false, 0770, 0660, 0660, 0640},
        {"umask 0777, the service account", "0777", Place::ServiceAccounts, false, true, 0700, 0600, 0600, 0600},
        {"umask 0277, the service account", "0277", Place::ServiceAccounts, true, false, 0700, 0600, 0600, 0600},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(++number);
        const bool asRoot = c.place != Place::ServiceAccounts;
        const uid_t owner = asRoot ? 0 : kOtherUid;
        const std::string base = path("base" + n);
        ASSERT_EQ(0, mkdir(base.c_str(), 0700));
        if (c.place == Place::BelowAnothers) {
            ASSERT_EQ(0, chown(base.c_str(), kOtherUid, 0));
        } else if (c.place == Place::ServiceAccounts) {
            ASSERT_EQ(0, chown(base.c_str(), kOtherUid, kOtherUid));
        }
        ASSERT_EQ(0, chmod(base.c_str(), c.place == Place::BelowAnothers ? 0775 : 0755));
        // Root may not work below another user's directory; the service
        // account may not make anything in root's.
        const std::string workTop = asRoot ? path("work" + n) : base + "/work";
        const std::string work = workTop + "/here";
        const std::string log = base + "/logs/app.log";
        const std::string pidFile = base + "/app.pid";
        const std::vector<std::string> consoleDirectories =
            c.standard ? std::vector<std::string>{base + "/std"}
                       : std::vector<std::string>{base + "/out", base + "/err"};
        const std::string out = c.standard ? base + "/std/s.txt" : base + "/out/o.txt";
        const std::vector<std::string> consoleFiles =
            c.standard ? std::vector<std::string>{out} : std::vector<std::string>{out, base + "/err/e.txt"};
        if (c.stalePidFile) {
            e2e::writeFile(pidFile, "1", 0644);
            ASSERT_EQ(0, chown(pidFile.c_str(), asRoot ? kOtherUid : 0, asRoot ? kOtherUid : 0));
        }
        const auto command = [&](std::vector<std::string> launcherArgs) {
            std::vector<std::string> args{"/bin/sh", "-c", std::string("umask ") + c.mask + " && exec \"$0\" \"$@\"",
                                          "/usr/bin/setpriv"};
            if (asRoot) {
                args.push_back("--bounding-set=-dac_override,-dac_read_search");
            } else {
                args.insert(args.end(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
            }
            args.insert(args.end(), launcherArgs.begin(), launcherArgs.end());
            return args;
        };
        std::vector<std::string> startArgs{
            copied[0],     "start",    "--javahome", kJdk,    "--jclasspath", copied[2], "--jifaceclass", "e2e.Service",
            "--jifacearg", "say=said", "--pidfile",  pidFile, "--clog",       log,       "--workdir",     work};
        startArgs.insert(startArgs.end(), {"--jifacearg", "trace=" + path("trace.txt")});
        // Nothing of the JVM's own in the machine's /tmp.
        startArgs.insert(startArgs.end(), {"--jvmopt", "-XX:-UsePerfData"});
        if (c.standard) {
            startArgs.insert(startArgs.end(), {"--cstd", out});
        } else {
            startArgs.insert(startArgs.end(), {"--cout", out, "--cerr", consoleFiles[1]});
        }

        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("start " + std::to_string(round));
            // Made beforehand: under a umask without owner bits the service
            // itself could not open its trace again without the capabilities.
            e2e::writeFile(path("trace.txt"), "", 0600);
            ASSERT_EQ(0, chown(path("trace.txt").c_str(), owner, owner));
            auto& p = start(command(startArgs));
            const bool ran = e2e::waitUntil(
                [&] {
                    return e2e::readFile(path("trace.txt")).find("start thread=") != std::string::npos ||
                           !e2e::isAlive(p.pid());
                },
                60s);
            EXPECT_TRUE(ran);
            const bool running = e2e::isAlive(p.pid());
            EXPECT_TRUE(running) << "the start ended before the service ran:\n"
                                 << e2e::readFile(path("out.txt")) << e2e::readFile(path("err.txt"));
            if (running) {
                EXPECT_EQ(modeAndOwner(c.pidFile, owner), modeAndOwnerOf(pidFile)) << pidFile;
                auto stop = e2e::run(command({copied[0], "stop", "--pidfile", pidFile}), {}, "", 60s);
                EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
                if (stop.exitCode != 0) {
                    p.signal(SIGKILL);
                }
            }
            EXPECT_EQ(0, p.wait(60s)) << e2e::readFile(path("out.txt")) << e2e::readFile(path("err.txt"));
            EXPECT_NE(std::string::npos, e2e::readFile(log).find("message=Normal exit exitCode=0"))
                << e2e::readFile(log);
            EXPECT_FALSE(e2e::fileExists(pidFile));
        }
        const std::string first = e2e::readFile(log + ".1");
        EXPECT_NE(std::string::npos, first.find("message=Normal exit exitCode=0")) << first;
        EXPECT_EQ(c.stalePidFile, first.find("message=Stale PID-file was replaced by a new one") != std::string::npos)
            << first;
        const std::vector<std::string> printed = e2e::lines(e2e::readFile(out));
        EXPECT_EQ(2, std::count(printed.begin(), printed.end(), "said")) << "appended to by each start";

        std::vector<std::string> directories{base + "/logs", workTop, work};
        directories.insert(directories.end(), consoleDirectories.begin(), consoleDirectories.end());
        for (const std::string& directory : directories)
            EXPECT_EQ(modeAndOwner(c.directory, owner), modeAndOwnerOf(directory)) << directory;
        for (const std::string& file : {log, log + ".1"})
            EXPECT_EQ(modeAndOwner(c.log, owner), modeAndOwnerOf(file)) << file;
        for (const std::string& file : consoleFiles)
            EXPECT_EQ(modeAndOwner(c.console, owner), modeAndOwnerOf(file)) << file;
        // Nothing else was left beside them (no turn file of the PID file).
        std::vector<std::string> names;
        for (const std::string& directory : consoleDirectories)
            names.push_back(directory.substr(base.size() + 1));
        names.push_back("logs");
        if (!asRoot) {
            names.push_back("work");
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, testsupport::namesIn(base));
        // The base directory the launcher found there keeps its mode.
        EXPECT_EQ(
            modeAndOwner(c.place == Place::BelowAnothers ? 0775 : 0755, c.place == Place::RootsOwn ? 0 : kOtherUid),
            modeAndOwnerOf(base));
    }
}

// The reproduction: below another user's directory whose default ACL narrows
// the owner entry (setfacl -d -m u::rx), or under a umask without owner bits,
// the log directory root made was left 0500 (or 000) carrying that user's
// ACL entries, taken for one that stood there; root without CAP_DAC_OVERRIDE
// then could not write its log there (1). What root made is finished as its
// own, with and without the file-access capabilities: the log is written,
// the directory is root's with its owner's rights and the mode less the
// umask, and no ACL entry of the other user's stays on it.
TEST_F(RootEnters, DirectoryMadeWhereTheOwnersBitsAreTakenAwayIsRootsOwn) {
    ASSERT_EQ(0, mkdir(path("acl").c_str(), 0755));
    const testsupport::AclCapableDirectory place(path("acl"));
    ASSERT_EQ("", place.error());
    // The build tree may lie where root cannot go without those capabilities.
    const std::string copies = path("copies");
    ASSERT_EQ(0, mkdir(copies.c_str(), 0755));
    const std::vector<std::string> copied = testsupport::copyInto({kLauncher, kInventory, kServiceJar}, copies);
    struct Case {
        const char* name;
        std::string defaultAcl; // the other user's, on its directory
        const char* mask;
        mode_t made;
    } cases[] = {
        {"a default ACL u::rx, umask 022", "u::rx,u:65534:rwx,g::rwx,o::rx", "022", 0755},
        {"a default ACL u::rx, umask 077", "u::rx,u:65534:rwx,g::rwx,o::rx", "077", 0700},
        {"umask 0700", "", "0700", 0775},
        {"umask 0777", "", "0777", 0700},
    };
    int number = 0;
    for (const Case& c : cases) {
        for (const bool capabilities : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (capabilities ? "" : ", without the file-access capabilities"));
            // Root may write in it as a member of its group, also without
            // those capabilities.
            const std::string others = path("acl/u" + std::to_string(++number));
            ASSERT_EQ(0, mkdir(others.c_str(), 0700));
            ASSERT_EQ(0, chown(others.c_str(), kOtherUid, 0));
            ASSERT_EQ(0, chmod(others.c_str(), 0775));
            if (!c.defaultAcl.empty()) {
                ASSERT_EQ(0, shell(asOtherUser() + "setfacl -d -m " + c.defaultAcl + " '" + others + "'"));
            }
            std::vector<std::string> args;
            if (!capabilities) {
                args = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
            }
            const std::string log = others + "/new/l.log";
            for (const auto& a : serviceArgs(copied[2], {"--pidfile", path("l.pid"), "--clog", log}, copied[0]))
                args.push_back(a);
            // Made beforehand: under a umask without owner bits the service
            // itself could not open its trace again without the capabilities.
            e2e::writeFile(path("trace.txt"), "", 0600);
            auto r = runWithUmask(c.mask, args);
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
            EXPECT_NE(std::string::npos, e2e::readFile(path("trace.txt")).find("start thread="));
            EXPECT_NE(std::string::npos, e2e::readFile(log).find("message=Normal exit exitCode=0"))
                << e2e::readFile(log);
            const std::string made = others + "/new";
            EXPECT_EQ(0u, factsOf(made).owner);
            EXPECT_EQ(c.made, factsOf(made).mode);
            EXPECT_EQ((std::vector<std::string>{"new"}), testsupport::namesIn(others));
            // Only the entries of its mode: none of the other user's, no
            // default ACL to hand on.
            const auto acl = e2e::run({"/usr/bin/getfacl", "-cp", made}, {}, "", 60s);
            EXPECT_EQ(0, acl.exitCode) << acl.err;
            for (const char* entry : {"user:", "group:", "other:"}) {
                EXPECT_EQ(1, [&] {
                    int count = 0;
                    for (size_t at = acl.out.find(entry); at != std::string::npos; at = acl.out.find(entry, at + 1))
                        count += at == 0 || acl.out[at - 1] == '\n';
                    return count;
                }()) << acl.out;
            }
            EXPECT_EQ(std::string::npos, acl.out.find("default:")) << acl.out;
            EXPECT_EQ(std::string::npos, acl.out.find("mask:")) << acl.out;
        }
    }
}

// The reproduction: root's service wrote its output into a file another
// user had made for it, and appended to root's file through a second hard
// link. Such a destination is refused with exit code 1 and left untouched,
// and the service never runs.
TEST_F(RootEnters, ConsoleFilesOfOthersOrWithSeveralLinksAreRefused) {
    const std::string others = path("svc");
    ASSERT_EQ(0, mkdir(others.c_str(), 0755));
    ASSERT_EQ(0, chown(others.c_str(), kOtherUid, kOtherUid));
    ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'umask 077 && echo mine > " + shared_ + "/svc.out && echo mine > " +
                       others + "/svc.out'"));
    // Where fs.protected_hardlinks is 0 another user can do this; here root
    // places the links for it.
    ASSERT_EQ(0, link((victim_ + "/app.out").c_str(), (shared_ + "/linked.out").c_str()));
    ASSERT_EQ(0, link((victim_ + "/app.out").c_str(), path("own-linked.out").c_str()));
    const std::string ofAnother = "File of another user, not written";
    const std::string severalLinks = "File with more than one hard link, not written";
    struct Case {
        const char* name;
        std::string option;
        std::string file;
        std::string shownOption;
        std::string reason;
    } cases[] = {
        {"another user's file in a sticky directory", "--cstd", shared_ + "/svc.out", "--cout", ofAnother},
        {"another user's file in its directory", "--cerr", others + "/svc.out", "--cerr", ofAnother},
        {"a second link to root's file in a sticky directory", "--cout", shared_ + "/linked.out", "--cout",
         severalLinks},
        {"a second link to root's file in root's directory", "--cstd", path("own-linked.out"), "--cout", severalLinks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = e2e::readFile(c.file);
        const testsupport::FileFacts factsBefore = factsOf(c.file);
        auto r = e2e::run(
            serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), c.option, c.file, "--jifacearg", "say=secret"}), {},
            "", 60s);
        EXPECT_EQ(1, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("'" + c.shownOption + "' destination '" + c.file +
                                                "' is not accessible. Error: Cannot read file '" + c.file +
                                                "'. Error: " + c.reason + "\n"))
            << r.out << r.err;
        EXPECT_EQ(before, e2e::readFile(c.file));
        EXPECT_EQ(factsBefore.mode, factsOf(c.file).mode);
        EXPECT_EQ(factsBefore.owner, factsOf(c.file).owner);
        EXPECT_FALSE(serviceRan());
    }
    expectVictimUnchanged();
}

// Root's own file is appended to, and a character device is written.
TEST_F(RootEnters, OwnConsoleFilesAndDevicesAreWritten) {
    const std::string own = path("own.out");
    e2e::writeFile(own, "before\n", 0600);
    auto r = e2e::run(serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--cstd", own, "--jifacearg", "say=hello"}),
                      {}, "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    const std::string text = e2e::readFile(own);
    EXPECT_EQ(0u, text.find("before\n")) << text;
    EXPECT_NE(std::string::npos, text.find("hello\n")) << text;
    EXPECT_EQ(0600u, factsOf(own).mode);

    r = e2e::run(
        serviceArgs(kServiceJar, {"--pidfile", path("l.pid"), "--cstd", "/dev/null", "--jifacearg", "say=hello"}), {},
        "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(serviceRan());
}

// The reproduction: root of a user namespace that maps the real root (as
// "unshare -r" run by root maps it, or PrivateUsers=yes in a root unit) is
// still the real root, and every other user of the machine shows there as
// the overflow uid. What they own was taken for root's: their link given as
// the log had root's 0600 file renamed to ".1" and replaced by the log, the
// same link given as the console file was appended to, and their jar ran as
// root in their directory. Each is refused there as it is outside a
// namespace, and root's own work directory still serves.
TEST_F(RootEnters, RootOfANamespaceThatMapsTheRealRootRefusesWhatOthersControl) {
    const auto probe = e2e::run({"/usr/bin/unshare", "-r", "true"}, {}, "", 30s);
    if (probe.exitCode != 0) {
        GTEST_SKIP() << "no user namespace can be made here (unshare -r: " << probe.err << ")";
    }
    const std::string important = victim_ + "/service.log";
    ASSERT_EQ(0, chmod(important.c_str(), 0600));
    const std::string link = otherUsersLink("important", important, "shared");
    // Open to all: root of the namespace has no privilege over the other
    // user's files, so only one all users may write would be appended to.
    ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'umask 000 && echo mine > " + shared_ + "/svc.out'"));
    const std::string theirs = shared_ + "/other-work";
    ASSERT_EQ(0, shell(asOtherUser() + "mkdir " + theirs));
    makeCodeDirectory(theirs, kOtherUid);
    const std::string linkToTheirs = otherUsersLink("work", theirs, "shared");
    const std::string belowTheirs = theirs + "/roots";
    makeCodeDirectory(belowTheirs, 0);
    const std::string own = path("work");
    makeCodeDirectory(own, 0);
    // Inside, the other user's files show as the overflow uid.
    const auto shown = e2e::run({"/usr/bin/unshare", "-r", "stat", "-c", "%u", link}, {}, "", 30s);
    ASSERT_EQ(e2e::readFile("/proc/sys/kernel/overflowuid"), shown.out) << shown.err;

    const auto destination = [](const std::string& option, const std::string& file, const std::string& reason) {
        return "'" + option + "' destination '" + file + "' is not accessible. Error: Cannot read file '" + file +
               "'. Error: " + reason + "\n";
    };
    const auto workDirectory = [](const std::string& directory, const std::string& reason) {
        return "Cannot change current directory to '" + directory + "'. Error: " + reason + "\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::string message; // a line of the standard output
    } cases[] = {
        {"another user's link in a sticky directory as the log",
         {"--clog", link},
         1,
         destination("--clog", link, kOthersLink)},
        {"the same link as the console file", {"--cstd", link}, 1, destination("--cout", link, kOthersLink)},
        {"another user's file in a sticky directory as the console file",
         {"--cstd", shared_ + "/svc.out"},
         1,
         destination("--cout", shared_ + "/svc.out", "File of another user, not written")},
        {"another user's directory as the work directory",
         {"--workdir", theirs},
         20,
         workDirectory(theirs, "Directory of another user")},
        {"another user's link to their directory as the work directory",
         {"--workdir", linkToTheirs},
         20,
         workDirectory(linkToTheirs, kOthersLink)},
        {"root's directory below another user's as the work directory",
         {"--workdir", belowTheirs},
         20,
         workDirectory(belowTheirs, "Directory '" + theirs + "' on the path to it belongs to another user")},
        {"root's own work directory", {"--workdir", own}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> command{"/usr/bin/unshare", "-r"};
        std::vector<std::string> options{"--pidfile", path("l.pid")};
        options.insert(options.end(), c.options.begin(), c.options.end());
        for (const auto& arg : serviceArgs("lib/*.jar", options))
            command.push_back(arg);
        auto r = e2e::run(command, {}, "", 60s);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(c.message)) << r.out << r.err;
        if (c.exitCode == 0) {
            EXPECT_NE(std::string::npos, e2e::readFile(path("trace.txt")).find("property user.dir=" + own + "\n"))
                << e2e::readFile(path("trace.txt"));
        } else {
            EXPECT_FALSE(serviceRan()) << e2e::readFile(path("trace.txt"));
        }
        std::remove(path("trace.txt").c_str());
        EXPECT_FALSE(e2e::fileExists(path("l.pid")));
        EXPECT_EQ(0600u, factsOf(important).mode);
        EXPECT_EQ("mine\n", e2e::readFile(shared_ + "/svc.out"));
        expectVictimUnchanged();
    }
}

// A second hard link of root's link, placed in another user's directory,
// is not root's link there: not followed, wherever it stands in the path.
TEST_F(RootEnters, RootLinkWithASecondHardLinkIsNotFollowed) {
    const std::string att = path("att");
    ASSERT_EQ(0, mkdir(att.c_str(), 0755));
    ASSERT_EQ(0, chown(att.c_str(), kOtherUid, kOtherUid));
    const std::string rootLink = path("root-run");
    ASSERT_EQ(0, symlink(victim_.c_str(), rootLink.c_str()));
    // Where fs.protected_hardlinks is 0 another user can link root's link.
    ASSERT_EQ(0, linkat(AT_FDCWD, rootLink.c_str(), AT_FDCWD, (att + "/run").c_str(), 0));
    const std::string refused = "Symbolic link with more than one hard link, not followed";
    for (const std::string& via : {att + "/run", rootLink}) {
        SCOPED_TRACE(via);
        auto r = e2e::run(serviceArgs(kServiceJar, {"--pidfile", via + "/service.pid"}), {}, "", 60s);
        EXPECT_EQ(3, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos,
                  r.err.find("Cannot write file '" + via + "/service.pid'. Error: " + refused + "\n"))
            << r.out << r.err;
        EXPECT_FALSE(serviceRan());
        expectVictimUnchanged();
    }
    // With its single name again, root's link is followed.
    ASSERT_EQ(0, unlink((att + "/run").c_str()));
    auto r = e2e::run(serviceArgs(kServiceJar, {"--pidfile", rootLink + "/own.pid"}), {}, "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(serviceRan());
}

} // namespace
