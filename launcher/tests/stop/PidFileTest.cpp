#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileDescriptor.h"
#include "LauncherException.h"
#include "PidFile.h"
#include "StopTestSupport.h"
#include "StringUtils.h"
#include "support/Process.h"

using namespace stoptest;

namespace {

class StopPidFileTest : public ::testing::Test {
protected:
    void SetUp() override { initLocalization(); }
    TempDir dir;
};

struct ReadCase {
    const char* name;
    std::string content;
    int pid;           // what the reading gives
    const char* error; // the message it writes (%s: the path), or nullptr
};

// The start check's reading of a stale file's bytes: up to 9 bytes that
// strtoul takes whole (so a leading blank or a sign passes, a line end does
// not).
const ReadCase READ_CASES[] = {
    {"Empty", "", -1, "Zero-sized PID file '%s'"},
    {"NineDigits", "123456789", 123456789, nullptr},
    {"TenDigits", "1234567890", -1, "Extra characters in PID file '%s'"},
    {"LineEnd", "4242\n", -1, "Illegal characters in PID file '%s'"},
    {"CarriageReturnLineEnd", "4242\r\n", -1, "Illegal characters in PID file '%s'"},
    {"Letters", "12ab", -1, "Illegal characters in PID file '%s'"},
    {"ZeroByteInside",
     std::string("12\0"
                 "34",
                 5),
     -1, "Illegal characters in PID file '%s'"},
    {"LeadingBlank", " 77", 77, nullptr},
    {"PlusSign", "+77", 77, nullptr},
    {"BlankOnly", " ", -1, "Illegal characters in PID file '%s'"},
};

// Test names and failure messages show the case by its name.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class StopPidFileReadTest : public StopPidFileTest, public ::testing::WithParamInterface<ReadCase> {};

std::wstring expectedMessage(const char* format, const std::string& path) {
    if (format == nullptr) {
        return std::wstring();
    }
    std::string text = format;
    text.replace(text.find("%s"), 2, path);
    return widen(text);
}

} // namespace

TEST_P(StopPidFileReadTest, StartCheckReader) {
    const ReadCase& c = GetParam();
    const std::string path = dir.file("app.pid");
    std::wostringstream errors;
    EXPECT_EQ(c.pid, parseStartCheckPid(c.content.data(), c.content.size(), widen(path), errors));
    EXPECT_EQ(expectedMessage(c.error, path), errors.str());
}

INSTANTIATE_TEST_SUITE_P(Contents, StopPidFileReadTest, ::testing::ValuesIn(READ_CASES),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(StopPidFileTest, SaveWritesTheRunningProcessIdOnly) {
    const std::string path = dir.file("app.pid");
    writeFile(path, "999999999999 and more text that must go");
    startLog(dir.file("launcher.log"));
    const PidFile pidFile(widen(path));
    pidFile.save(getpid());
    EXPECT_EQ(std::to_string(getpid()), readFile(path));
    EXPECT_NE(std::string::npos,
              logContent(dir.file("launcher.log"))
                  .find("func=save,message=PID saved path=" + path + ", pid=" + std::to_string(getpid())));
}

TEST_F(StopPidFileTest, SaveFailureIsCodeThreeWithWriteMessage) {
    for (const std::string& path : {dir.path(), dir.file("no-such-dir/app.pid")}) {
        const PidFile pidFile(widen(path));
        try {
            pidFile.save(getpid());
            FAIL() << "no exception for " << path;
        } catch (const LauncherException& e) {
            EXPECT_EQ(3, e.getCode()) << path;
            EXPECT_EQ(0u, e.getMessage().find(L"Cannot write file '" + widen(path) + L"'. Error: (")) << path;
        }
    }
}

TEST_F(StopPidFileTest, EmptyPathDoesNothing) {
    startLog(dir.file("launcher.log"));
    const PidFile pidFile(L"");
    EXPECT_FALSE(pidFile.isSet());
    pidFile.save(getpid());
    pidFile.remove();
    EXPECT_NE(std::string::npos, logContent(dir.file("launcher.log"))
                                     .find("func=remove,message=No PID file was removed because none was written.\n"));
}

TEST_F(StopPidFileTest, RemoveLogsEachCaseAndNeverThrows) {
    startLog(dir.file("launcher.log"));
    const std::string file = dir.file("app.pid");
    writeFile(file, "123");
    const std::string notADirectory = dir.file("plain");
    writeFile(notADirectory, "x");
    const std::string underAFile = notADirectory + "/app.pid";

    PidFile(widen(file)).remove();
    EXPECT_FALSE(pathExists(file));
    PidFile(widen(file)).remove();
    PidFile(widen(dir.path())).remove();
    EXPECT_TRUE(pathExists(dir.path()));
    EXPECT_NO_THROW(PidFile(widen(underAFile)).remove());

    const std::string log = logContent(dir.file("launcher.log"));
    EXPECT_NE(std::string::npos, log.find("level=INFO,")) << log;
    EXPECT_NE(std::string::npos, log.find("message=PID file was removed path=" + file + "\n")) << log;
    EXPECT_NE(std::string::npos, log.find("message=PID file is absent, nothing to remove path=" + file + "\n")) << log;
    EXPECT_NE(std::string::npos, log.find("level=ERROR,pid=" + std::to_string(getpid()))) << log;
    EXPECT_NE(std::string::npos,
              log.find("message=PID file path points to directory, so will not be deleted path=" + dir.path() + "\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("message=Cannot remove PID file Error=")) << log;
}

namespace {

// The descriptors of this process open on the file examined as file (known
// by its device and inode: a file made without a name shows no path in
// /proc/self/fd).
std::vector<int> descriptorsOf(const struct stat& file) {
    std::vector<int> fds;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
            fds.push_back(fd);
        }
    }
    return fds;
}

} // namespace

// save takes the lock when the process does not hold it yet and writes
// through it; every PidFile of the path shares the process's one lock, which
// remove gives up after deleting the file.
TEST_F(StopPidFileTest, SaveLocksAndRemoveDeletesBeforeUnlocking) {
    startLog(dir.file("launcher.log"));
    const std::string path = dir.file("app.pid");
    PidFile(widen(path)).save(getpid());
    EXPECT_EQ(std::to_string(getpid()), readFile(path));
    uid_t owner = 1;
    EXPECT_EQ(PidFile::StopTarget::Launcher, PidFile(widen(path)).examineForStop(getpid(), owner));
    EXPECT_EQ(geteuid(), owner);
    EXPECT_THROW(LockHolder other(path), std::runtime_error) << "another open file could lock it";

    struct stat file {};
    ASSERT_EQ(0, stat(path.c_str(), &file));
    const std::vector<int> fds = descriptorsOf(file);
    ASSERT_EQ(1u, fds.size()) << "one descriptor holds the lock";
    EXPECT_NE(0, fcntl(fds[0], F_GETFD) & FD_CLOEXEC) << "programs the service starts must not inherit it";

    EXPECT_TRUE(PidFile(widen(path)).lock()) << "already held by this process";
    PidFile(widen(path)).save(getpid());
    EXPECT_EQ(1u, descriptorsOf(file).size());

    PidFile(widen(path)).remove();
    EXPECT_FALSE(pathExists(path));
    EXPECT_TRUE(descriptorsOf(file).empty());
    writeFile(path, "1");
    EXPECT_NO_THROW(LockHolder again(path)) << "the lock was given up";
}

TEST_F(StopPidFileTest, LockHeldByAnotherLauncherIsLeftAlone) {
    startLog(dir.file("launcher.log"));
    const std::string path = dir.file("app.pid");
    writeFile(path, "4242");
    LockHolder otherLauncher(path);
    EXPECT_FALSE(PidFile(widen(path)).lock());
    try {
        PidFile(widen(path)).save(getpid());
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(3, e.getCode());
        EXPECT_EQ(L"PID file exists and the process with PID referenced there is running", e.getMessage());
    }
    PidFile(widen(path)).remove();
    EXPECT_EQ("4242", readFile(path)) << "neither written nor deleted";
    EXPECT_NE(std::string::npos, logContent(dir.file("launcher.log"))
                                     .find("message=PID file is locked by a running launcher, so will not be deleted"));
    uid_t owner = 1;
    EXPECT_EQ(PidFile::StopTarget::Launcher, PidFile(widen(path)).examineForStop(4242, owner));
    EXPECT_EQ(PidFile::StopTarget::None, PidFile(widen(path)).examineForStop(4243, owner))
        << "held, but naming another process";
}

namespace {

using testsupport::factsOf;
using testsupport::FileFacts;

// Sets the umask for the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous(umask(mask)) {}
    ~ScopedUmask() { umask(previous); }

private:
    mode_t previous;
};

constexpr uid_t OTHER_USER = 65534;

} // namespace

// A stale PID file, whatever it is, is replaced by a new file of this user,
// and the log records why. Nobody but its owner can write the file, whatever
// the umask: otherwise anybody could point a stop at any process.
TEST_F(StopPidFileTest, StaleFilesAreReplacedAndTheReasonRecorded) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    startLog(dir.file("launcher.log"));
    const ScopedUmask openToAll(0);
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool hardLinked;
        const char* why; // the record of the replacement
    } cases[] = {
        {"own file", 0, 0644, false, "PID-file is this user's and no launcher holds it: replace it"},
        {"own file writable by all", 0, 0666, false, "PID-file is this user's and no launcher holds it: replace it"},
        {"another user's file", OTHER_USER, 0644, false, "PID-file belongs to another user, replace it"},
        {"another user's file writable by all", OTHER_USER, 0666, false,
         "PID-file belongs to another user, replace it"},
        {"own file with a second hard link", 0, 0644, true, "PID-file has more than one hard link, replace it"},
        {"missing", 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string path = caseDir.file("app.pid");
        const std::string victim = caseDir.file("victim");
        ino_t before = 0;
        if (c.mode != 0) {
            writeFile(path, "999999");
            ASSERT_EQ(0, chmod(path.c_str(), c.mode));
            ASSERT_EQ(0, chown(path.c_str(), c.owner, c.owner));
            if (c.hardLinked) {
                ASSERT_EQ(0, link(path.c_str(), victim.c_str()));
            }
            before = factsOf(path).inode;
        }
        PidFile(widen(path)).save(getpid());
        EXPECT_EQ(std::to_string(getpid()), readFile(path));
        const FileFacts after = factsOf(path);
        EXPECT_EQ(geteuid(), after.owner);
        EXPECT_EQ(0644u, after.mode);
        EXPECT_EQ(1u, after.links);
        if (c.mode != 0) {
            EXPECT_NE(before, after.inode) << "written in place";
        }
        if (c.hardLinked) {
            EXPECT_EQ("999999", readFile(victim)) << "written through another link";
        }
        EXPECT_FALSE(pathExists(path + ".new"));
        const std::string log = logContent(dir.file("launcher.log"));
        if (c.why != nullptr) {
            EXPECT_NE(std::string::npos, log.find(std::string("message=") + c.why + " pidFilePath=" + path)) << log;
            EXPECT_NE(std::string::npos,
                      log.find("message=Stale PID-file was replaced by a new one pidFilePath=" + path + "\n"))
                << log;
        }
        PidFile(widen(path)).remove();
        EXPECT_FALSE(pathExists(path));
    }
}

// The start check records what a stale file held, as it always has.
TEST_F(StopPidFileTest, StaleFileContentIsRecorded) {
    startLog(dir.file("launcher.log"));
    const pid_t dead = unusedPid();
    Child zombie(targetProgram(), {}, true);
    kill(zombie.pid(), SIGTERM);
    ASSERT_TRUE(waitUntilEnded(zombie.pid()));
    struct Case {
        const char* name;
        std::string content; // empty: no file
        std::string record;  // %s: the path
    } cases[] = {
        {"absent", "", "message=Old PID-file is absent pidFilePath=%s\n"},
        {"not a PID", "12ab",
         "message=PID-file exists and has unsupported format, delete it pidFilePath=%s, "
         "formatError=\"Illegal characters in PID file '%s'\"\n"},
        {"too long", "1234567890",
         "message=PID-file exists and has unsupported format, delete it pidFilePath=%s, "
         "formatError=\"Extra characters in PID file '%s'\"\n"},
        {"names no process", std::to_string(dead),
         "message=Process referenced in PID-file is not running, delete old PID-file pidFilePath=%s, pid=" +
             std::to_string(dead) + "\n"},
        {"names a process that holds no lock", "1",
         "message=Process referenced in PID-file is running, but it holds no lock on the PID-file: replace the "
         "file pidFilePath=%s, pid=1\n"},
        // A process that ended but was not reaped runs no more, and a file
        // naming this launcher itself (a restarted container gives it the
        // same id) is a left-over.
        {"names a zombie", std::to_string(zombie.pid()),
         "message=Process referenced in PID-file is not running, delete old PID-file pidFilePath=%s, pid=" +
             std::to_string(zombie.pid()) + "\n"},
        {"names this launcher", std::to_string(getpid()),
         "message=Process referenced in PID-file is not running, delete old PID-file pidFilePath=%s, pid=" +
             std::to_string(getpid()) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string path = caseDir.file("app.pid");
        if (!c.content.empty()) {
            writeFile(path, c.content);
        }
        EXPECT_TRUE(PidFile(widen(path)).lock());
        std::string record = c.record;
        for (size_t at = record.find("%s"); at != std::string::npos; at = record.find("%s")) {
            record.replace(at, 2, path);
        }
        const std::string log = logContent(dir.file("launcher.log"));
        EXPECT_NE(std::string::npos, log.find(record)) << log;
        EXPECT_NE(std::string::npos, log.find("message=PID-file is locked pidFilePath=" + path + "\n")) << log;
        PidFile(widen(path)).remove();
    }
}

namespace {

// Runs body in a child process as the other user; its exit code.
template <typename Body>
int runAsOtherUser(const Body& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (!testsupport::becomeUser(OTHER_USER)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A stale file left by root that the service's account can read but not
// write is replaced where the directory allows it; it blocks the start only
// while a launcher holds it, or when it can be neither written nor replaced.
TEST_F(StopPidFileTest, UnwritableStaleFileIsReplacedWhereTheDirectoryAllows) {
    ASSERT_EQ(0u, geteuid());
    const pid_t dead = unusedPid();
    struct Case {
        const char* name;
        mode_t directoryMode;
        bool held;
        int expected; // 0 locked, 1 held by another, 3 refused
    } cases[] = {
        {"directory open to the account", 0777, false, 0},
        {"held by a running launcher", 0777, true, 1},
        {"directory closed to the account", 0755, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string run = caseDir.file("run");
        ASSERT_EQ(0, mkdir(run.c_str(), 0755));
        ASSERT_EQ(0, chmod(run.c_str(), c.directoryMode));
        const std::string path = run + "/app.pid";
        writeFile(path, std::to_string(dead), 0644);
        std::unique_ptr<LockHolder> launcher(c.held ? new LockHolder(path) : nullptr);
        const int result = runAsOtherUser([&]() {
            try {
                return PidFile(widen(path)).lock() ? 0 : 1;
            } catch (const LauncherException& e) {
                // The refusal names the turn file the replacement needs.
                const bool named = e.getMessage() == L"Cannot write file '" + widen(path) +
                                                         L"'. Error: Cannot write file '" + widen(path) +
                                                         L".new'. Error: (13) Permission denied";
                return e.getCode() == 3 && named ? 3 : 4;
            }
        });
        EXPECT_EQ(c.expected, result);
        const FileFacts after = factsOf(path);
        EXPECT_EQ(c.expected == 0 ? OTHER_USER : 0u, after.owner);
        if (c.expected != 0) {
            EXPECT_EQ(std::to_string(dead), readFile(path)) << "changed although it was not replaced";
        }
    }
}

// A stale PID file of the service's own account in a directory the account
// cannot write (made for it beforehand by an administrator, say) cannot be
// replaced: it is taken over, emptied and no longer writable by group or
// others, as only those who may write the directory can have put it there.
// Where the account may write the directory, the file is replaced, never
// written: anyone who can write there may have put any file of the account's
// at the name.
TEST_F(StopPidFileTest, OwnStaleFileIsTakenOverOnlyWhereItCannotBeReplaced) {
    ASSERT_EQ(0u, geteuid());
    const pid_t dead = unusedPid();
    struct Case {
        const char* name;
        mode_t directoryMode;
        bool held;
        int expected; // 0 locked, 1 held by another
        bool sameFile;
    } cases[] = {
        {"directory closed to the account", 0755, false, 0, true},
        {"directory closed to the account, held by a running launcher", 0755, true, 1, true},
        {"directory open to the account", 01777, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string run = caseDir.file("run");
        ASSERT_EQ(0, mkdir(run.c_str(), 0755));
        ASSERT_EQ(0, chmod(run.c_str(), c.directoryMode));
        const std::string path = run + "/app.pid";
        writeFile(path, std::to_string(dead), 0666);
        ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
        ASSERT_EQ(0, chmod(path.c_str(), 0666));
        const FileFacts before = factsOf(path);
        std::unique_ptr<LockHolder> launcher(c.held ? new LockHolder(path) : nullptr);
        const int result = runAsOtherUser([&]() {
            try {
                const PidFile file(widen(path));
                if (!file.lock()) {
                    return 1;
                }
                file.save(4242);
                return 0;
            } catch (const LauncherException&) {
                return 3;
            }
        });
        EXPECT_EQ(c.expected, result);
        const FileFacts after = factsOf(path);
        EXPECT_EQ(OTHER_USER, after.owner);
        EXPECT_EQ(c.sameFile, after.inode == before.inode);
        if (c.expected == 0) {
            EXPECT_EQ(0644u, after.mode);
            EXPECT_NE(std::to_string(dead), readFile(path));
        } else {
            EXPECT_EQ(std::to_string(dead), readFile(path));
        }
    }
}

// A stale PID file of another user is replaced through a turn file beside it
// ("<name>.new"). Whatever lies at that name and is not this user's own
// single-link file that only it can write (a left-over of an earlier run as
// another user, or another user's file, link or lock) is removed and made
// anew, so it can neither hold up the start nor lead it elsewhere; a
// directory or device there is refused, naming the turn file.
TEST_F(StopPidFileTest, TurnFileLeftOversAreRemovedAndMadeAnew) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    startLog(dir.file("launcher.log"));
    struct Case {
        const char* name;
        const char* kind; // "file", "link", "fifo", "dir" or "device"
        uid_t owner;
        mode_t mode;
        const char* lock; // "", "write" or "read": held by another process
        bool hardLinked;
        bool refused;
    } cases[] = {
        {"another user's link to root's file", "link", OTHER_USER, 0777, "", false, false},
        {"root's own link", "link", 0, 0777, "", false, false},
        {"another user's file under its write lock", "file", OTHER_USER, 0644, "write", false, false},
        {"another user's file", "file", OTHER_USER, 0600, "", false, false},
        {"own file under another's read lock", "file", 0, 0644, "read", false, false},
        {"own file writable by others under a write lock", "file", 0, 0666, "write", false, false},
        {"own file writable by the group under a write lock", "file", 0, 0620, "write", false, false},
        {"own file with a second hard link", "file", 0, 0600, "", true, false},
        {"own file left by a killed launcher", "file", 0, 0600, "", false, false},
        {"another user's FIFO", "fifo", OTHER_USER, 0666, "", false, false},
        {"directory", "dir", OTHER_USER, 0755, "", false, true},
        {"device", "device", 0, 0666, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        const std::string path = caseDir.file("app.pid");
        const std::string turn = path + ".new";
        const std::string victim = caseDir.file("victim");
        writeFile(victim, "root's file");
        // A stale PID file of another user: replaced, never taken over.
        writeFile(path, "1");
        ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
        const std::string kind = c.kind;
        if (kind == "file") {
            writeFile(turn, "left over");
            if (c.hardLinked) {
                ASSERT_EQ(0, link(turn.c_str(), caseDir.file("second").c_str()));
            }
        } else if (kind == "link") {
            ASSERT_EQ(0, symlink(victim.c_str(), turn.c_str()));
        } else if (kind == "fifo") {
            ASSERT_EQ(0, mkfifo(turn.c_str(), 0666));
        } else if (kind == "dir") {
            ASSERT_EQ(0, mkdir(turn.c_str(), 0755));
        } else if (kind == "device") {
            ASSERT_EQ(0, mknod(turn.c_str(), S_IFCHR | 0666, makedev(1, 3)));
        }
        ASSERT_EQ(0, lchown(turn.c_str(), c.owner, c.owner));
        if (kind != "link") {
            ASSERT_EQ(0, chmod(turn.c_str(), c.mode));
        }
        std::unique_ptr<LockHolder> otherLock;
        if (std::string(c.lock) != "") {
            otherLock.reset(new LockHolder(turn, std::string(c.lock) == "read"));
        }
        try {
            EXPECT_TRUE(PidFile(widen(path)).lock());
            EXPECT_FALSE(c.refused) << "taken";
            const FileFacts after = factsOf(path);
            EXPECT_EQ(0u, after.owner);
            EXPECT_EQ(1u, after.links);
            EXPECT_FALSE(pathExists(turn)) << "the turn file became the PID file";
            PidFile(widen(path)).remove();
        } catch (const LauncherException& e) {
            EXPECT_TRUE(c.refused) << toUtf8(e.getMessage());
            EXPECT_EQ(3, e.getCode());
            EXPECT_EQ(0u, e.getMessage().find(L"Cannot write file '" + widen(path) + L"'. Error: Cannot delete file '" +
                                              widen(turn) + L"'. Error: "))
                << toUtf8(e.getMessage());
            EXPECT_TRUE(pathExists(turn)) << "never removed";
            EXPECT_EQ("1", readFile(path)) << "the stale file stays";
        }
        EXPECT_EQ("root's file", readFile(victim));
    }
}

// A turn file left by a root launcher killed in the middle of a replacement
// does not keep the service's account from replacing root's stale PID file
// in its own directory.
TEST_F(StopPidFileTest, RootsTurnFileDoesNotBlockTheServiceAccount) {
    ASSERT_EQ(0u, geteuid());
    const std::string run = dir.file("run");
    ASSERT_EQ(0, mkdir(run.c_str(), 0755));
    ASSERT_EQ(0, chown(run.c_str(), OTHER_USER, OTHER_USER));
    const std::string path = run + "/app.pid";
    writeFile(path, std::to_string(unusedPid()), 0644);
    writeFile(path + ".new", "", 0600);
    const int result = runAsOtherUser([&]() {
        try {
            return PidFile(widen(path)).lock() ? 0 : 1;
        } catch (const LauncherException& e) {
            std::fprintf(stderr, "%s\n", toUtf8(e.getMessage()).c_str());
            return 3;
        }
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(OTHER_USER, factsOf(path).owner);
    EXPECT_FALSE(pathExists(path + ".new"));
}

// The PID file's mode follows the umask without the umask being changed for
// a moment: threads that create files meanwhile keep theirs.
TEST_F(StopPidFileTest, ModeFollowsTheUmaskWithoutChangingIt) {
    startLog(dir.file("launcher.log"));
    const ScopedUmask groupOnly(027);
    std::atomic<bool> stop{false};
    std::atomic<int> changed{0};
    std::thread watcher([&]() {
        while (!stop) {
            // umask can only be read by setting it; put it back at once.
            const mode_t seen = umask(027);
            if (seen != 027) {
                ++changed;
            }
        }
    });
    for (int i = 0; i < 500; ++i) {
        const std::string path = dir.file("app.pid");
        writeFile(path, "1");
        ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
        PidFile(widen(path)).save(getpid());
        EXPECT_EQ(0640u, factsOf(path).mode);
        PidFile(widen(path)).remove();
    }
    stop = true;
    watcher.join();
    EXPECT_EQ(0, changed.load()) << "the umask was changed while the PID file was replaced";
}

namespace {

// What stands at the PID file's name, or at its turn file's, before a start.
enum class Planted {
    // A file of this user that is no PID file, such as its own log renamed
    // there by someone who can write the directory.
    OwnLog,
    // A turn file left by a launcher that ended while replacing.
    LeftOverTurn,
    // This user's file that another process holds a read lock on.
    ReadLockedOwnFile,
    OtherUsersFile,
    Fifo,
    // A link of root's to a file of root's.
    Link,
};

struct PlantedCase {
    const char* name;
    Planted what;
    // At "<pid file>.new", with another user's stale PID file at the PID
    // file's name; otherwise at the PID file's name itself.
    bool atTurnFile;
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

const PlantedCase PLANTED_CASES[] = {
    {"OwnLogAtTurnFile", Planted::OwnLog, true},
    {"OwnLogAtPidFile", Planted::OwnLog, false},
    {"LeftOverTurnFile", Planted::LeftOverTurn, true},
    {"ReadLockedOwnFileAtTurnFile", Planted::ReadLockedOwnFile, true},
    {"ReadLockedOwnFileAtPidFile", Planted::ReadLockedOwnFile, false},
    {"OtherUsersFileAtTurnFile", Planted::OtherUsersFile, true},
    {"OtherUsersFileAtPidFile", Planted::OtherUsersFile, false},
    {"FifoAtTurnFile", Planted::Fifo, true},
    {"FifoAtPidFile", Planted::Fifo, false},
    {"LinkAtTurnFile", Planted::Link, true},
};

class StopPidFilePlantedTest : public StopPidFileTest, public ::testing::WithParamInterface<PlantedCase> {};

// The content of the file open as fd, from its start.
std::string contentOf(int fd) {
    char buffer[256];
    const ssize_t n = pread(fd, buffer, sizeof(buffer), 0);
    return n < 0 ? std::string("<unreadable>") : std::string(buffer, static_cast<size_t>(n));
}

} // namespace

// The PID file is always a file this process created: whatever stood at its
// name or at its turn file's is never written, emptied or given another mode
// (a log of root's renamed there must stay the log), and the PID file holds
// exactly the launcher's id afterwards.
TEST_P(StopPidFilePlantedTest, WhatStandsThereIsNeverWritten) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    const PlantedCase& c = GetParam();
    startLog(dir.file("launcher.log"));
    const ScopedUmask usual(022);
    const std::string path = dir.file("app.pid");
    const std::string turn = path + ".new";
    const std::string planted = c.atTurnFile ? turn : path;
    const std::string victim = dir.file("victim");
    writeFile(victim, "root's file", 0600);
    FileDescriptor stale;
    if (c.atTurnFile) {
        writeFile(path, "1", 0644);
        ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
        stale.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    std::unique_ptr<LockHolder> readLock;
    switch (c.what) {
    case Planted::OwnLog:
        writeFile(planted, "level=INFO,message=the service's secrets\n", 0640);
        break;
    case Planted::LeftOverTurn:
        writeFile(planted, "4242", 0644);
        break;
    case Planted::ReadLockedOwnFile:
        writeFile(planted, "4242", 0644);
        readLock.reset(new LockHolder(planted, true));
        break;
    case Planted::OtherUsersFile:
        writeFile(planted, "another user's", 0644);
        ASSERT_EQ(0, chown(planted.c_str(), OTHER_USER, OTHER_USER));
        break;
    case Planted::Fifo:
        ASSERT_EQ(0, mkfifo(planted.c_str(), 0644));
        break;
    case Planted::Link:
        ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str()));
        break;
    }
    // Kept open on what was planted, to see it afterwards wherever it went.
    const FileDescriptor kept(c.what == Planted::Link ? open(planted.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                                                      : open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(kept.isOpen());
    struct stat before {};
    ASSERT_EQ(0, fstat(kept.get(), &before));
    const bool regular = S_ISREG(before.st_mode);
    const std::string contentBefore = regular ? contentOf(kept.get()) : std::string();

    ASSERT_TRUE(PidFile(widen(path)).lock());
    PidFile(widen(path)).save(getpid());

    EXPECT_EQ(std::to_string(getpid()), readFile(path));
    struct stat now {};
    ASSERT_EQ(0, lstat(path.c_str(), &now));
    EXPECT_FALSE(sameFile(now, before)) << "what was planted became the PID file";
    if (stale.isOpen()) {
        struct stat old {};
        ASSERT_EQ(0, fstat(stale.get(), &old));
        EXPECT_FALSE(sameFile(now, old)) << "the stale PID file was written in place";
        EXPECT_EQ("1", contentOf(stale.get()));
    }
    EXPECT_EQ(0u, now.st_uid);
    EXPECT_EQ(0644u, now.st_mode & 07777);
    EXPECT_EQ(1u, now.st_nlink);
    struct stat after {};
    ASSERT_EQ(0, fstat(kept.get(), &after));
    EXPECT_EQ(before.st_mode, after.st_mode) << "given other rights";
    EXPECT_EQ(before.st_uid, after.st_uid);
    if (regular) {
        EXPECT_EQ(contentBefore, contentOf(kept.get())) << "written or emptied";
    }
    EXPECT_EQ("root's file", readFile(victim));
    EXPECT_EQ(0600u, factsOf(victim).mode);
    EXPECT_FALSE(pathExists(turn));
    uid_t owner = 1;
    EXPECT_EQ(PidFile::StopTarget::Launcher, PidFile(widen(path)).examineForStop(getpid(), owner));
    PidFile(widen(path)).remove();
    EXPECT_FALSE(pathExists(path));
}

INSTANTIATE_TEST_SUITE_P(Planted, StopPidFilePlantedTest, ::testing::ValuesIn(PLANTED_CASES),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

// Another launcher's turn file (this user's, write-locked) is waited for,
// never removed or used: once that launcher lets it go unlocked, it is a
// left-over, and the PID file becomes a new file all the same.
TEST_F(StopPidFileTest, AnotherLaunchersTurnIsWaitedFor) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    startLog(dir.file("launcher.log"));
    const std::string path = dir.file("app.pid");
    const std::string turn = path + ".new";
    writeFile(path, "1", 0644);
    ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
    writeFile(turn, "", 0644);
    const FileDescriptor kept(open(turn.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat turnBefore {};
    ASSERT_EQ(0, fstat(kept.get(), &turnBefore));
    std::unique_ptr<LockHolder> otherLauncher(new LockHolder(turn));
    std::atomic<bool> released{false};
    bool stillThere = false;
    std::thread letGo([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        struct stat now {};
        stillThere = lstat(turn.c_str(), &now) == 0 && sameFile(now, turnBefore);
        released = true;
        otherLauncher.reset();
    });
    const bool locked = PidFile(widen(path)).lock();
    const bool afterRelease = released;
    letGo.join();
    EXPECT_TRUE(locked);
    EXPECT_TRUE(afterRelease) << "locked while another launcher held its turn";
    EXPECT_TRUE(stillThere) << "another launcher's turn file was removed";
    PidFile(widen(path)).save(getpid());
    EXPECT_EQ(std::to_string(getpid()), readFile(path));
    EXPECT_NE(turnBefore.st_ino, factsOf(path).inode) << "the other launcher's file became the PID file";
    EXPECT_FALSE(pathExists(turn));
    PidFile(widen(path)).remove();
}

namespace {

// Makes every later open of an unnamed file (O_TMPFILE) in this process fail
// with EOPNOTSUPP, as on a file system without them. For a forked child only.
bool withoutUnnamedFiles() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {};
    program.len = sizeof(filter) / sizeof(filter[0]);
    program.filter = filter;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return false;
    }
    // The filter works: an unnamed file cannot be made.
    const int probe = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (probe >= 0) {
        close(probe);
        return false;
    }
    return errno == EOPNOTSUPP;
}

// Runs body in a forked child without unnamed files; its exit code (99: the
// filter could not be set).
template <typename Body>
pid_t forkWithoutUnnamedFiles(const Body& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(withoutUnnamedFiles() ? body() : 99);
    }
    return child;
}

int exitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Where the file system cannot make unnamed files, the PID file and its turn
// file are created by name, then locked: what stood there is still never
// written, and launchers that start together still never share the lock.
TEST_F(StopPidFileTest, WithoutUnnamedFilesTheFileIsStillOwnAndExclusive) {
    ASSERT_EQ(0u, geteuid()) << "files of another user are made by root";
    const std::string path = dir.file("app.pid");
    const std::string log = dir.file("launcher.log");
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "another user's stale file and root's log at the turn file" : "no file");
        if (stale) {
            writeFile(path, "1", 0644);
            ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
            writeFile(path + ".new", "root's log\n", 0640);
        }
        const FileDescriptor keptTurn(open((path + ".new").c_str(), O_RDONLY | O_CLOEXEC));
        const pid_t child = forkWithoutUnnamedFiles([&]() {
            startLog(log);
            try {
                PidFile(widen(path)).save(getpid());
            } catch (const LauncherException& e) {
                std::fprintf(stderr, "%s\n", toUtf8(e.getMessage()).c_str());
                return 3;
            }
            struct stat info {};
            if (stat(path.c_str(), &info) != 0 || (info.st_mode & 07777) != 0644 ||
                readFile(path) != std::to_string(getpid()) || pathExists(path + ".new")) {
                return 4;
            }
            PidFile(widen(path)).remove();
            return pathExists(path) ? 5 : 0;
        });
        EXPECT_EQ(0, exitCodeOf(child));
        if (keptTurn.isOpen()) {
            EXPECT_EQ("root's log\n", contentOf(keptTurn.get())) << "written or emptied";
        }
    }

    // Launchers at the same instant, each on a stale file of another user:
    // exactly one holds the lock.
    constexpr int launchers = 6;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeFile(path, "1", 0644);
        ASSERT_EQ(0, chown(path.c_str(), OTHER_USER, OTHER_USER));
        int gate[2];
        int results[2];
        int release[2];
        ASSERT_EQ(0, pipe(gate));
        ASSERT_EQ(0, pipe(results));
        ASSERT_EQ(0, pipe(release));
        std::vector<pid_t> children;
        for (int i = 0; i < launchers; ++i) {
            children.push_back(forkWithoutUnnamedFiles([&]() {
                close(gate[1]);
                close(release[1]);
                char byte = 0;
                while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                char outcome = 'E';
                try {
                    outcome = PidFile(widen(path)).lock() ? 'L' : 'B';
                } catch (const LauncherException&) {
                }
                if (write(results[1], &outcome, 1) != 1) {
                    return 6;
                }
                // The holder keeps its lock until every launcher has answered.
                while (outcome == 'L' && read(release[0], &byte, 1) < 0 && errno == EINTR) {
                }
                return 0;
            }));
        }
        close(gate[0]);
        close(gate[1]);
        close(results[1]);
        std::string outcomes;
        char outcome = 0;
        while (static_cast<int>(outcomes.size()) < launchers && read(results[0], &outcome, 1) == 1) {
            outcomes.push_back(outcome);
        }
        close(results[0]);
        close(release[0]);
        close(release[1]);
        for (pid_t child : children) {
            EXPECT_EQ(0, exitCodeOf(child));
        }
        std::sort(outcomes.begin(), outcomes.end());
        EXPECT_EQ(std::string(launchers - 1, 'B') + "L", outcomes);
        std::remove(path.c_str());
        std::remove((path + ".new").c_str());
    }
}

// A PID file named by a relative path is shown by the absolute path made of
// the start directory's name, but looked up from the current directory itself
// when its lock is taken: a directory put at the start directory's name
// meanwhile does not get it.
TEST_F(StopPidFileTest, RelativePidFileIsLookedUpFromTheCurrentDirectoryItself) {
    const std::string start = dir.file("start");
    ASSERT_EQ(0, mkdir(start.c_str(), 0755));
    const std::string text = testsupport::textFromChild([&] {
        if (chdir(start.c_str()) != 0 || rename(start.c_str(), dir.file("moved").c_str()) != 0 ||
            mkdir(start.c_str(), 0755) != 0) {
            return std::string("set-up failed");
        }
        const PidFile file(widen(start + "/app.pid"), L"app.pid");
        if (!file.lock()) {
            return std::string("held by another");
        }
        file.save(1);
        return std::string("locked");
    });
    EXPECT_EQ("locked", text);
    EXPECT_EQ(0, access(dir.file("moved/app.pid").c_str(), F_OK));
    EXPECT_NE(0, access((start + "/app.pid").c_str(), F_OK));
}
