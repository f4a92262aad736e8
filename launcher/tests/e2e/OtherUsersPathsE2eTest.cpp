// End-to-end tests of the launcher run as root beside the links, files and
// processes of another local user: no link of that user anywhere in the
// paths of the PID file, the technical log or the console files is followed;
// a killed launcher's PID file is never removed through a directory swapped
// for a link; a PID file that user could rewrite is never kept; and a stale
// PID file the service's account cannot write does not block its start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"
#include "OtherUsersRacer.h"

using namespace std::chrono_literals;

namespace {

using e2e::asOtherUser;
using e2e::contentsOf;
using e2e::kLauncher;
using e2e::kOtherUid;
using e2e::LauncherFiles;
using e2e::shell;
using e2e::withPath;

const std::string kRefused = "Symbolic link of another user, not followed";

using testsupport::factsOf;
using testsupport::FileFacts;

class OtherUsersPaths : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "these tests run the launcher as root beside another user's files";
        // Root's own files that the other user must not reach through the
        // launcher: a PID file, a log and a console file, and a directory.
        victim_ = path("root-only");
        ASSERT_EQ(0, mkdir(victim_.c_str(), 0700));
        ASSERT_EQ(0, mkdir((victim_ + "/sub").c_str(), 0700));
        for (const char* name : {"app.pid", "app.log", "app.out", "sub/app.pid"})
            e2e::writeFile(victim_ + "/" + name, std::string("root's ") + name + "\n");
        victimBefore_ = contentsOf(victim_);
    }

    void expectVictimUnchanged() {
        EXPECT_EQ(victimBefore_, contentsOf(victim_)) << "a file of root's was changed, renamed or created";
        EXPECT_EQ((std::map<std::string, std::string>{{"app.pid", "root's sub/app.pid\n"}}),
                  contentsOf(victim_ + "/sub"));
    }

    std::string victim_;
    std::map<std::string, std::string> victimBefore_;
};

// The reproduction: the other user's directory holds "run", a link to a
// directory of root's, and root runs the launcher with files under it.
TEST_F(OtherUsersPaths, DirectoryLinksOfAnotherUserAreRefusedAnywhereInThePath) {
    const std::string run = otherUsersLink("run", victim_, "att");
    const std::string runToSub = otherUsersLink("sub", victim_ + "/sub", "att");
    const std::string mine = path("mine");
    ASSERT_EQ(0, mkdir(mine.c_str(), 0755));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string file; // the refused path
        int exitCode;
        bool onStandardError;
        std::string message; // %s: the refused path
    } cases[] = {
        {"PID file",
         {"--pidfile", run + "/app.pid"},
         run + "/app.pid",
         3,
         true,
         "Cannot write file '%s'. Error: " + kRefused},
        {"PID file, link deeper",
         {"--pidfile", runToSub + "/app.pid"},
         runToSub + "/app.pid",
         3,
         true,
         "Cannot write file '%s'. Error: " + kRefused},
        {"new PID file",
         {"--pidfile", run + "/new.pid"},
         run + "/new.pid",
         3,
         true,
         "Cannot write file '%s'. Error: " + kRefused},
        {"log",
         {"--pidfile", mine + "/a.pid", "--clog", run + "/app.log"},
         run + "/app.log",
         1,
         false,
         "'--clog' destination '%s' is not accessible. Error: Cannot read file '%s'. Error: " + kRefused},
        {"log in a directory to create",
         {"--pidfile", mine + "/a.pid", "--clog", run + "/logs/app.log"},
         run + "/logs/app.log",
         1,
         false,
         "'--clog' destination '%s' is not accessible. Error: Cannot read file '%s'. Error: " + kRefused},
        {"console",
         {"--pidfile", mine + "/a.pid", "--cstd", run + "/app.out"},
         run + "/app.out",
         1,
         false,
         "'--cout' destination '%s' is not accessible. Error: Cannot read file '%s'. Error: " + kRefused},
        {"console in a directory to create",
         {"--pidfile", mine + "/a.pid", "--cout", run + "/out/o.txt"},
         run + "/out/o.txt",
         1,
         false,
         "'--cout' destination '%s' is not accessible. Error: Cannot read file '%s'. Error: " + kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service that would run returns at once.
        auto r = e2e::run(startArgs({"start=return"}, c.options), {}, "", 60s);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, (c.onStandardError ? r.err : r.out).find(withPath(c.message, c.file)))
            << r.out << r.err;
        expectVictimUnchanged();
        EXPECT_FALSE(e2e::fileExists(path("trace.txt"))) << "the service ran";
    }

    // The log named in launcher.yml: refused by the log itself, with its code.
    for (const std::string& log : {run + "/app.log", run + "/logs/app.log"}) {
        SCOPED_TRACE(log);
        const std::string program = programWithYml("launcher-parameters:\n  log-file: " + log + "\n");
        auto r = e2e::run({program, "start", "--jvmdll", "/nowhere/libjvm.so", "--jclasspath", "a.jar"}, {}, "", 30s);
        EXPECT_EQ(10, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Cannot create file '" + log + "'. Error: " + kRefused)) << r.err;
        expectVictimUnchanged();
    }
}

// Links of root's and of the user the launcher runs as are followed
// anywhere in the path, and the files end up where they lead.
TEST_F(OtherUsersPaths, OwnDirectoryLinksAreFollowed) {
    // Root's link, the launcher run as root.
    ASSERT_EQ(0, mkdir(path("real").c_str(), 0755));
    ASSERT_EQ(0, symlink(path("real").c_str(), path("root-link").c_str()));
    const std::string via = path("root-link");
    auto& p = start(startArgs(
        {}, {"--pidfile", via + "/app.pid", "--clog", via + "/logs/app.log", "--cstd", via + "/out/std.txt"}));
    const pid_t pid = waitForServiceStart(path("real/app.pid"));
    EXPECT_EQ(p.pid(), pid);
    EXPECT_TRUE(e2e::fileExists(path("real/out/std.txt")));
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", via + "/app.pid"}, {}, "", 60s);
    EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
    EXPECT_EQ(0, p.wait(60s));
    EXPECT_FALSE(e2e::fileExists(path("real/app.pid")));
    EXPECT_NE(std::string::npos, e2e::readFile(path("real/logs/app.log")).find("message=Normal exit exitCode=0"));

    // The other user's own link, the launcher run as that user.
    const std::string home = path("home");
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    ASSERT_EQ(0, chown(home.c_str(), kOtherUid, kOtherUid));
    ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'mkdir " + home + "/real && ln -s " + home + "/real " + home + "/run'"));
    e2e::writeFile(path("trace.txt"), "");
    ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
    std::vector<std::string> args = otherUsersCommand(startArgs(
        {}, {"--pidfile", home + "/run/app.pid", "--clog", home + "/run/app.log", "--cstd", home + "/run/std.txt"}));
    auto& q = start(args);
    const pid_t other = waitForServiceStart(home + "/real/app.pid");
    EXPECT_EQ(q.pid(), other);
    EXPECT_EQ(kOtherUid, factsOf(home + "/real/app.pid").owner);
    EXPECT_EQ(kOtherUid, factsOf(home + "/real/app.log").owner);
    // Root does not follow the other user's link to the PID file; that user
    // stops its own launcher.
    stop = e2e::run({kLauncher, "stop", "--pidfile", home + "/run/app.pid"}, {}, "", 60s);
    EXPECT_EQ(20, stop.exitCode) << stop.out << stop.err;
    EXPECT_NE(std::string::npos,
              (stop.out + stop.err).find("Cannot read file '" + home + "/run/app.pid'. Error: " + kRefused + "\n"))
        << stop.out << stop.err;
    EXPECT_TRUE(e2e::isAlive(other));
    stop = e2e::run(otherUsersCommand({kLauncher, "stop", "--pidfile", home + "/run/app.pid"}), {}, "", 60s);
    EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
    EXPECT_EQ(0, q.wait(60s));
    EXPECT_FALSE(e2e::fileExists(home + "/real/app.pid"));
}

// A process of the other user that swaps two names of that user's directory
// (a directory and a link) again and again while it is not paused; killed
// with the object.
class Swapper {
public:
    Swapper(const std::string& first, const std::string& second) : pid(fork()) {
        if (pid == 0) {
            if (!testsupport::becomeUser(kOtherUid))
                _exit(100);
            for (;;)
                renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
        }
    }
    ~Swapper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    bool started() const { return pid > 0; }
    // Returns once the swapper has stopped: no rename is under way then.
    void pause() {
        ::kill(pid, SIGSTOP);
        int status = 0;
        while (waitpid(pid, &status, WUNTRACED) == pid && !WIFSTOPPED(status)) {
        }
    }
    void resume() { ::kill(pid, SIGCONT); }

private:
    pid_t pid;
};

// After "stop --pid P --timeout 0" kills P, the stop command removes the
// PID file named in P's command line. P belongs to the other user, who
// swaps the PID file's directory with a link to root's directory while the
// stop runs; root's file, holding P's id as well, must survive every round.
TEST_F(OtherUsersPaths, KilledLaunchersPidFileIsNeverRemovedThroughASwappedDirectory) {
    const std::string att = path("att");
    ASSERT_EQ(0, mkdir(att.c_str(), 0755));
    ASSERT_EQ(0, chown(att.c_str(), kOtherUid, kOtherUid));
    const std::string d = att + "/d";
    const std::string swap = otherUsersLink("x", victim_, "att");
    ASSERT_EQ(0, shell(asOtherUser() + "mkdir " + d));
    const std::string shadow = victim_ + "/shadow";

    Swapper swapper(d, swap);
    ASSERT_TRUE(swapper.started());
    swapper.pause();
    constexpr int kRounds = 60;
    int removedOwn = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The directory back in its place while the target starts.
        struct stat info {};
        ASSERT_EQ(0, lstat(d.c_str(), &info));
        if (!S_ISDIR(info.st_mode)) {
            ASSERT_EQ(0, renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE));
        }
        e2e::Process target = e2e::Process::start(otherUsersCommand({STOP_TARGET_PROGRAM, "--ignore", "--pidfile",
                                                                     d + "/shadow", "--write-pid", d + "/shadow"}),
                                                  path("target.out"), path("target.err"));
        ASSERT_TRUE(e2e::waitForFileContaining(path("target.out"), "ready", 30s)) << e2e::readFile(path("target.err"));
        const std::string pid = std::to_string(target.pid());
        ASSERT_EQ(pid, e2e::readFile(d + "/shadow"));
        // Root's file holds the same id: only where it is decides.
        e2e::writeFile(shadow, pid);
        swapper.resume();
        auto r = e2e::run({kLauncher, "stop", "--pid", pid, "--timeout", "0"}, {}, "", 60s);
        swapper.pause();
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ(0u, r.err.find("Launcher with PID=" + pid + " was forced to stop")) << r.err;
        ASSERT_TRUE(e2e::fileExists(shadow)) << "root's file was removed: " << r.err;
        EXPECT_EQ(pid, e2e::readFile(shadow));
        if (r.err.find(" and its PID-file was removed") != std::string::npos)
            ++removedOwn;
        EXPECT_EQ(128 + SIGKILL, target.wait(30s));
        std::remove((path("target.out")).c_str());
    }
    // The target's own file was removed in the rounds where the directory
    // was in place.
    RecordProperty("ownFilesRemoved", removedOwn);
}

// A PID file its owner could rewrite after the start would let that user
// point root's stop at any process: another user's file, one with a second
// hard link and one writable by all are never kept as they are.
TEST_F(OtherUsersPaths, PidFilesOthersCouldRewriteAreReplaced) {
    const std::string svc = path("svc");
    ASSERT_EQ(0, mkdir(svc.c_str(), 0755));
    ASSERT_EQ(0, chown(svc.c_str(), kOtherUid, kOtherUid));
    struct Case {
        const char* name;
        std::string pidFile;
        std::string umask;
        bool replaced;
        std::string record;
    } cases[] = {
        {"another user's file", svc + "/app.pid", "022", true,
         "message=PID-file belongs to another user, replace it pidFilePath=%s, owner=65534"},
        {"a second hard link to root's file", path("linked.pid"), "022", true,
         "message=PID-file has more than one hard link, replace it pidFilePath=%s, links=2"},
        {"own file writable by all, umask 000", path("open.pid"), "000", true,
         "message=PID-file is this user's and no launcher holds it: replace it pidFilePath=%s"},
        {"new file, umask 000", path("new.pid"), "000", false, "message=Old PID-file is absent pidFilePath=%s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string precious = victim_ + "/app.pid";
        if (c.pidFile == svc + "/app.pid") {
            ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'printf 1 > " + c.pidFile + "'"));
        } else if (c.pidFile == path("linked.pid")) {
            ASSERT_EQ(0, link(precious.c_str(), c.pidFile.c_str()));
        } else if (c.pidFile == path("open.pid")) {
            e2e::writeFile(c.pidFile, "1", 0666);
            ASSERT_EQ(0, chmod(c.pidFile.c_str(), 0666));
        }
        const ino_t before = e2e::fileExists(c.pidFile) ? factsOf(c.pidFile).inode : 0;
        std::remove(path("trace.txt").c_str());
        const std::string log = path("launcher.log");
        std::vector<std::string> args{"/bin/sh", "-c", "umask " + c.umask + " && exec \"$0\" \"$@\""};
        for (const auto& a : startArgs({}, {"--pidfile", c.pidFile, "--clog", log}))
            args.push_back(a);
        auto& p = start(args);
        const pid_t pid = waitForServiceStart(c.pidFile);
        EXPECT_EQ(p.pid(), pid);
        const FileFacts after = factsOf(c.pidFile);
        EXPECT_EQ(0u, after.owner);
        EXPECT_EQ(0644u, after.mode);
        EXPECT_EQ(1u, after.links);
        if (before != 0) {
            EXPECT_EQ(c.replaced, after.inode != before);
        }
        expectVictimUnchanged();
        // The other user can no longer write the file.
        EXPECT_NE(0, shell(asOtherUser() + "sh -c 'printf 1 > " + c.pidFile + "' 2>/dev/null"));
        EXPECT_EQ(std::to_string(pid), e2e::readFile(c.pidFile));
        auto stop = e2e::run({kLauncher, "stop", "--pidfile", c.pidFile}, {}, "", 60s);
        EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
        EXPECT_EQ(0, p.wait(60s));
        EXPECT_NE(std::string::npos, e2e::readFile(log).find(withPath(c.record, c.pidFile))) << e2e::readFile(log);
    }
}

// A stale PID file left by root in a directory the service's account may
// write (root ran the service once): the account's launcher replaces it and
// starts, records why, and a stop reaches it.
TEST_F(OtherUsersPaths, UnwritableStalePidFileDoesNotBlockTheServiceAccount) {
    const std::string run = path("run");
    ASSERT_EQ(0, mkdir(run.c_str(), 0777));
    ASSERT_EQ(0, chmod(run.c_str(), 0777));
    const std::string pidFile = run + "/app.pid";
    const pid_t dead = [] {
        e2e::Process gone = e2e::Process::start({"/bin/true"}, "/dev/null", "/dev/null");
        gone.wait();
        return gone.pid();
    }();
    e2e::writeFile(pidFile, std::to_string(dead), 0644);
    const std::string log = run + "/launcher.log";
    e2e::writeFile(path("trace.txt"), "");
    ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
    auto& p = start(otherUsersCommand(startArgs({}, {"--pidfile", pidFile, "--clog", log})));
    const pid_t pid = waitForServiceStart(pidFile);
    EXPECT_EQ(p.pid(), pid);
    EXPECT_EQ(kOtherUid, factsOf(pidFile).owner);
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile}, {}, "", 60s);
    EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
    EXPECT_EQ(0, p.wait(60s));
    const std::string text = e2e::readFile(log);
    for (const std::string& record : std::vector<std::string>{
             "message=PID-file access error, delete it pidFilePath=%s, formatError=(13) Permission denied\n",
             "message=Process referenced in PID-file is not running, delete old PID-file pidFilePath=%s, pid=" +
                 std::to_string(dead) + "\n",
             "message=Stale PID-file was replaced by a new one pidFilePath=%s\n",
             "message=PID-file is locked pidFilePath=%s\n",
         }) {
        EXPECT_NE(std::string::npos, text.find(withPath(record, pidFile))) << text;
    }
    EXPECT_EQ(std::string::npos, text.find("Old PID-file is absent")) << "the file was there";
}

// The other user's process that renames root's log, as soon as it appears in
// that user's directory, to another name there (the PID file's turn file, or
// the PID file itself). It runs on the launcher's processor with a real-time
// priority: the launcher's creation of the log wakes it, and it runs before
// the launcher's next step, so the rename comes before the launcher takes
// the PID file's lock. What it did: "renamed <inode>", or why it did not.
std::string startLogRenamer(e2e::OtherUsersRacer& racer, const std::string& directory, const std::string& log,
                            const std::string& to, int processor) {
    const auto beside = [processor]() {
        struct sched_param priority {};
        priority.sched_priority = 10;
        if (!e2e::runOn(processor) || sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
            return std::string("cannot run beside the launcher: ") + std::strerror(errno);
        return std::string();
    };
    const auto rename = [directory, log, to](const e2e::RacerControl& control) {
        const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int watch = inotify_init1(IN_CLOEXEC);
        if (dir < 0 || watch < 0 || inotify_add_watch(watch, directory.c_str(), IN_CREATE) < 0)
            return std::string("cannot watch the directory: ") + std::strerror(errno);
        if (!control.tellReady())
            return std::string("cannot report ready");
        alignas(struct inotify_event) char events[8192];
        for (;;) {
            struct pollfd wait {
                watch, POLLIN, 0
            };
            if (poll(&wait, 1, 60000) != 1)
                return std::string("the log did not appear");
            const ssize_t n = ::read(watch, events, sizeof(events));
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (event->len == 0 || std::string(event->name) != log)
                    continue;
                // Only the launcher makes the log, and renames nothing here.
                struct stat info {};
                if (fstatat(dir, log.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                    return std::string("cannot examine the log: ") + std::strerror(errno);
                if (renameat(dir, log.c_str(), dir, to.c_str()) != 0)
                    return std::string("cannot rename the log: ") + std::strerror(errno);
                return "renamed " + std::to_string(info.st_ino);
            }
        }
    };
    return racer.start(rename, beside);
}

// What the process's descriptor open on the file with the inode reads, from
// its start; empty when it holds none.
std::string readThroughDescriptorOf(pid_t pid, ino_t inode) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : testsupport::namesIn(fds)) {
        struct stat info {};
        if (stat((fds + "/" + fd).c_str(), &info) == 0 && info.st_ino == inode && S_ISREG(info.st_mode))
            return e2e::readFile(fds + "/" + fd);
    }
    return std::string();
}

// The owner of the directory of root's log and PID file renames the log to
// the PID file's turn file or to the PID file itself: an earlier log before
// the start, or the new one as soon as the launcher makes it. The log is
// never emptied, made the PID file or given another mode, the PID file holds
// just the launcher's id, and a stop by the PID file works.
TEST_F(OtherUsersPaths, RootsLogNeverBecomesThePidFile) {
    struct Case {
        const char* name;
        const char* renamedTo;
        bool earlierLog; // else the new log, as soon as it appears
    } cases[] = {
        {"an earlier log at the turn file", "p.pid.new", true},
        {"an earlier log at the PID file", "p.pid", true},
        {"the new log at the turn file", "p.pid.new", false},
        {"the new log at the PID file", "p.pid", false},
    };
    cpu_set_t allowed;
    const int processor = e2e::lastAllowedProcessor(allowed);
    ASSERT_LE(0, processor) << std::strerror(errno);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d = path("logs-" + std::to_string(++number));
        ASSERT_EQ(0, mkdir(d.c_str(), 0755));
        ASSERT_EQ(0, chown(d.c_str(), kOtherUid, kOtherUid));
        const std::string pidFile = d + "/p.pid";
        const std::string renamed = d + "/" + c.renamedTo;
        // A stale PID file of an earlier run, or of the other user.
        ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'printf 1 > " + pidFile + "'"));
        const std::string earlier = "2026/01/01-00:00:00.000,SYSTEM,0,level=INFO,message=root's earlier log\n";
        int kept = -1;
        e2e::OtherUsersRacer renamer;
        if (c.earlierLog) {
            e2e::writeFile(d + "/old.log", earlier, 0640);
            ASSERT_EQ(0, chmod((d + "/old.log").c_str(), 0640));
            ASSERT_EQ(0, shell(asOtherUser() + "mv " + d + "/old.log " + renamed));
            kept = open(renamed.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_LE(0, kept);
        } else {
            ASSERT_EQ("", startLogRenamer(renamer, d, "l.log", c.renamedTo, processor));
        }
        std::remove(path("trace.txt").c_str());
        // The launcher starts on the renamer's processor.
        ASSERT_TRUE(e2e::runOn(processor));
        auto& p = start(startArgs({}, {"--pidfile", pidFile, "--clog", d + "/l.log"}));
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(allowed), &allowed));
        ASSERT_TRUE(e2e::waitForFileContaining(path("trace.txt"), "start thread=", 60s))
            << e2e::readFile(path("err.txt"));
        EXPECT_EQ(std::to_string(p.pid()), e2e::readFile(pidFile));
        const FileFacts now = factsOf(pidFile);
        EXPECT_EQ(0644u, now.mode);
        EXPECT_EQ(0u, now.owner);
        if (c.earlierLog) {
            struct stat log {};
            ASSERT_EQ(0, fstat(kept, &log));
            EXPECT_NE(log.st_ino, now.inode) << "the log became the PID file";
            EXPECT_EQ(0640u, log.st_mode & 07777) << "the log was given other rights";
            char buffer[256];
            const ssize_t n = pread(kept, buffer, sizeof(buffer), 0);
            EXPECT_EQ(earlier, std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)) << "the log was written";
            close(kept);
        } else {
            const std::string did = renamer.stop();
            ASSERT_EQ(0u, did.find("renamed ")) << did;
            const ino_t log = static_cast<ino_t>(std::stoull(did.substr(8)));
            EXPECT_NE(log, now.inode) << "the log became the PID file";
            // Renamed or removed meanwhile, it is still the launcher's open
            // log, which starts with the start's first records.
            const std::string text = readThroughDescriptorOf(p.pid(), log);
            EXPECT_TRUE(std::regex_search(text, e2e::recordForm(), std::regex_constants::match_continuous))
                << "the log was emptied: " << text;
            // Whether the launcher found the log at the name it was renamed
            // to (the rename came before the lock, as it should).
            const bool found =
                text.find(std::string(c.renamedTo) == "p.pid"
                              ? "message=PID-file is this user's and no launcher holds it: replace it"
                              : "message=PID-file's turn file was left by a launcher that ended") != std::string::npos;
            RecordProperty(std::string("renamedBeforeTheLock") + (number == 3 ? "ToTheTurnFile" : "ToThePidFile"),
                           found ? 1 : 0);
        }
        auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile}, {}, "", 60s);
        EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
        EXPECT_EQ(0, p.wait(60s));
    }
}

} // namespace
