// End-to-end tests of what a root launcher trusts beside another local
// user's files and processes: root's stop acts only on a PID file that a
// launcher leaves, and removes a killed process's PID file only when that
// process's user owns it; left-overs at the PID file's turn file ("<name>.new")
// and a log copy number that cannot grow never block a start; a stale PID
// file naming a zombie or the launcher itself is recorded as not running;
// root of a user namespace trusts the real root's directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"

using namespace std::chrono_literals;

namespace {

using e2e::asOtherUser;
using e2e::kLauncher;
using e2e::kOtherUid;
using e2e::LauncherFiles;
using e2e::shell;
using e2e::withPath;
using testsupport::factsOf;

class RootTrust : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "these tests run the launcher as root beside another user's files";
    }

    // A directory of the other user in the test's directory.
    std::string otherUsersDirectory(const std::string& name) {
        const std::string directory = path(name);
        EXPECT_EQ(0, mkdir(directory.c_str(), 0755));
        EXPECT_EQ(0, chown(directory.c_str(), kOtherUid, kOtherUid));
        return directory;
    }

    // A process of root's that a stop signal ends (the stand-in target).
    e2e::Process& rootsProcess(std::string name) {
        name += std::to_string(++started_);
        processes_.push_back(
            e2e::Process::start({STOP_TARGET_PROGRAM}, path(name + ".out"), path(name + ".err"), {}, ""));
        EXPECT_TRUE(e2e::waitForFileContaining(path(name + ".out"), "ready", 30s));
        return processes_.back();
    }

    // A process of the other user, started with the arguments, that is ready.
    e2e::Process& otherUsersProcess(std::string name, const std::vector<std::string>& args) {
        name += std::to_string(++started_);
        std::vector<std::string> command{STOP_TARGET_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        processes_.push_back(
            e2e::Process::start(otherUsersCommand(command), path(name + ".out"), path(name + ".err"), {}, ""));
        EXPECT_TRUE(e2e::waitForFileContaining(path(name + ".out"), "ready", 30s))
            << e2e::readFile(path(name + ".err"));
        return processes_.back();
    }

    // Numbers the output files of the processes started.
    int started_ = 0;
};

// Root's stop acts on a PID file only when it is what a launcher leaves: a
// regular file with a single link that neither group nor others can write.
// The attacks: the other user turns a root-owned file it can write (a
// log copy made under umask 000) into the PID file, writes the id of a
// process of root's into it and holds its lock; and another service's PID
// file hard-linked at this service's path (where fs.protected_hardlinks is
// 0 the other user can make that link; here root makes it). Refused with
// the not-permitted message and 12; nothing is signalled.
TEST_F(RootTrust, RootsStopActsOnlyOnAPidFileALauncherLeaves) {
    const std::string svc = otherUsersDirectory("svc");
    struct Case {
        const char* name;
        mode_t mode;
        gid_t group;
    } writable[] = {
        {"writable by others", 0666, 0},
        {"writable by the other user's group", 0664, kOtherUid},
    };
    for (const Case& c : writable) {
        SCOPED_TRACE(c.name);
        e2e::Process& victim = rootsProcess("victim");
        const std::string pid = std::to_string(victim.pid());
        // Root's file, the other user renames it and writes root's process into it.
        const std::string copy = svc + "/app.log.1";
        const std::string pidFile = svc + "/app.pid";
        e2e::writeFile(copy, "old records\n");
        ASSERT_EQ(0, chown(copy.c_str(), 0, c.group));
        ASSERT_EQ(0, chmod(copy.c_str(), c.mode));
        ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'mv " + copy + " " + pidFile + " && printf " + pid + " > " + pidFile +
                           "'"));
        ASSERT_EQ(0u, factsOf(pidFile).owner);
        e2e::Process& holder = otherUsersProcess("holder", {"--write-lock", pidFile});
        auto stop = e2e::run({kLauncher, "stop", "--pidfile", pidFile, "--timeout", "500"}, {}, "", 60s);
        EXPECT_EQ(12, stop.exitCode) << stop.out << stop.err;
        EXPECT_EQ("Launcher is not permitted to stop process with PID=" + pid + "\n", stop.err);
        EXPECT_TRUE(e2e::isAlive(victim.pid())) << "root's process was signalled";
        EXPECT_EQ(pid, e2e::readFile(pidFile)) << "the file is left as it is";
        holder.kill();
        victim.kill();
        std::remove(pidFile.c_str());
    }

    // Service B runs; its PID file is hard-linked at service A's path.
    const std::string bPidFile = path("b.pid");
    const std::string aPidFile = path("a.pid");
    auto& b = start(startArgs({}, {"--pidfile", bPidFile}));
    const pid_t bPid = waitForServiceStart(bPidFile);
    ASSERT_EQ(b.pid(), bPid);
    ASSERT_EQ(0, link(bPidFile.c_str(), aPidFile.c_str()));
    auto stop = e2e::run({kLauncher, "stop", "--pidfile", aPidFile}, {}, "", 60s);
    EXPECT_EQ(12, stop.exitCode) << stop.out << stop.err;
    EXPECT_EQ("Launcher is not permitted to stop process with PID=" + std::to_string(bPid) + "\n", stop.err);
    EXPECT_TRUE(e2e::isAlive(bPid)) << "service B was stopped through A's PID file";
    // Once the second name is gone, B's own stop reaches it.
    ASSERT_EQ(0, unlink(aPidFile.c_str()));
    stop = e2e::run({kLauncher, "stop", "--pidfile", bPidFile}, {}, "", 60s);
    EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
    EXPECT_EQ(0, b.wait(60s));
}

// After "stop --pid P --timeout 0" kills P, the PID file named on P's
// command line is removed only when P's user owns it. The attack: the
// other user's process names root's file, which holds exactly P (a stale
// file whose number came round again). P's own file is removed as before.
TEST_F(RootTrust, KilledProcessesPidFileIsRemovedOnlyWhenItsUserOwnsIt) {
    const std::string rootOnly = path("root-only");
    ASSERT_EQ(0, mkdir(rootOnly.c_str(), 0700));
    const std::string shadow = rootOnly + "/shadow";
    const std::string svc = otherUsersDirectory("svc");
    const std::string own = svc + "/own.pid";
    struct Case {
        const char* name;
        std::string pidFile;
        bool removed;
    } cases[] = {
        {"root's file holding its id", shadow, false},
        {"its own file", own, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--ignore", "--pidfile", c.pidFile};
        if (c.pidFile == own) {
            args.push_back("--write-pid");
            args.push_back(own);
        }
        e2e::Process& target = otherUsersProcess("target", args);
        const std::string pid = std::to_string(target.pid());
        if (c.pidFile == shadow) {
            e2e::writeFile(shadow, pid);
        }
        ASSERT_EQ(pid, e2e::readFile(c.pidFile));
        auto stop = e2e::run({kLauncher, "stop", "--pid", pid, "--timeout", "0"}, {}, "", 60s);
        EXPECT_EQ(0, stop.exitCode) << stop.out << stop.err;
        EXPECT_EQ("Launcher with PID=" + pid + " was forced to stop" +
                      (c.removed ? " and its PID-file was removed\n" : " but its PID-file was not removed\n"),
                  stop.err);
        EXPECT_EQ(!c.removed, e2e::fileExists(c.pidFile));
        EXPECT_EQ(128 + SIGKILL, target.wait(30s));
    }
    EXPECT_EQ(std::to_string(processes_.front().pid()), e2e::readFile(shadow)) << "root's file was changed";
}

// A stale PID file that must be replaced goes through its turn file
// "<name>.new". Whatever lies there and is not the launcher's own (another
// user's link or locked file, a file root left behind) is removed and made
// anew: the start goes on at once instead of failing with 3.
TEST_F(RootTrust, TurnFileLeftOversDoNotBlockTheStart) {
    const std::string svc = otherUsersDirectory("svc");
    const std::string rootsFile = path("roots-file");
    e2e::writeFile(rootsFile, "root's data\n");
    const std::string pidFile = svc + "/app.pid";
    const std::string turn = pidFile + ".new";
    // The other user's stale PID file, which root replaces.
    const auto othersStaleFile = [&] { ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'printf 1 > " + pidFile + "'")); };
    struct Case {
        const char* name;
        bool asOtherUser;                  // the launcher runs as the other user
        std::function<void()> leaveBehind; // the stale PID file and what lies at .new
    } cases[] = {
        {"the other user's link at .new", false,
         [&] {
             othersStaleFile();
             ASSERT_EQ(0, shell(asOtherUser() + "ln -s " + rootsFile + " " + turn));
         }},
        {"the other user's write-locked .new", false,
         [&] {
             othersStaleFile();
             ASSERT_EQ(0, shell(asOtherUser() + "sh -c 'printf x > " + turn + "'"));
             otherUsersProcess("locker", {"--write-lock", turn});
         }},
        {"root's .new left by a killed root launcher, launcher of the service account", true,
         [&] {
             // Root's stale file and root's turn file in the account's directory.
             e2e::writeFile(pidFile, "1", 0644);
             e2e::writeFile(turn, "", 0600);
             e2e::writeFile(path("trace.txt"), "");
             ASSERT_EQ(0, chown(path("trace.txt").c_str(), kOtherUid, kOtherUid));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path("trace.txt").c_str());
        std::remove(pidFile.c_str());
        c.leaveBehind();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(e2e::fileExists(turn)) << "the row left nothing at .new";
        std::vector<std::string> args = startArgs({"start=return"}, {"--pidfile", pidFile});
        if (c.asOtherUser)
            args = otherUsersCommand(args);
        // Started in the test's directory, root's own.
        auto r = e2e::run(args, {}, dir_.path(), 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(e2e::waitForFileContaining(path("trace.txt"), "start thread=", 1s)) << "the service did not run";
        EXPECT_FALSE(e2e::fileExists(pidFile)) << "removed at the end";
        EXPECT_EQ("root's data\n", e2e::readFile(rootsFile));
        for (auto& p : processes_)
            p.kill();
        processes_.clear();
        std::remove(turn.c_str());
    }
}

// A numbered log copy whose number cannot grow any more is left alone and
// not counted; once it made every later start exit 10.
TEST_F(RootTrust, LogCopyNumberThatCannotGrowDoesNotBlockTheStart) {
    const std::string logs = path("logs");
    ASSERT_EQ(0, mkdir(logs.c_str(), 0755));
    e2e::writeFile(logs + "/app.log", "previous run\n");
    e2e::writeFile(logs + "/app.log.9223372036854775807", "placed there\n");
    auto r = e2e::run(startArgs({"start=return"}, {"--clog", logs + "/app.log"}), {}, "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("previous run\n", e2e::readFile(logs + "/app.log.1"));
    EXPECT_EQ("placed there\n", e2e::readFile(logs + "/app.log.9223372036854775807"));
    EXPECT_NE(std::string::npos, e2e::readFile(logs + "/app.log").find("message=Normal exit exitCode=0"));
}

// A copy numbered one before the last number: the first start takes the
// last number, and every later one ended with 10 ("Value too large", no
// number shown). Each later start now takes the smallest free number, and
// no copy is replaced.
TEST_F(RootTrust, LogCopyOneBeforeTheLastNumberDoesNotBlockLaterStarts) {
    const std::string logs = path("logs");
    ASSERT_EQ(0, mkdir(logs.c_str(), 0755));
    e2e::writeFile(logs + "/launcher.log", "before the starts\n");
    e2e::writeFile(logs + "/launcher.log.9223372036854775806", "placed there\n");
    const std::string copies[] = {"launcher.log.9223372036854775807", "launcher.log.1", "launcher.log.2"};
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        const std::string previous = e2e::readFile(logs + "/launcher.log");
        auto r = e2e::run(startArgs({"start=return"}, {"--clog", logs + "/launcher.log"}), {}, dir_.path(), 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ(previous, e2e::readFile(logs + "/" + copy)) << "the log before this start";
        EXPECT_NE(std::string::npos, e2e::readFile(logs + "/launcher.log").find("message=Normal exit exitCode=0"));
    }
    EXPECT_EQ("placed there\n", e2e::readFile(logs + "/launcher.log.9223372036854775806"));
    EXPECT_EQ("before the starts\n", e2e::readFile(logs + "/launcher.log.9223372036854775807"));
}

// A stale PID file that names a zombie (a process that ended and was not
// reaped) or the launcher's own id (a restarted container gives it again)
// names no running process, and the log says so.
TEST_F(RootTrust, StalePidFileNamingAZombieOrTheLauncherItselfIsNotRunning) {
    const pid_t zombie = fork();
    if (zombie == 0)
        _exit(0);
    ASSERT_GT(zombie, 0);
    ASSERT_TRUE(e2e::waitUntil([&] {
        const std::string status = e2e::readFile("/proc/" + std::to_string(zombie) + "/status");
        return status.find("State:\tZ") != std::string::npos;
    }));
    const std::string log = path("launcher.log");
    const std::string zombiePidFile = path("zombie.pid");
    e2e::writeFile(zombiePidFile, std::to_string(zombie));
    auto r = e2e::run(startArgs({"start=return"}, {"--pidfile", zombiePidFile, "--clog", log}), {}, "", 60s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    std::string text = e2e::readFile(log);
    EXPECT_NE(std::string::npos,
              text.find(withPath("message=Process referenced in PID-file is not running, delete old PID-file "
                                 "pidFilePath=%s, pid=" +
                                     std::to_string(zombie) + "\n",
                                 zombiePidFile)))
        << text;
    waitpid(zombie, nullptr, 0);

    // The shell writes its own id, then becomes the launcher.
    const std::string ownPidFile = path("own.pid");
    std::vector<std::string> args{"/bin/sh", "-c", "printf $$ > '" + ownPidFile + "' && exec \"$0\" \"$@\""};
    for (const auto& a : startArgs({"start=return"}, {"--pidfile", ownPidFile, "--clog", log}))
        args.push_back(a);
    auto& p = start(args);
    EXPECT_EQ(0, p.wait(60s));
    text = e2e::readFile(log);
    EXPECT_NE(std::string::npos,
              text.find(withPath("message=Process referenced in PID-file is not running, delete old PID-file "
                                 "pidFilePath=%s, pid=" +
                                     std::to_string(p.pid()) + "\n",
                                 ownPidFile)))
        << text;
}

// The reproduction: root of a user namespace that maps only the account that
// made it (unshare -r) sees "/" and every directory of the real root as the
// overflow uid, so every start was refused ("Directory of another user"),
// even from "/" with a work directory. Such a root has no privilege over
// those directories: they count as root's there, and the start runs. The
// account's own directory, root's inside the namespace, takes its files.
TEST_F(RootTrust, RootOfANamespaceThatMapsOneAccountRunsOnTheRealRootsPath) {
    const std::string work = path("work");
    ASSERT_EQ(0, mkdir(work.c_str(), 0755));
    const std::string own = otherUsersDirectory("own");
    const std::vector<std::string> command =
        otherUsersCommand({"/usr/bin/unshare", "-r",           kLauncher,      "start",
                           "--javahome",       e2e::kJdk,      "--jclasspath", e2e::kServiceJar,
                           "--jifaceclass",    "e2e.Service",  "--jifacearg",  "trace=" + own + "/trace.txt",
                           "--jifacearg",      "start=return", "--jifacearg",  "property=user.dir",
                           "--workdir",        work,           "--pidfile",    own + "/l.pid",
                           "--clog",           own + "/l.log"});
    auto r = e2e::run(command, {}, "/", 120s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, e2e::readFile(own + "/trace.txt").find("property user.dir=" + work + "\n"))
        << e2e::readFile(own + "/trace.txt");
    EXPECT_NE(std::string::npos, e2e::readFile(own + "/l.log").find("message=Normal exit exitCode=0"))
        << e2e::readFile(own + "/l.log");
}

} // namespace
