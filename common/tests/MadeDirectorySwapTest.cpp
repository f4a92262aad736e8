// What root makes below another user's directory, while that user swaps the
// names in it. The user may rename anything in their directory at any moment:
// the directory root is making under its temporary name, and the one it has
// just named. Their ammunition is a directory of root's that a making left
// unfinished (taken away before root could open it): set-group-ID, with that
// user's group and default ACL entries. The launcher must go on only with a
// directory it finished itself, decided on its descriptor, whatever a name
// leads to by then.
//
// On root's own path (every directory up to "/" root's) a member of the group
// of a directory the group may write swaps an administrator's directory in
// at the name right after root made its directory there: what stands at the
// name then must keep its mode.
//
// The swaps are made at exact moments of the making by this test's own
// mkdirat, fchownat and renameat2, which stand in front of the C library's
// for the code linked into this program (in whichever process calls them:
// the swap is made in the file system, where the test looks for it).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "FakeSystemUtils.h"
#include "IFileUtils.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "SafeOpen.h"
#include "StringUtils.h"
#include "TempDir.h"
#include "support/Process.h"

namespace {

constexpr uid_t OTHER_USER = 65534;
const char TEMPORARY_PREFIX[] = ".new-directory-";

// When the other user swaps a name.
enum class Moment {
    Never,
    // The temporary name, right after root made the directory there.
    AfterMaking,
    // The temporary name, once root has opened the directory, before it
    // finishes it.
    BeforeFinishing,
    // The temporary name, after the finishing, right before root names it.
    BeforeNaming,
    // The real name, right after root named the directory.
    AfterNaming,
    // The name itself (Racer::name), right after root made the directory
    // there in place.
    AfterMakingInPlace,
};

struct Racer {
    Moment moment = Moment::Never;
    // Root's unfinished directory that the user puts in place, and where the
    // directory taken away goes.
    std::string impostor;
    std::string stash;
    bool swapped = false;
    // The name swapped at AfterMakingInPlace.
    std::string name;
};

Racer racer;

int realRename(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return static_cast<int>(syscall(SYS_renameat2, fromDirectory, from, toDirectory, to, 0));
}

// The other user's move: what stands at name in directory goes to the stash,
// the impostor takes its place.
void swapAt(int directory, const char* name) {
    racer.swapped = realRename(directory, name, AT_FDCWD, racer.stash.c_str()) == 0 &&
                    realRename(AT_FDCWD, racer.impostor.c_str(), directory, name) == 0;
    racer.moment = Moment::Never;
}

bool isTemporary(const char* name) {
    return std::string(name).rfind(TEMPORARY_PREFIX, 0) == 0;
}

// The temporary name in the directory of the directory open as fd, if any.
std::string temporaryNameBeside(int fd, FileDescriptor& parent) {
    parent.reset(openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = parent.isOpen() ? fdopendir(fcntl(parent.get(), F_DUPFD_CLOEXEC, 0)) : nullptr;
    std::string found;
    while (entries != nullptr) {
        const struct dirent* entry = readdir(entries);
        if (entry == nullptr) {
            break;
        }
        if (isTemporary(entry->d_name)) {
            found = entry->d_name;
        }
    }
    if (entries != nullptr) {
        closedir(entries);
    }
    return found;
}

} // namespace

extern "C" int mkdirat(int directory, const char* name, mode_t mode) noexcept {
    const int made = static_cast<int>(syscall(SYS_mkdirat, directory, name, mode));
    if (made == 0 && ((racer.moment == Moment::AfterMaking && isTemporary(name)) ||
                      (racer.moment == Moment::AfterMakingInPlace && racer.name == name))) {
        swapAt(directory, name);
    }
    return made;
}

extern "C" int fchownat(int fd, const char* name, uid_t owner, gid_t group, int flags) noexcept {
    if (racer.moment == Moment::BeforeFinishing && name[0] == '\0') {
        FileDescriptor parent;
        const std::string temporary = temporaryNameBeside(fd, parent);
        if (!temporary.empty()) {
            swapAt(parent.get(), temporary.c_str());
        }
    }
    return static_cast<int>(syscall(SYS_fchownat, fd, name, owner, group, flags));
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned int flags) noexcept {
    if (racer.moment == Moment::BeforeNaming && isTemporary(from)) {
        swapAt(fromDirectory, from);
    }
    const int renamed = static_cast<int>(syscall(SYS_renameat2, fromDirectory, from, toDirectory, to, flags));
    if (renamed == 0 && racer.moment == Moment::AfterNaming && isTemporary(from)) {
        swapAt(toDirectory, to);
    }
    return renamed;
}

namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode));
    return text;
}

bool hasXattr(const std::string& path, const char* name) {
    return getxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// Finished as the launcher's own: root's, with root's group, no
// set-group-ID bit, no ACL entry beyond its mode, no default ACL.
bool isFinished(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 && info.st_gid == getegid() &&
           (info.st_mode & S_ISGID) == 0 && !hasXattr(path, "system.posix_acl_access") &&
           !hasXattr(path, "system.posix_acl_default");
}

std::vector<std::string> entriesOf(const std::string& directory) {
    return testsupport::namesIn(directory);
}

// The reproduction: the other user swapped the temporary name between the
// finishing and the naming, the launcher's rename named root's unfinished
// directory "logs", the path was entered again by name, and root created its
// log in a directory carrying that user's group and ACL entries. Root goes on
// only with the directory it finished: where a name no longer leads there,
// the start's making or opening fails with the reason, nothing is made in
// the impostor, and the log, where it is made, lies in a directory root
// finished.
TEST(MadeDirectorySwapTest, RootGoesOnOnlyWithTheDirectoryItFinished) {
    useEnglishCatalogue();
    ASSERT_EQ(0u, geteuid()) << "root makes below another user's directory";
    TempDir dir;
    ASSERT_EQ(0, mkdir((dir / "acl").c_str(), 0755));
    const testsupport::AclCapableDirectory place(dir / "acl");
    ASSERT_EQ("", place.error());
    const std::string replaced = "Directory made by the launcher was replaced by another, not entered";
    IFileUtils* files = IOsUtilsFactory::getInstance()->getFileUtils();

    struct Case {
        const char* name;
        Moment moment;
        // The swap of the real name once the directories are made, before
        // the log is opened (by the test itself).
        bool swapBeforeOpening;
        // Where the start stops ("made" or "opened"), for the reason that
        // the name was replaced; "" when the log is made.
        std::string failure;
    } cases[] = {
        {"no swap", Moment::Never, false, ""},
        // Root opens the impostor, finds it as just made (its own, empty,
        // new) and finishes it: the directory it goes on with is finished.
        {"after the making, before the opening", Moment::AfterMaking, false, ""},
        {"after the opening, before the finishing", Moment::BeforeFinishing, false, "made"},
        {"between the finishing and the naming", Moment::BeforeNaming, false, "made"},
        {"right after the naming", Moment::AfterNaming, false, "made"},
        {"after the making, before the log is opened", Moment::Never, true, "opened"},
    };
    int number = 0;
    const mode_t previous = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = dir / ("acl/u" + std::to_string(++number));
        ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
        ASSERT_EQ(0, chown(shared.c_str(), OTHER_USER, OTHER_USER));
        ASSERT_EQ(0, chmod(shared.c_str(), 02775));
        ASSERT_EQ(0, std::system(("setfacl -d -m u:65534:rwx,g::rwx,o::rx '" + shared + "'").c_str()));
        // An earlier making's directory, left unfinished in the user's hands.
        const std::string impostor = shared + "/taken";
        ASSERT_EQ(0, mkdir(impostor.c_str(), 0700));
        ASSERT_FALSE(isFinished(impostor));
        racer = Racer{c.moment, impostor, shared + "/stash", false, ""};

        const std::string log = shared + "/logs/app.log";
        std::string outcome = "written";
        try {
            files->createParentDirectories(toWide(log));
            if (c.swapBeforeOpening) {
                const FileDescriptor directory(open(shared.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                swapAt(directory.get(), "logs");
            }
            std::wstring error;
            const FileDescriptor file = openFileForWriting(toWide(log), O_RDWR | O_CREAT | O_EXCL,
                                                           WritableKind::RegularFile, error, CREATED_LOG_MODE);
            if (!file.isOpen()) {
                outcome = "opened: " + toUtf8(error);
            }
        } catch (const LauncherException& e) {
            outcome = "made: " + toUtf8(e.getMessage());
        }
        EXPECT_EQ(c.moment != Moment::Never || c.swapBeforeOpening, racer.swapped) << "the swap was not made";

        if (c.failure.empty()) {
            EXPECT_EQ("written", outcome);
            EXPECT_TRUE(isFinished(shared + "/logs"));
            EXPECT_TRUE(testsupport::pathExists(log));
        } else {
            EXPECT_EQ(0u, outcome.rfind(c.failure + ": ", 0)) << outcome;
            EXPECT_NE(std::string::npos, outcome.find(replaced)) << outcome;
            EXPECT_FALSE(isFinished(shared + "/logs")) << "the impostor stands at the name";
            // The same start looking the path up again (the log after the
            // console file's check, say) is refused as well.
            std::wstring again;
            EXPECT_FALSE(openFileForWriting(toWide(log), O_RDWR | O_CREAT | O_EXCL, WritableKind::RegularFile, again,
                                            CREATED_LOG_MODE)
                             .isOpen());
            EXPECT_EQ(toWide(replaced), again);
        }
        // Nothing was made in a directory root did not finish, wherever it is
        // now.
        for (const std::string& name : entriesOf(shared)) {
            const std::string path = shared + "/" + name;
            if (!isFinished(path)) {
                SCOPED_TRACE(path);
                EXPECT_EQ(std::vector<std::string>{}, entriesOf(path));
            }
        }
    }
    umask(previous);
    racer = Racer{};
}

// Where every directory up to "/" is root's and one of them is a root
// directory its group may write, a member of that group swaps an
// administrator's directory of root's (locked, mode 000, or 0750) in at the
// name right after root made its directory there. The reproduction: root
// gave the owner's rights back to whatever stood at the name then, and the
// locked directory became 0700. Now they are given back only to the
// directory root made: under a umask without owner bits it is made with them
// (000 stays 000, whoever swaps), and where the directory holding it hands on
// a default ACL whose owner entry takes them away, they are given back only
// to the directory just made. The resolution goes on with what stands at the
// name, or fails with the system's reason where root may not enter it; with
// no swap the directory made has its owner's rights.
TEST(MadeDirectorySwapTest, WhatIsSwappedInOnRootsPathKeepsItsMode) {
    useEnglishCatalogue();
    ASSERT_EQ(0u, geteuid()) << "root makes on its own path";
    TempDir dir;
    ASSERT_EQ(0, mkdir((dir / "acl").c_str(), 0755));
    const testsupport::AclCapableDirectory place(dir / "acl");
    ASSERT_EQ("", place.error());
    constexpr mode_t NO_SWAP = 07777;
    struct Case {
        mode_t mask;
        bool capabilities; // the file-access ones
        mode_t swapped;    // the mode of the administrator's directory swapped in
        bool defaultAcl;   // on the directory made in: u::rx, which takes the owner's write bit
        mode_t made;       // the mode of the directory made, where it is not swapped away
    };
    std::vector<Case> cases;
    for (const bool capabilities : {true, false}) {
        for (const mode_t swapped : {NO_SWAP, mode_t{0}, mode_t{0750}}) {
            cases.push_back({0777, capabilities, swapped, false, 0700});
            cases.push_back({0277, capabilities, swapped, false, 0700});
            cases.push_back({022, capabilities, swapped, false, 0755});
        }
        for (const mode_t swapped : {NO_SWAP, mode_t{0}}) {
            // The default ACL decides, not the umask.
            cases.push_back({022, capabilities, swapped, true, 0775});
            cases.push_back({0777, capabilities, swapped, true, 0775});
        }
    }
    // Each directory made in: root's, its group may write it; the
    // administrator's directory to swap in lies there under another name
    // (a member of the group may rename it within the directory, not move it
    // from elsewhere), born well before the start (a directory born just now
    // might be the one made).
    const auto sharedOf = [&dir](size_t number) { return dir / ("acl/shared" + std::to_string(number)); };
    std::string lastLocked;
    for (size_t number = 0; number < cases.size(); ++number) {
        const Case& c = cases[number];
        const std::string shared = sharedOf(number);
        ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
        ASSERT_EQ(0, chown(shared.c_str(), 0, OTHER_USER));
        ASSERT_EQ(0, chmod(shared.c_str(), 0775));
        if (c.swapped != NO_SWAP) {
            lastLocked = shared + "/locked";
            ASSERT_EQ(0, mkdir(lastLocked.c_str(), 0700));
            ASSERT_EQ(0, chmod(lastLocked.c_str(), c.swapped));
        }
        if (c.defaultAcl) {
            ASSERT_EQ(0, std::system(("setfacl -d -m u::rx,g::rwx,o::rx '" + shared + "'").c_str()));
        }
    }
    struct statx born {};
    ASSERT_EQ(0, statx(AT_FDCWD, lastLocked.c_str(), 0, STATX_BTIME, &born));
    struct timespec now {};
    while (clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && now.tv_sec < born.stx_btime.tv_sec + 3) {
        usleep(50000);
    }

    for (size_t number = 0; number < cases.size(); ++number) {
        const Case& c = cases[number];
        const bool swap = c.swapped != NO_SWAP;
        SCOPED_TRACE("umask " + octal(c.mask) + (c.capabilities ? "" : ", without the file-access capabilities") +
                     (swap ? ", swapped in: mode " + octal(c.swapped) : ", no swap") +
                     (c.defaultAcl ? ", a default ACL u::rx" : ""));
        const std::string shared = sharedOf(number);
        const std::string made = shared + "/made";
        const std::string stash = shared + "/stash";
        racer = Racer{swap ? Moment::AfterMakingInPlace : Moment::Never, shared + "/locked", stash, false, "made"};

        const std::string text = testsupport::textFromChild([&] {
            if (!c.capabilities && !testsupport::dropFileAccessCapabilities()) {
                return std::string("capabilities not dropped");
            }
            umask(c.mask);
            std::wstring error;
            const FileDescriptor opened = openDirectory(made, MissingDirectories::Create, error);
            struct stat info {};
            if (opened.isOpen()) {
                return fstat(opened.get(), &info) == 0 ? "opened " + std::to_string(info.st_ino)
                                                       : std::string("not examined");
            }
            return "failed: " + toUtf8(error);
        });
        racer = Racer{};
        EXPECT_EQ(swap, testsupport::pathExists(stash)) << "the swap was not made as planned";
        const testsupport::FileFacts atName = testsupport::factsOf(made);
        if (swap) {
            EXPECT_EQ(c.swapped, atName.mode) << "the directory swapped in was changed";
            // The directory root made, taken away: made with its owner's
            // rights where the umask decided.
            if (!c.defaultAcl) {
                EXPECT_EQ(c.made, testsupport::factsOf(stash).mode);
            }
            // Gone on with, or not entered for the system's reason.
            if (text.rfind("opened ", 0) == 0) {
                EXPECT_EQ("opened " + std::to_string(atName.inode), text);
            } else {
                EXPECT_FALSE(c.capabilities) << text;
                EXPECT_EQ(0u, c.swapped) << text;
                EXPECT_EQ("failed: (13) Permission denied", text);
            }
        } else {
            EXPECT_EQ(c.made, atName.mode);
            EXPECT_EQ("opened " + std::to_string(atName.inode), text);
        }
    }
}

} // namespace
