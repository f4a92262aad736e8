#include "MadeByLauncher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "RootTrust.h"

namespace {

// How often a name is tried again when what is made there keeps vanishing
// or another process takes it first.
constexpr int MAX_CREATE_ATTEMPTS = 100;

} // namespace

mode_t currentUmask() {
    std::string status;
    if (readSystemFile("/proc/self/status", status)) {
        const size_t line = status.find("\nUmask:");
        if (line != std::string::npos) {
            const char* digits = status.c_str() + line + 7;
            char* end = nullptr;
            const unsigned long mask = std::strtoul(digits, &end, 8);
            if (end != digits && (*end == '\n' || *end == '\0') && mask <= 0777) {
                return static_cast<mode_t>(mask);
            }
        }
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

namespace {

// The mode a directory made below another user's directory is asked for
// until it is finished: it grants nothing to an inherited group or to a
// default ACL's entries (the mask follows the group bits), so nobody but its
// owner can put anything in it meanwhile. A default ACL that narrows the
// owner entry, or a umask without owner bits, may take even the owner's bits
// away: the directory is known by where it was made, not by its mode.
constexpr mode_t UNFINISHED_DIRECTORY_MODE = 0700;

// File systems that keep time stamps in whole seconds, and the coarse clock
// the kernel stamps files with: how much earlier than the time read before
// the directory was made its birth may seem.
constexpr time_t BIRTH_TOLERANCE_SECONDS = 1;

// A hidden name of random letters, which no other process can know before
// the directory made under it is there. False (errno set) when no random
// bytes can be had.
bool temporaryDirectoryName(std::string& name) {
    unsigned char bytes[12];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    static const char digits[] = "0123456789abcdef";
    name = ".new-directory-";
    for (unsigned char byte : bytes) {
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 0xf]);
    }
    return true;
}

// Whether the birth time of a directory must be known for it to count as
// just made.
enum class Birth {
    // Compared where the file system keeps it.
    CheckedWhereKept,
    // Where the file system keeps none, the directory does not count.
    Required,
};

// Whether the directory open as fd (O_PATH) is the one this call has just
// made with madeWith, and not one that a user who can write the directory
// holding it put at its name after renaming ours away: the launcher's, with
// no permission bit beyond madeWith (a umask or a default ACL only takes bits
// away; a set-group-ID bit it inherited aside), without subdirectories, born
// no earlier than just before it was made (before) where the file system
// keeps the time of birth (where it keeps none, it counts only with
// Birth::CheckedWhereKept), and empty where its owner may list it (no one
// else could have put anything in it).
bool isJustMade(int fd, const struct timespec& before, mode_t madeWith, Birth birth) {
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        !S_ISDIR(info.stx_mode) || info.stx_uid != geteuid() ||
        (info.stx_mode & 07777 & ~((madeWith & 0777) | S_ISGID)) != 0 || info.stx_nlink > 2) {
        return false;
    }
    if ((info.stx_mask & STATX_BTIME) == 0) {
        if (birth == Birth::Required) {
            return false;
        }
    } else if (info.stx_btime.tv_sec < before.tv_sec - BIRTH_TOLERANCE_SECONDS) {
        return false;
    }
    FileDescriptor listed(open(descriptorName(fd).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listed.isOpen() ? fdopendir(listed.get()) : nullptr;
    if (entries == nullptr) {
        // Made without the owner's read bit, and root without the file-access
        // capabilities: what it holds cannot be listed.
        return errno == EACCES;
    }
    // Closed with the listing.
    listed.release();
    bool empty = true;
    while (const struct dirent* entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(entries);
    return empty;
}

// Makes name in directory with mode and its owner's rights (mkdirat), kept
// from the start where the process's umask would take them away: the
// directory is then made in a short-lived child process whose umask is the
// process's less the owner bits, so nothing needs to be changed afterwards,
// when another name may lead elsewhere. The process's own umask is never
// changed (another thread may be creating files meanwhile). The child only
// calls async-signal-safe functions (umask, mkdirat, _exit), which is all a
// child of a threaded process may do, with every signal blocked so that no
// handler of the process runs in it. Returns 0, or -1 with errno from the
// making. Where the child's status is lost (SIGCHLD ignored, or another
// waiter took it, both only once it ended), 0: whatever stands at the name
// then decides.
int makeKeepingOwnersRights(int directory, const char* name, mode_t mode) {
    mode |= S_IRWXU;
    const mode_t mask = currentUmask();
    if ((mask & S_IRWXU) == 0) {
        return mkdirat(directory, name, mode);
    }
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = fork();
    if (child == 0) {
        umask(mask & ~S_IRWXU);
        _exit(mkdirat(directory, name, mode) == 0 ? 0 : errno);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        errno = forkError;
        return -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != child) {
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return 0;
    }
    // Killed before it could tell: the making is reported as interrupted.
    errno = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
    return -1;
}

// Whether the directory open as directory hands a default ACL on to what is
// made in it (its owner entry, not the umask, then decides the owner's bits).
bool handsOnDefaultAcl(int directory) {
    const std::string self = directory == AT_FDCWD ? std::string(".") : descriptorName(directory);
    return getxattr(self.c_str(), "system.posix_acl_default", nullptr, 0) >= 0;
}

} // namespace

// Whether name in directory still names the file open as fd, and that file
// has not been removed meanwhile.
bool namesFileAt(int directory, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

namespace {

// Makes the file root has just created below another user's directory (see
// openCreatingOwn) the launcher's own, on its descriptor: the effective group
// in place of the one a set-group-ID directory gave it, no ACL (a default ACL
// of the directory gave it entries), then the mode less the umask.
bool makeOwn(int fd, mode_t mode) {
    if (fchown(fd, static_cast<uid_t>(-1), getegid()) != 0) {
        return false;
    }
    // No such ACL, or none on this file system: nothing to remove.
    if (fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP &&
        errno != EOPNOTSUPP) {
        return false;
    }
    return fchmod(fd, (mode & 0777 & ~currentUmask()) | S_IRUSR | S_IWUSR) == 0;
}

// Gives the file the launcher has just created, open as fd, back the owner's
// read and write bits that the umask or a default ACL took away, the other
// bits as they are. Nothing is changed where they are there.
bool keepOwnersRights(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return false;
    }
    constexpr mode_t ownersRights = S_IRUSR | S_IWUSR;
    if ((info.st_mode & ownersRights) == ownersRights) {
        return true;
    }
    return fchmod(fd, (info.st_mode & 07777) | ownersRights) == 0;
}

// Makes the directory root has just made below another user's directory (see
// makeDirectoryAt) the launcher's own, on its O_PATH descriptor (its owner
// may lack even the read bit, and root the file-access capabilities): the
// effective group, no ACL, access or default (a directory would hand the
// default one on to what is made in it), and its mode less the umask, which
// also clears a set-group-ID bit it inherited. Its owner may always use it:
// a umask without owner bits would leave root without CAP_DAC_OVERRIDE
// unable to write in what it made.
bool makeOwnDirectory(int fd, mode_t mode) {
    if (fchownat(fd, "", static_cast<uid_t>(-1), getegid(), AT_EMPTY_PATH) != 0) {
        return false;
    }
    const std::string self = descriptorName(fd);
    for (const char* acl : {"system.posix_acl_access", "system.posix_acl_default"}) {
        if (removexattr(self.c_str(), acl) != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) {
            return false;
        }
    }
    return chmod(self.c_str(), (mode & 0777 & ~currentUmask()) | S_IRWXU) == 0;
}

} // namespace

// Opens name in directory with O_CREAT, knowing whether it made
// the file: a new one is made the launcher's own below another user's
// directory (own: created with no permission bits, then makeOwn), and keeps
// its owner's read and write bits anywhere; an existing one (unless flags
// hold O_EXCL) is opened as it is, without O_CREAT, so that nothing of a file
// that was there is changed.
FileDescriptor openCreating(int directory, const std::string& fileName, int flags, mode_t mode, bool own) {
    const char* name = fileName.c_str();
    for (int attempt = 0;; ++attempt) {
        FileDescriptor created(openat(directory, name, flags | O_EXCL, own ? 0 : mode));
        if (created.isOpen()) {
            if (!(own ? makeOwn(created.get(), mode) : keepOwnersRights(created.get()))) {
                const int saved = errno;
                // Not left behind unfinished, as far as the name still names it.
                if (namesFileAt(directory, fileName, created.get())) {
                    unlinkat(directory, name, 0);
                }
                errno = saved;
                return FileDescriptor();
            }
            return created;
        }
        if (errno != EEXIST || (flags & O_EXCL) != 0) {
            return created;
        }
        FileDescriptor existing(openat(directory, name, flags & ~O_CREAT));
        // Removed again in between: created anew, a bounded number of times.
        if (existing.isOpen() || errno != ENOENT || attempt == MAX_CREATE_ATTEMPTS) {
            return existing;
        }
    }
}

namespace {

// The directories this process made and finished below another user's
// directory, by the path the resolver walked to them (the names of the
// directories it entered, links replaced by their targets), each held open
// from its making on. That user may rename the way at any moment and put
// another directory at the name: one of root's they took from a making that
// failed, unfinished, or one of their own, made again and again after
// removing root's until the file system hands out its inode number once more.
// A path that leads to a directory other than the one made there is refused,
// never entered. The directory is held, not only its number noted: while it
// is open its inode cannot be freed, so no other directory can have its
// number. Kept for the life of the process, as a start looks up its paths
// more than once.
class MadeDirectories {
public:
    static MadeDirectories& instance() {
        // Never destroyed: it may be asked while the process exits.
        static MadeDirectories* const made = new MadeDirectories();
        return *made;
    }

    void remember(const std::string& path, int fd) {
        FileDescriptor held(fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (!held.isOpen()) {
            return;
        }
        const std::lock_guard<std::mutex> guard(lock);
        made[path] = std::move(held);
        any.store(true, std::memory_order_release);
    }

    // Whether the directory found at path (what fstat says of it) may be
    // entered: it is the one made there, or none was.
    bool allows(const std::string& path, const struct stat& found) {
        if (!any.load(std::memory_order_acquire)) {
            return true;
        }
        const std::lock_guard<std::mutex> guard(lock);
        const auto it = made.find(path);
        if (it == made.end()) {
            return true;
        }
        struct stat held {};
        return fstat(it->second.get(), &held) == 0 && sameFile(held, found);
    }

private:
    MadeDirectories() = default;

    std::mutex lock;
    std::atomic<bool> any{false};
    std::map<std::string, FileDescriptor> made;
};

} // namespace

void rememberMadeDirectory(const std::string& walked, int fd) {
    MadeDirectories::instance().remember(walked, fd);
}

bool mayEnterAt(const std::string& walked, const struct stat& found) {
    return MadeDirectories::instance().allows(walked, found);
}

// Fails with ESTALE: a name no longer leads to the directory the launcher
// made there.
FileDescriptor replaced(std::wstring& errorText) {
    errorText = LocalizationSupport::getMessage("IDS_MADE_DIRECTORY_REPLACED");
    errno = ESTALE;
    return FileDescriptor();
}

namespace {

// makeDirectory; rememberAs, when not null, is the path walked to the
// directory, under which one finished as the launcher's own is remembered.
FileDescriptor makeDirectoryRemembered(int directory, const std::string& name, std::wstring& errorText, mode_t mode,
                                       const std::string* rememberAs) {
    const auto failedWith = [&errorText]() {
        const int saved = errno;
        errorText = lastErrorText();
        errno = saved;
        return FileDescriptor();
    };
    if (!makesOwnIn(directory)) {
        // Every directory up to "/" is root's, or this is any other user:
        // made in place, its owner's rights kept from the start. What stands
        // at the name afterwards is gone on with where it is this user's, or
        // entered (or refused) by the rules of every name, and never
        // changed, as a group that may write the directory may have swapped
        // an administrator's locked directory in.
        struct timespec before {};
        if (clock_gettime(CLOCK_REALTIME_COARSE, &before) != 0 ||
            makeKeepingOwnersRights(directory, name.c_str(), mode) != 0) {
            return failedWith();
        }
        FileDescriptor made(openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!made.isOpen() || fstat(made.get(), &info) != 0 || info.st_uid != geteuid()) {
            // Renamed away and replaced meanwhile (only where others may
            // write): entered, or refused, by the rules of every name.
            errno = EEXIST;
            return failedWith();
        }
        // A default ACL of the directory ignores the umask, and its owner
        // entry may take the owner's bits away. They are given back only to
        // the directory checked as the one just made, which needs the time
        // of its birth: where the file system keeps none, what stands at the
        // name cannot be told from the one made, and its mode is left as it
        // is.
        if ((info.st_mode & S_IRWXU) != S_IRWXU && handsOnDefaultAcl(directory) &&
            isJustMade(made.get(), before, mode | S_IRWXU, Birth::Required) &&
            chmod(descriptorName(made.get()).c_str(), (info.st_mode & 07777) | S_IRWXU) != 0) {
            return failedWith();
        }
        return made;
    }
    // Made and finished under a temporary name, and given its name only then:
    // what the launcher finishes is what it made (no directory that stands at
    // the name, nor one another user puts there, is ever changed), and the
    // name never stands for an unfinished directory.
    std::string temporary;
    struct timespec before {};
    for (int attempt = 0;; ++attempt) {
        if (!temporaryDirectoryName(temporary) || clock_gettime(CLOCK_REALTIME_COARSE, &before) != 0) {
            return failedWith();
        }
        if (mkdirat(directory, temporary.c_str(), UNFINISHED_DIRECTORY_MODE) == 0) {
            break;
        }
        if (errno != EEXIST || attempt == MAX_CREATE_ATTEMPTS) {
            return failedWith();
        }
    }
    FileDescriptor made(openat(directory, temporary.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made.isOpen() || !isJustMade(made.get(), before, UNFINISHED_DIRECTORY_MODE, Birth::CheckedWhereKept)) {
        // Renamed away, and something else put at its name meanwhile: that is
        // left as it is, and the name, still free, is tried again.
        errno = EEXIST;
        return failedWith();
    }
    if (makeOwnDirectory(made.get(), mode) &&
        renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
        // Finished and named: its path is known as its own from now on,
        // whatever stands at the name by the time it is looked up again.
        if (rememberAs != nullptr) {
            rememberMadeDirectory(*rememberAs, made.get());
        }
        // The rename took whatever stood at the temporary name: the name is
        // the finished directory's only if it leads there now.
        if (!namesFileAt(directory, name, made.get())) {
            return replaced(errorText);
        }
        return made;
    }
    const int saved = errno;
    // Not left behind, as far as the temporary name still names it. EEXIST:
    // the name was taken meanwhile, and what stands there is entered, or
    // refused, by the rules of every name on the way.
    if (namesFileAt(directory, temporary, made.get())) {
        unlinkat(directory, temporary.c_str(), AT_REMOVEDIR);
    }
    errno = saved;
    return failedWith();
}

} // namespace

FileDescriptor makeDirectory(int directory, const std::string& name, std::wstring& errorText, mode_t mode,
                             const std::string& walked) {
    return makeDirectoryRemembered(directory, name, errorText, mode, &walked);
}

FileDescriptor makeDirectoryAt(int directory, const std::string& name, std::wstring& errorText, mode_t mode) {
    return makeDirectoryRemembered(directory, name, errorText, mode, nullptr);
}

bool finishCreatedFile(int fd, mode_t mode, bool own) {
    return own ? makeOwn(fd, mode) : keepOwnersRights(fd);
}
