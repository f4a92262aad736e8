// End-to-end race test of a directory a root launcher makes in another
// user's directory for its console file or its log. The owner of that
// directory renames names in it while the launcher runs: it watches for the
// temporary name under which the launcher makes and finishes the directory,
// and swaps it, or the real name once the directory has it, for a directory
// of its own or for one of root's it captured unfinished from an earlier
// start (root's, with that user's group, set-group-ID, that user's default
// ACL entries on it). Whatever the moment, the launcher writes only into a
// directory it finished itself (root's, root's group, no ACL, no
// set-group-ID bit), or ends with 1 and says the directory it made was
// replaced (10 when that is found only as the log itself is created, the
// code of a log that cannot be made). This is a correctness test: every
// start must come out right, however the two processes are scheduled.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"
#include "OtherUsersRacer.h"

using namespace std::chrono_literals;

namespace {

using e2e::kOtherUid;
using e2e::LauncherFiles;
using e2e::runOn;

const std::string kReplaced = "Directory made by the launcher was replaced by another, not entered";
// The name under which the launcher makes a directory before it finishes it.
const std::string kTemporaryPrefix = ".new-directory-";
// Where the racer keeps what it took and what it puts in place. A directory
// of root's can only be renamed within the directory that holds it (a move to
// another would have to rewrite its "..", which needs write access to it), so
// these are names in the other user's directory itself.
const std::string kCapturedPrefix = ".captured-";
const std::string kOwnPrefix = ".own-";
// The name of the directory the launcher makes.
const std::string kMade = "logs";

// When the racer swaps a name.
enum class Moment {
    // The temporary name as soon as the directory is made there: before the
    // launcher opens it (which captures it unfinished) or just after.
    Made,
    // The temporary name at the first change of the directory's attributes
    // (its group) while the launcher finishes it.
    Finishing,
    // The temporary name at the change that leaves the directory finished
    // (root's group, no set-group-ID bit): only the rename to its real name
    // is left.
    Finished,
    // The real name as soon as the directory is renamed to it.
    Named,
};

// How the racer waits for the moment.
enum class Waiting {
    // Spinning on a non-blocking inotify descriptor, wherever the system runs
    // it: it acts within microseconds of the launcher's step.
    Spinning,
    // Blocked on the launcher's processor: the launcher's step wakes it, and
    // it runs before the launcher's next step.
    Beside,
};

struct Plan {
    const char* name;
    Moment moment;
    Waiting waiting;
    bool captured; // put a captured unfinished directory of root's in place (when there is one), else one of its own
};

const Plan kPlans[] = {
    {"the temporary name swapped for the user's own directory as soon as it is made, beside the launcher", Moment::Made,
     Waiting::Beside, false},
    {"the temporary name swapped for a captured directory as soon as it is made, beside the launcher", Moment::Made,
     Waiting::Beside, true},
    {"the temporary name swapped for the user's own directory as soon as it is made", Moment::Made, Waiting::Spinning,
     false},
    {"the temporary name swapped for a captured directory while it is finished", Moment::Finishing, Waiting::Spinning,
     true},
    {"the temporary name swapped for the user's own directory while it is finished", Moment::Finishing,
     Waiting::Spinning, false},
    {"the temporary name swapped for a captured directory once it is finished, beside the launcher", Moment::Finished,
     Waiting::Beside, true},
    {"the temporary name swapped for a captured directory once it is finished", Moment::Finished, Waiting::Spinning,
     true},
    {"the real name swapped for a captured directory as soon as it appears, beside the launcher", Moment::Named,
     Waiting::Beside, true},
    {"the real name swapped for a captured directory as soon as it appears", Moment::Named, Waiting::Spinning, true},
    {"the real name swapped for the user's own directory as soon as it appears", Moment::Named, Waiting::Spinning,
     false},
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> namesWithPrefix(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::string& name : testsupport::namesIn(directory)) {
        if (startsWith(name, prefix))
            names.push_back(name);
    }
    return names;
}

// The other user's process that swaps names in its directory for one start
// of the launcher. It runs from start() until stop(), or by itself until the
// time limit, and waits for its moment as the plan says (see Waiting). It
// swaps once, atomically (RENAME_EXCHANGE), so that the name it swaps never
// goes missing: what the launcher finds there is always a directory, only
// not its own.
class Racer {
public:
    // Empty when the racer is ready, else why it is not.
    std::string start(const std::string& directory, const Plan& plan, int processor, std::chrono::seconds limit) {
        return process_.start([&](const e2e::RacerControl& control) {
            return race(directory, plan, processor, limit, control.ready, control.stopping);
        });
    }

    // Stops the racer and returns what it did.
    std::string stop() { return process_.stop(); }

private:
    // The racer's body, as the other user; what it did.
    static std::string race(const std::string& directory, const Plan& plan, int processor, std::chrono::seconds limit,
                            int ready, int stopping) {
        if (plan.waiting == Waiting::Beside && !runOn(processor))
            return std::string("cannot run on the launcher's processor: ") + std::strerror(errno);
        const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (dir < 0 || watch < 0 ||
            inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0)
            return std::string("cannot watch the directory: ") + std::strerror(errno);
        std::string swapIn;
        if (plan.captured) {
            const std::vector<std::string> captured = namesWithPrefix(directory, kCapturedPrefix);
            if (!captured.empty())
                swapIn = captured.front();
        }
        if (swapIn.empty()) {
            swapIn = kOwnPrefix + std::to_string(getpid());
            if (mkdirat(dir, swapIn.c_str(), 0755) != 0)
                return std::string("cannot make a directory of its own: ") + std::strerror(errno);
        }
        if (::write(ready, "r", 1) != 1)
            return "cannot report ready";

        std::string did = "nothing swapped";
        bool swapped = false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        alignas(struct inotify_event) char events[8192];
        for (unsigned long turn = 0;; ++turn) {
            if (plan.waiting == Waiting::Beside) {
                struct pollfd wait[] = {{watch, POLLIN, 0}, {stopping, POLLIN, 0}};
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0 || (poll(wait, 2, static_cast<int>(left.count())) > 0 && wait[1].revents != 0))
                    break;
            } else if (turn % 64 == 0) {
                struct pollfd end {
                    stopping, POLLIN, 0
                };
                if (poll(&end, 1, 0) != 0 || std::chrono::steady_clock::now() >= deadline)
                    break;
            }
            const ssize_t n = ::read(watch, events, sizeof(events));
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                if (swapped || event->len == 0)
                    continue;
                const std::string name = event->name;
                const bool temporary = startsWith(name, kTemporaryPrefix);
                bool now = false;
                switch (plan.moment) {
                case Moment::Made:
                    now = temporary && (event->mask & IN_CREATE) != 0;
                    break;
                case Moment::Finishing:
                    now = temporary && (event->mask & IN_ATTRIB) != 0;
                    break;
                case Moment::Finished: {
                    struct stat info {};
                    now = temporary && (event->mask & IN_ATTRIB) != 0 &&
                          fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_gid == 0 &&
                          (info.st_mode & S_ISGID) == 0;
                    break;
                }
                case Moment::Named:
                    now = name == kMade && (event->mask & IN_MOVED_TO) != 0;
                    break;
                }
                if (!now)
                    continue;
                swapped = true;
                if (renameat2(dir, name.c_str(), dir, swapIn.c_str(), RENAME_EXCHANGE) == 0) {
                    did = "swapped " + name + " for " + swapIn;
                } else {
                    did = "could not swap " + name + " for " + swapIn + ": " + std::strerror(errno);
                }
            }
        }
        return did;
    }

    e2e::OtherUsersRacer process_;
};

bool hasXattr(const std::string& path, const char* name) {
    return lgetxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// Whether the directory is one the launcher finished: root's, with root's
// group, no set-group-ID bit and no ACL, access or default.
bool isFinished(const std::string& directory) {
    struct stat info {};
    return lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && info.st_gid == 0 &&
           (info.st_mode & S_ISGID) == 0 && !hasXattr(directory, "system.posix_acl_access") &&
           !hasXattr(directory, "system.posix_acl_default");
}

std::string describe(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return path + " (gone)";
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + " (owner " + std::to_string(info.st_uid) + ", group " + std::to_string(info.st_gid) + ", mode " +
           mode + (hasXattr(path, "system.posix_acl_access") ? ", an access ACL" : "") +
           (hasXattr(path, "system.posix_acl_default") ? ", a default ACL" : "") + ")";
}

// A file below the other user's directory (something the launcher wrote:
// the racer writes no file), with the first directory on its way there that
// the launcher did not finish, empty when it finished them all.
struct Written {
    std::string file;
    std::string unfinished;
};

void collectWritten(const std::string& directory, const std::string& unfinishedOnTheWay, std::vector<Written>& found) {
    for (const std::string& name : testsupport::namesIn(directory)) {
        const std::string full = directory + "/" + name;
        struct stat info {};
        if (lstat(full.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            collectWritten(full, unfinishedOnTheWay.empty() && !isFinished(full) ? describe(full) : unfinishedOnTheWay,
                           found);
        } else {
            found.push_back({full, unfinishedOnTheWay});
        }
    }
}

// How a start came out.
enum class Outcome {
    WrittenIntoFinished, // passed the console step, the file in a directory the launcher finished
    Refused,             // ended with 1 (or 10) and said the directory it made was replaced
    WrittenIntoUnfinished,
    Other, // any other end: another exit code or message, the file missing
};

const char* nameOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::WrittenIntoFinished:
        return "written into the directory the launcher finished";
    case Outcome::Refused:
        return "refused: the directory made was replaced";
    case Outcome::WrittenIntoUnfinished:
        return "WRITTEN INTO A DIRECTORY THE LAUNCHER HAD NOT FINISHED";
    case Outcome::Other:
        return "OTHER END (neither written nor refused)";
    }
    return "?";
}

class MadeDirectoryRace : public LauncherFiles {
protected:
    void SetUp() override {
        LauncherFiles::SetUp();
        ASSERT_EQ(0u, geteuid()) << "the launcher runs as root beside another user's directory";
        processor_ = e2e::lastAllowedProcessor(allowed_);
        ASSERT_LE(0, processor_) << std::strerror(errno);
        ASSERT_EQ(0, mkdir(path("acl").c_str(), 0755));
        place_ = std::make_unique<testsupport::AclCapableDirectory>(path("acl"));
        ASSERT_EQ("", place_->error());
        // The other user's directory: set-group-ID to that user's group, with
        // a default ACL giving that user everything.
        others_ = path("acl/others");
        ASSERT_EQ(0, mkdir(others_.c_str(), 0755));
        ASSERT_EQ(0, chown(others_.c_str(), kOtherUid, kOtherUid));
        ASSERT_EQ(0, e2e::shell(e2e::asOtherUser() + "sh -c \"chmod 2775 '" + others_ +
                                "' && setfacl -d -m u::rwx,u:65534:rwx,g::rwx,o::rx '" + others_ + "'\""));
    }

    void TearDown() override {
        LauncherFiles::TearDown();
        place_.reset();
    }

    // What a start writes into the directory it makes, and how it ends when
    // it has written it.
    struct Start {
        const char* option; // --cout or --clog
        const char* file;
        bool service; // runs the e2e service (whose start method returns at once), else ends before the JVM
        int passCode; // 0 after the service, 4 without a JVM library in the Java home
    };
    static constexpr Start kConsole{"--cout", "out.txt", false, 4};
    static constexpr Start kLog{"--clog", "l.log", false, 4};
    static constexpr Start kServiceLog{"--clog", "l.log", true, 0};

    std::vector<std::string> argsOf(const Start& start) const {
        return {e2e::kLauncher,  "start",
                start.option,    others_ + "/" + kMade + "/" + start.file,
                "--javahome",    start.service ? e2e::kJdk : path("no-jdk"),
                "--jclasspath",  e2e::kServiceJar,
                "--jifaceclass", "e2e.Service",
                "--jifacearg",   "start=return",
                "--pidfile",     path("l.pid")};
    }

    // One start, against a racer with the plan when there is one; how it
    // came out.
    Outcome startOnce(int number, const Start& start, const Plan* plan) {
        Racer racer;
        if (plan != nullptr) {
            const std::string notReady = racer.start(others_, *plan, processor_, 30s);
            if (!notReady.empty()) {
                ADD_FAILURE() << notReady;
                return Outcome::Other;
            }
        }
        // Beside the racer, the launcher runs on the racer's processor (and
        // so does this process meanwhile, which only waits for it).
        const bool beside = plan != nullptr && plan->waiting == Waiting::Beside;
        if (beside && !runOn(processor_))
            ADD_FAILURE() << "cannot run on processor " << processor_ << ": " << std::strerror(errno);
        const e2e::RunResult run = e2e::run(argsOf(start), {}, "", 120s);
        if (beside && sched_setaffinity(0, sizeof(allowed_), &allowed_) != 0)
            ADD_FAILURE() << "cannot run on every processor again: " << std::strerror(errno);
        const std::string did = plan != nullptr ? racer.stop() : "no racer";
        const std::string file = start.file;
        const int passCode = start.passCode;

        std::vector<Written> written;
        collectWritten(others_, "", written);
        Outcome outcome = Outcome::Other;
        bool fileWritten = false;
        std::string where;
        for (const Written& w : written) {
            where += "\n  " + describe(w.file) +
                     (w.unfinished.empty() ? " in directories the launcher finished" : " below " + w.unfinished);
            fileWritten = fileWritten || w.file.substr(w.file.find_last_of('/') + 1) == file;
            if (!w.unfinished.empty())
                outcome = Outcome::WrittenIntoUnfinished;
        }
        const std::string output = run.out + run.err;
        if (outcome != Outcome::WrittenIntoUnfinished) {
            if (run.exitCode == passCode && fileWritten) {
                outcome = Outcome::WrittenIntoFinished;
            } else if ((run.exitCode == 1 || (run.exitCode == 10 && std::string(start.option) == "--clog")) &&
                       output.find(kReplaced) != std::string::npos) {
                outcome = Outcome::Refused;
            }
        }
        if ((outcome == Outcome::WrittenIntoUnfinished || outcome == Outcome::Other) && ++reported_ <= 5) {
            ADD_FAILURE() << "start " << number << " " << start.option << " " << start.file
                          << (start.service ? " of the service, " : ", ") << (plan != nullptr ? plan->name : "alone")
                          << ": " << nameOf(outcome) << "\n racer: " << did << "\n exit code " << run.exitCode
                          << ", output: " << output
                          << "\n files below the other user's directory:" << (where.empty() ? " none" : where);
        }
        clearAfterStart(written);
        return outcome;
    }

    // Removes what the launcher wrote and what the start left in the other
    // user's directory, so that the next start makes the directory anew;
    // unfinished directories of root's are kept under captured names, for
    // the racer to put in place in later starts.
    void clearAfterStart(const std::vector<Written>& written) {
        for (const Written& w : written)
            unlink(w.file.c_str());
        int kept = 0;
        for (const std::string& name : testsupport::namesIn(others_)) {
            const std::string full = others_ + "/" + name;
            struct stat info {};
            const bool unfinishedOfRoots =
                lstat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && !isFinished(full);
            if (unfinishedOfRoots && kept < kMaxCaptured) {
                ++kept;
                if (!startsWith(name, kCapturedPrefix)) {
                    const std::string captured = others_ + "/" + kCapturedPrefix + std::to_string(++captures_);
                    EXPECT_EQ(0, rename(full.c_str(), captured.c_str())) << full;
                }
                continue;
            }
            testsupport::removeTree(full);
        }
    }

    static constexpr int kMaxCaptured = 6;
    // The processors this process may run on, and the one the launcher and
    // a racer beside it share.
    cpu_set_t allowed_{};
    int processor_ = 0;
    std::unique_ptr<testsupport::AclCapableDirectory> place_;
    std::string others_;
    int reported_ = 0;
    int captures_ = 0;
};

// Many quick starts, each making the directory of its console file or its
// log anew while the owner of the directory above swaps names at every
// moment of the making; then a few starts of the e2e service with its log
// there. Not one file is written into a directory the launcher did not
// finish, and every start either writes its file or says why it did not.
TEST_F(MadeDirectoryRace, LauncherWritesOnlyIntoTheDirectoryItFinished) {
    // Without a racer, every kind of start writes its file into the
    // directory it makes.
    for (const Start& start : {kConsole, kLog, kServiceLog})
        ASSERT_EQ(Outcome::WrittenIntoFinished, startOnce(-1, start, nullptr)) << start.option << " " << start.file;

    constexpr int kQuickStarts = 320;
    constexpr int kServiceStarts = 10;
    const int plans = static_cast<int>(sizeof(kPlans) / sizeof(kPlans[0]));
    std::map<Outcome, int> outcomes;
    std::map<std::string, int> faultsByPlan;
    auto race = [&](int number, const Start& start, const Plan& plan) {
        const Outcome outcome = startOnce(number, start, &plan);
        ++outcomes[outcome];
        if (outcome == Outcome::WrittenIntoUnfinished || outcome == Outcome::Other)
            ++faultsByPlan[plan.name];
    };
    for (int i = 0; i < kQuickStarts; ++i)
        race(i, (i / plans) % 2 == 0 ? kConsole : kLog, kPlans[i % plans]);
    for (int i = 0; i < kServiceStarts; ++i)
        race(kQuickStarts + i, kServiceLog, kPlans[i % plans]);

    std::string summary;
    for (const auto& o : outcomes)
        summary += "\n  " + std::to_string(o.second) + " " + nameOf(o.first);
    for (const auto& f : faultsByPlan)
        summary += "\n  wrong ends with " + f.first + ": " + std::to_string(f.second);
    std::cout << "starts against the racer:" << summary << "\n";
    EXPECT_EQ(0, outcomes[Outcome::WrittenIntoUnfinished] + outcomes[Outcome::Other]) << summary;
}

} // namespace
