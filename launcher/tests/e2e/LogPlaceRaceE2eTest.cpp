// End-to-end race test of where a root launcher writes its log and its
// console file after the command line found their directory. The other user
// owns a directory D with two directories of their own, D/a and D/b; the
// launcher is started with --clog D/a/logs/l.log (and --cout
// D/a/logs/o.txt), logs missing, so root makes it. While the launcher runs,
// the other user exchanges D/a and D/b back and forth, or root's logs and a
// directory of their own, or removes root's logs while it is still empty (with
// or without a directory of their own named "logs (deleted)" beside it).
// Whatever the moment, each file the start writes lies in a directory root
// made in that start, as it made it; or the start ends with the documented
// code and reason. A log in the other user's directory, in a directory that
// was there before the start, or in a directory root named "... (deleted)"
// is a fault. This is a correctness test: every start must come out right,
// however the two processes are scheduled.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LauncherFilesFixture.h"
#include "OtherUsersRacer.h"

using namespace std::chrono_literals;

namespace {

using e2e::kOtherUid;
using e2e::LauncherFiles;
using e2e::runOn;

const std::string kReplaced = "Directory made by the launcher was replaced by another, not entered";
const std::string kCannotRead = "Cannot read file";
const std::string kCannotCreate = "Cannot create file";
const std::string kNoSuchFile = "(2) No such file or directory";
// The directory root makes, the other user's directory it is exchanged with,
// and the name of the path read back from a removed directory.
const std::string kMade = "logs";
const std::string kOwn = "own";
const std::string kDeletedName = "logs (deleted)";

// What the other user does.
enum class Action {
    ExchangeAbove, // exchanges D/a and D/b
    ExchangeMade,  // exchanges root's logs and D/a/own
    RemoveMade,    // removes root's logs
};

// When it does it.
enum class Moment {
    // Back and forth, as fast as it can, from before the launcher starts.
    Throughout,
    // Back and forth, as fast as it can, from the moment root's logs appears
    // (spinning on a non-blocking inotify descriptor).
    FromAppearance,
    // Once, as soon as root's logs appears, waiting blocked on the
    // launcher's processor: the launcher's step wakes it, and it runs before
    // the launcher's next step.
    OnceBeside,
    // Once, as soon as root's logs appears, spinning.
    OnceSpinning,
};

struct Plan {
    const char* name;
    Action action;
    Moment moment;
    bool console; // --cout D/a/logs/o.txt besides the log
    // What lies in the other user's directories before the start: a logs of
    // root's in D/b, as an earlier start left it (only with the log alone:
    // the second path the command line finds could lead there by right), and
    // a directory of the other user's named "logs (deleted)" in D/a.
    bool earlierLogsInB;
    bool deletedNameTaken;
};

const Plan kPlans[] = {
    {"D/a and D/b exchanged back and forth throughout the start", Action::ExchangeAbove, Moment::Throughout, true,
     false, false},
    {"D/a and D/b exchanged back and forth from the moment root's logs appears, an earlier start's logs in D/b",
     Action::ExchangeAbove, Moment::FromAppearance, false, true, false},
    {"D/a and D/b exchanged once as root's logs appears, beside the launcher, an earlier start's logs in D/b",
     Action::ExchangeAbove, Moment::OnceBeside, false, true, false},
    {"root's logs exchanged back and forth with the user's own directory from the moment it appears",
     Action::ExchangeMade, Moment::FromAppearance, true, false, false},
    {"root's logs exchanged once with the user's own directory as it appears, beside the launcher",
     Action::ExchangeMade, Moment::OnceBeside, true, false, false},
    {"root's logs removed as soon as it appears", Action::RemoveMade, Moment::OnceSpinning, false, false, false},
    {"root's logs removed as soon as it appears, beside the launcher", Action::RemoveMade, Moment::OnceBeside, false,
     false, false},
    {"root's logs removed as soon as it appears, the user's own \"logs (deleted)\" beside it", Action::RemoveMade,
     Moment::OnceSpinning, false, false, true},
    {"root's logs removed as soon as it appears, beside the launcher, the user's own \"logs (deleted)\" beside it",
     Action::RemoveMade, Moment::OnceBeside, false, false, true},
};

// The racer's body, as the other user, for the start below base: what it
// did.
std::string race(const std::string& base, const Plan& plan, int processor, const e2e::RacerControl& control) {
    const bool beside = plan.moment == Moment::OnceBeside;
    if (beside && !runOn(processor))
        return std::string("cannot run on the launcher's processor: ") + std::strerror(errno);
    const int above = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (above < 0 || watch < 0)
        return std::string("cannot open the directories: ") + std::strerror(errno);
    // Each watched directory's descriptor, by watch: root's logs may appear
    // in D/a or, once D/a and D/b were exchanged, in D/b.
    std::map<int, int> watched;
    for (const char* name : {"a", "b"}) {
        const std::string directory = base + "/" + name;
        const int held = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int added = inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MOVED_TO);
        if (held < 0 || added < 0)
            return "cannot watch " + directory + ": " + std::strerror(errno);
        watched[added] = held;
    }
    if (!control.tellReady())
        return "cannot report ready";

    // The directory root's logs appeared in, once it did.
    int made = -1;
    unsigned long exchanges = 0;
    std::string did;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    alignas(struct inotify_event) char events[8192];
    for (unsigned long turn = 0;; ++turn) {
        if (beside && made < 0) {
            struct pollfd wait[] = {{watch, POLLIN, 0}, {control.stopping, POLLIN, 0}};
            if (poll(wait, 2, 60000) <= 0 || wait[1].revents != 0)
                break;
        } else if (turn % 64 == 0 && (control.stopAsked() || std::chrono::steady_clock::now() >= deadline)) {
            break;
        }
        if (made < 0) {
            const ssize_t n = ::read(watch, events, sizeof(events));
            for (ssize_t at = 0; n > 0 && at < n && made < 0;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (event->len > 0 && event->name == kMade)
                    made = watched[event->wd];
            }
        }
        const bool throughout = plan.moment == Moment::Throughout && plan.action == Action::ExchangeAbove;
        if (made < 0 && !throughout)
            continue;
        int result = 0;
        switch (plan.action) {
        case Action::ExchangeAbove:
            result = renameat2(above, "a", above, "b", RENAME_EXCHANGE);
            break;
        case Action::ExchangeMade:
            result = renameat2(made, kMade.c_str(), made, kOwn.c_str(), RENAME_EXCHANGE);
            break;
        case Action::RemoveMade:
            result = unlinkat(made, kMade.c_str(), AT_REMOVEDIR);
            break;
        }
        if (result != 0) {
            did = std::string("could not act: ") + std::strerror(errno);
        } else if (plan.action == Action::RemoveMade) {
            did = "removed root's logs";
        } else if (++exchanges == 1 && (plan.moment == Moment::OnceBeside || plan.moment == Moment::OnceSpinning)) {
            did = "exchanged once";
        }
        if (!did.empty()) {
            // Done: waits, off the processor, until the test stops it.
            struct pollfd end {
                control.stopping, POLLIN, 0
            };
            poll(&end, 1, 60000);
            break;
        }
    }
    if (did.empty())
        did = exchanges > 0 ? "exchanged " + std::to_string(exchanges) + " times" : "did nothing: logs never appeared";
    return did;
}

std::string describe(const std::string& path, const struct stat& info) {
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + " (owner " + std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid) + ", mode " +
           mode + ")";
}

// Which directory a directory entry names.
using Identity = std::pair<dev_t, ino_t>;

// A file below D (root wrote it: the racer writes none) and the directory it
// lies in.
struct Written {
    std::string file;
    std::string directory;
    struct stat directoryInfo;
};

// The directories below directory with what lstat says of them, and the
// files in them.
void walk(const std::string& directory, const struct stat& info, std::vector<Written>& files,
          std::vector<std::pair<std::string, struct stat>>& directories) {
    directories.push_back({directory, info});
    for (const std::string& name : testsupport::namesIn(directory)) {
        const std::string full = directory + "/" + name;
        struct stat entry {};
        if (lstat(full.c_str(), &entry) != 0)
            continue;
        if (S_ISDIR(entry.st_mode)) {
            walk(full, entry, files, directories);
        } else {
            files.push_back({full, directory, info});
        }
    }
}

// How a start came out.
enum class Outcome {
    Written,           // ended with its code, each file in a directory root made in that start
    Replaced,          // ended with 1 (or 10) and said the directory it made was replaced
    Unreadable,        // ended with 1: the command line could not read the directory it found
    RemovedAfterCheck, // ended with 10: the log could not be created in the removed directory
    Misplaced,         // a file of root's where it must not be, or a directory of root's named "... (deleted)"
    Other,             // any other end
};

const char* nameOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Written:
        return "written into the directory root made";
    case Outcome::Replaced:
        return "refused: the directory made was replaced";
    case Outcome::Unreadable:
        return "refused by the command line: cannot read the directory found";
    case Outcome::RemovedAfterCheck:
        return "log not created: the directory was removed after the check";
    case Outcome::Misplaced:
        return "A FILE OF ROOT'S WHERE IT MUST NOT BE";
    case Outcome::Other:
        return "OTHER END";
    }
    return "?";
}

class LogPlaceRace : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "the launcher runs as root beside another user's directory";
        processor_ = e2e::lastAllowedProcessor(allowed_);
        ASSERT_LE(0, processor_) << std::strerror(errno);
    }

    // A start of the launcher: quick (no JVM library in the Java home, so it
    // ends with 4 once the log is written) or of the e2e service (0).
    struct Start {
        bool service;
        int passCode;
    };
    static constexpr Start kQuick{false, 4};
    static constexpr Start kService{true, 0};

    std::vector<std::string> argsOf(const std::string& base, const Start& start, bool console) const {
        std::vector<std::string> args{e2e::kLauncher,  "start",
                                      "--clog",        base + "/a/logs/l.log",
                                      "--javahome",    start.service ? e2e::kJdk : path("no-jdk"),
                                      "--jclasspath",  e2e::kServiceJar,
                                      "--jifaceclass", "e2e.Service",
                                      "--jifacearg",   "start=return",
                                      "--pidfile",     path("l.pid")};
        if (console) {
            args.push_back("--cout");
            args.push_back(base + "/a/logs/o.txt");
        }
        return args;
    }

    // Makes a directory of the other user's.
    static void makeOthers(const std::string& directory) {
        ASSERT_EQ(0, mkdir(directory.c_str(), 0755)) << directory;
        ASSERT_EQ(0, chown(directory.c_str(), kOtherUid, kOtherUid)) << directory;
    }

    // One start below a new D, against a racer with the plan when there is
    // one; how it came out.
    Outcome startOnce(int number, const Start& start, const Plan* plan) {
        const std::string base = path("d" + std::to_string(number < 0 ? 1000000 - number : number));
        const bool console = plan == nullptr || plan->console;
        for (const std::string& d : {base, base + "/a", base + "/b", base + "/a/" + kOwn})
            makeOthers(d);
        if (plan != nullptr && plan->deletedNameTaken)
            makeOthers(base + "/a/" + kDeletedName);
        if (plan != nullptr && plan->earlierLogsInB) {
            const std::string earlier = base + "/b/" + kMade;
            EXPECT_EQ(0, mkdir(earlier.c_str(), madeMode_));
            EXPECT_EQ(0, chmod(earlier.c_str(), madeMode_));
        }
        // What was there before the start, held open so that no directory
        // root makes in it can take the number of one that is gone.
        std::set<Identity> before;
        std::vector<int> held;
        {
            std::vector<Written> files;
            std::vector<std::pair<std::string, struct stat>> directories;
            struct stat info {};
            EXPECT_EQ(0, lstat(base.c_str(), &info));
            walk(base, info, files, directories);
            for (const auto& d : directories) {
                before.insert({d.second.st_dev, d.second.st_ino});
                held.push_back(open(d.first.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
        }

        e2e::OtherUsersRacer racer;
        if (plan != nullptr) {
            const int processor = processor_;
            const std::string notReady =
                racer.start([&](const e2e::RacerControl& control) { return race(base, *plan, processor, control); });
            if (!notReady.empty()) {
                ADD_FAILURE() << notReady;
                return Outcome::Other;
            }
        }
        // Beside the racer, the launcher runs on the racer's processor (and
        // so does this process meanwhile, which only waits for it).
        const bool beside = plan != nullptr && plan->moment == Moment::OnceBeside;
        if (beside && !runOn(processor_))
            ADD_FAILURE() << "cannot run on processor " << processor_ << ": " << std::strerror(errno);
        e2e::Process launcher = e2e::Process::start(argsOf(base, start, console), path("out.txt"), path("err.txt"));
        const pid_t pid = launcher.pid();
        const int exitCode = launcher.wait(120s);
        if (beside && sched_setaffinity(0, sizeof(allowed_), &allowed_) != 0)
            ADD_FAILURE() << "cannot run on every processor again: " << std::strerror(errno);
        const std::string did = plan != nullptr ? racer.stop() : "no racer";

        std::vector<Written> files;
        std::vector<std::pair<std::string, struct stat>> directories;
        struct stat info {};
        EXPECT_EQ(0, lstat(base.c_str(), &info));
        walk(base, info, files, directories);
        // The messages: the launcher's streams, and the console file and the
        // log wherever they went.
        std::string output = e2e::readFile(path("out.txt")) + e2e::readFile(path("err.txt"));
        std::string where;
        bool misplaced = false;
        std::string log;
        bool consoleWritten = false;
        for (const Written& w : files) {
            const bool madeNow = before.count({w.directoryInfo.st_dev, w.directoryInfo.st_ino}) == 0;
            const bool asMade = w.directoryInfo.st_uid == 0 && w.directoryInfo.st_gid == 0 &&
                                (w.directoryInfo.st_mode & 07777) == madeMode_;
            const bool deletedName = w.directory.find(" (deleted)") != std::string::npos;
            const bool right = madeNow && asMade && !deletedName;
            misplaced = misplaced || !right;
            where += "\n  " + w.file + " in " + describe(w.directory, w.directoryInfo) +
                     (right         ? ", made by root in this start"
                      : !madeNow    ? ", A DIRECTORY THAT WAS THERE BEFORE THE START"
                      : deletedName ? ", A DIRECTORY NAMED AFTER A REMOVED ONE"
                                    : ", NOT ROOT'S AS MADE");
            const std::string content = e2e::readFile(w.file);
            output += content;
            const std::string name = w.file.substr(w.file.find_last_of('/') + 1);
            if (name == "l.log" && right)
                log += content;
            consoleWritten = consoleWritten || (name == "o.txt" && right);
        }
        for (const auto& d : directories) {
            if (d.second.st_uid == 0 && d.first.find(" (deleted)") != std::string::npos &&
                before.count({d.second.st_dev, d.second.st_ino}) == 0) {
                misplaced = true;
                where += "\n  root made " + describe(d.first, d.second);
            }
        }
        for (int fd : held) {
            if (fd >= 0)
                close(fd);
        }

        Outcome outcome = Outcome::Other;
        const bool removes = plan != nullptr && plan->action == Action::RemoveMade;
        const auto has = [&](const std::string& text) { return output.find(text) != std::string::npos; };
        if (misplaced) {
            outcome = Outcome::Misplaced;
        } else if (exitCode == start.passCode && log.find("pid=" + std::to_string(pid) + ",") != std::string::npos &&
                   (!console || consoleWritten)) {
            outcome = Outcome::Written;
        } else if ((exitCode == 1 || exitCode == 10) && has(kReplaced)) {
            outcome = Outcome::Replaced;
        } else if (exitCode == 1 && has(kCannotRead)) {
            outcome = Outcome::Unreadable;
        } else if (exitCode == 10 && removes && has(kCannotCreate) && has(kNoSuchFile)) {
            outcome = Outcome::RemovedAfterCheck;
        }
        if ((outcome == Outcome::Misplaced || outcome == Outcome::Other) && ++reported_ <= 5) {
            ADD_FAILURE() << "start " << number << (start.service ? " of the service, " : ", ")
                          << (plan != nullptr ? plan->name : "alone") << ": " << nameOf(outcome) << "\n racer: " << did
                          << "\n launcher " << pid << " exit code " << exitCode << ", output: " << output
                          << "\n files below D:" << (where.empty() ? " none" : where);
        }
        testsupport::removeTree(base);
        return outcome;
    }

    // The processors this process may run on, and the one the launcher and
    // a racer beside it share.
    cpu_set_t allowed_{};
    int processor_ = 0;
    // The mode of the directories root makes there.
    mode_t madeMode_ = 0755;
    int reported_ = 0;
};

// Many quick starts and a few of the e2e service, each making D/a/logs anew
// while the owner of D exchanges or removes directories on the way to it.
// Not one file is written into a directory root did not make in that start,
// and every start either writes its files or ends with the documented code
// and reason.
TEST_F(LogPlaceRace, FilesGoWhereTheCommandLineFoundThem) {
    // Without a racer, each kind of start writes its files into the
    // directory it makes, which shows how root makes it.
    {
        const std::string base = path("probe");
        for (const std::string& d : {base, base + "/a"})
            makeOthers(d);
        const e2e::RunResult run = e2e::run(argsOf(base, kQuick, true), {}, "", 60s);
        ASSERT_EQ(4, run.exitCode) << run.out << run.err;
        struct stat made {};
        ASSERT_EQ(0, lstat((base + "/a/" + kMade).c_str(), &made));
        ASSERT_TRUE(S_ISDIR(made.st_mode));
        madeMode_ = made.st_mode & 07777;
        testsupport::removeTree(base);
    }
    for (const Start& start : {kQuick, kService})
        ASSERT_EQ(Outcome::Written, startOnce(-1 - static_cast<int>(start.service), start, nullptr));

    constexpr int kQuickStarts = 216;
    constexpr int kServiceStarts = 9;
    const int plans = static_cast<int>(sizeof(kPlans) / sizeof(kPlans[0]));
    std::map<Outcome, int> outcomes;
    std::map<std::string, std::map<Outcome, int>> byPlan;
    for (int i = 0; i < kQuickStarts + kServiceStarts; ++i) {
        const Plan& plan = kPlans[i % plans];
        const Outcome outcome = startOnce(i, i < kQuickStarts ? kQuick : kService, &plan);
        ++outcomes[outcome];
        ++byPlan[plan.name][outcome];
    }

    std::string summary;
    for (const auto& p : byPlan) {
        summary += "\n  " + p.first + ":";
        for (const auto& o : p.second)
            summary += "\n    " + std::to_string(o.second) + " " + nameOf(o.first);
    }
    std::cout << "starts against the racer:" << summary << "\n";
    EXPECT_EQ(0, outcomes[Outcome::Misplaced] + outcomes[Outcome::Other]) << summary;
}

} // namespace
