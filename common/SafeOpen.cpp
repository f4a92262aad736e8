#include "SafeOpen.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int MAX_LINK_HOPS = 40;

// How often a missing directory is created again when it keeps vanishing
// before it can be entered.
constexpr int MAX_CREATE_ATTEMPTS = 100;

bool isAllowedKind(mode_t mode, WritableKind kind) {
    if (S_ISREG(mode)) {
        return true;
    }
    return kind == WritableKind::ConsoleDestination && S_ISCHR(mode);
}

std::wstring wrongKindText(WritableKind kind) {
    return LocalizationSupport::getMessage(kind == WritableKind::RegularFile ? "IDS_NOT_A_REGULAR_FILE"
                                                                             : "IDS_NOT_A_FILE_OR_CHAR_DEVICE");
}

// Why an opened file of the allowed kind must not be written to; empty when
// it may.
std::wstring refusalOf(const struct stat& info, WritableKind kind) {
    if (kind != WritableKind::ConsoleDestination || !S_ISREG(info.st_mode)) {
        return std::wstring();
    }
    if (!isTrustedOwner(info.st_uid)) {
        return LocalizationSupport::getMessage("IDS_FILE_OF_ANOTHER_USER");
    }
    if (info.st_nlink > 1) {
        return LocalizationSupport::getMessage("IDS_FILE_WITH_SEVERAL_LINKS");
    }
    return std::wstring();
}

// The components of path in order, without empty ones; a path that ends with
// '/' ends with "." (it names a directory).
void appendComponents(const std::string& path, std::deque<std::string>& components, bool atFront) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (!path.empty() && path.back() == '/' && !parts.empty()) {
        parts.push_back(".");
    }
    if (atFront) {
        components.insert(components.begin(), parts.begin(), parts.end());
    } else {
        components.insert(components.end(), parts.begin(), parts.end());
    }
}

// The target of the symbolic link open as link, when its owner may be
// trusted; false with errno and the result's error set otherwise.
bool readTrustedLink(const FileDescriptor& link, const struct stat& info, std::string& target, ResolvedPath& result) {
    if (!isTrustedOwner(info.st_uid) || info.st_nlink > 1) {
        errno = EPERM;
        result.linkRefused = true;
        result.errorText = LocalizationSupport::getMessage(isTrustedOwner(info.st_uid) ? "IDS_LINK_WITH_SEVERAL_LINKS"
                                                                                       : "IDS_LINK_OF_ANOTHER_USER");
        return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(link.get(), "", buffer, sizeof(buffer));
    if (length < 0) {
        result.errorText = lastErrorText();
        return false;
    }
    if (length == 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        result.errorText = lastErrorText();
        return false;
    }
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

// A failed resolution: the error text of errno, the directory closed.
ResolvedPath failed(ResolvedPath& result) {
    const int saved = errno;
    if (result.errorText.empty()) {
        result.errorText = lastErrorText();
    }
    result.directory.reset();
    result.name.clear();
    errno = saved;
    return std::move(result);
}

ResolvedPath resolved(ResolvedPath& result, FileDescriptor& directory, const std::string& name) {
    result.directory = std::move(directory);
    result.name = name;
    return std::move(result);
}

} // namespace

std::string ResolvedPath::directoryPath() const {
    return pathOfDescriptor(directory.get());
}

std::string ResolvedPath::absolutePath() const {
    std::string directoryName = directoryPath();
    if (directoryName.empty()) {
        return directoryName;
    }
    if (name == ".") {
        return directoryName;
    }
    if (directoryName.back() != '/') {
        directoryName.push_back('/');
    }
    return directoryName + name;
}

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

// Whether the directory open as fd (O_PATH) at the temporary name is the one
// makeDirectoryAt has just made there, and not one that a user who can write
// the directory holding it put at that name after renaming ours away: the
// launcher's, with no permission bit beyond those it was made with (a umask
// or a default ACL only takes bits away; a set-group-ID bit it inherited
// aside), without subdirectories, born no earlier than just before it was
// made where the file system keeps the time of birth, and empty where its
// owner may read it (no one else could have put anything in it).
bool isJustMade(int fd, const struct timespec& before) {
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 ||
        !S_ISDIR(info.stx_mode) || info.stx_uid != geteuid() ||
        (info.stx_mode & 07777 & ~(UNFINISHED_DIRECTORY_MODE | S_ISGID)) != 0 || info.stx_nlink > 2) {
        return false;
    }
    if ((info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec < before.tv_sec - BIRTH_TOLERANCE_SECONDS) {
        return false;
    }
    FileDescriptor listed(open(descriptorName(fd).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listed.isOpen() ? fdopendir(listed.get()) : nullptr;
    if (entries == nullptr) {
        // Made without the owner's read bit, and root without the file-access
        // capabilities: what it holds cannot be listed before it is finished.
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

// Whether name in directory still names the file open as fd, and that file
// has not been removed meanwhile.
bool namesFileAt(int directory, const std::string& name, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
           fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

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

// Gives what the launcher has just created, open as fd (O_PATH for a
// directory), back the owner's rights that the umask or a default ACL took
// away: ownersRights (S_IRWXU for a directory, read and write for a file),
// the other bits as they are. Nothing is changed where they are there.
bool keepOwnersRights(int fd, mode_t ownersRights) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return false;
    }
    if ((info.st_mode & ownersRights) == ownersRights) {
        return true;
    }
    // chmod through /proc, which also serves an O_PATH descriptor.
    return chmod(descriptorName(fd).c_str(), (info.st_mode & 07777) | ownersRights) == 0;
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

// Opens name in the directory of where with O_CREAT, knowing whether it made
// the file: a new one is made the launcher's own below another user's
// directory (own: created with no permission bits, then makeOwn), and keeps
// its owner's read and write bits anywhere; an existing one (unless flags
// hold O_EXCL) is opened as it is, without O_CREAT, so that nothing of a file
// that was there is changed.
FileDescriptor openCreating(const ResolvedPath& where, int flags, mode_t mode, bool own) {
    const int directory = where.directory.get();
    const char* name = where.name.c_str();
    for (int attempt = 0;; ++attempt) {
        FileDescriptor created(openat(directory, name, flags | O_EXCL, own ? 0 : mode));
        if (created.isOpen()) {
            if (!(own ? makeOwn(created.get(), mode) : keepOwnersRights(created.get(), S_IRUSR | S_IWUSR))) {
                const int saved = errno;
                // Not left behind unfinished, as far as the name still names it.
                if (namesFileAt(directory, where.name, created.get())) {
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

// The directories this process made and finished below another user's
// directory, by the path the resolver walked to them (the names of the
// directories it entered, links replaced by their targets), each with the
// device and inode it finished. That user may rename the way at any moment
// and put another directory of root's at the name (one they took from a
// making that failed, unfinished): a path that leads to a directory other
// than the one made there is refused, never entered. Kept for the life of the
// process, as a start looks up its paths more than once.
class MadeDirectories {
public:
    static MadeDirectories& instance() {
        // Never destroyed: it may be asked while the process exits.
        static MadeDirectories* const made = new MadeDirectories();
        return *made;
    }

    void remember(const std::string& path, int fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            return;
        }
        const std::lock_guard<std::mutex> guard(lock);
        made[path] = {info.st_dev, info.st_ino};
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
        return it == made.end() || (it->second.first == found.st_dev && it->second.second == found.st_ino);
    }

private:
    MadeDirectories() = default;

    std::mutex lock;
    std::atomic<bool> any{false};
    std::map<std::string, std::pair<dev_t, ino_t>> made;
};

// Fails with ESTALE: a name no longer leads to the directory the launcher
// made there.
FileDescriptor replaced(std::wstring& errorText) {
    errorText = LocalizationSupport::getMessage("IDS_MADE_DIRECTORY_REPLACED");
    errno = ESTALE;
    return FileDescriptor();
}

// makeDirectoryAt; finishedAsOwn tells whether the directory was made below
// another user's directory and finished as the launcher's own.
FileDescriptor makeDirectory(int directory, const std::string& name, std::wstring& errorText, mode_t mode,
                             bool& finishedAsOwn) {
    finishedAsOwn = false;
    const auto failedWith = [&errorText]() {
        const int saved = errno;
        errorText = lastErrorText();
        errno = saved;
        return FileDescriptor();
    };
    if (!makesOwnIn(directory)) {
        if (mkdirat(directory, name.c_str(), mode) != 0) {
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
        if (!keepOwnersRights(made.get(), S_IRWXU)) {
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
    if (!made.isOpen() || !isJustMade(made.get(), before)) {
        // Renamed away, and something else put at its name meanwhile: that is
        // left as it is, and the name, still free, is tried again.
        errno = EEXIST;
        return failedWith();
    }
    if (makeOwnDirectory(made.get(), mode) &&
        renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
        // The rename took whatever stood at the temporary name: the name is
        // the finished directory's only if it leads there now.
        if (!namesFileAt(directory, name, made.get())) {
            return replaced(errorText);
        }
        finishedAsOwn = true;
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

FileDescriptor makeDirectoryAt(int directory, const std::string& name, std::wstring& errorText, mode_t mode) {
    bool finishedAsOwn = false;
    return makeDirectory(directory, name, errorText, mode, finishedAsOwn);
}

ResolvedPath resolvePath(const std::string& path, MissingDirectories missing, LastLink lastLink) {
    ResolvedPath result;
    if (path.empty()) {
        errno = ENOENT;
        return failed(result);
    }
    std::deque<std::string> components;
    if (path[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd == nullptr) {
            return failed(result);
        }
        appendComponents(cwd, components, false);
        std::free(cwd);
    }
    appendComponents(path, components, false);

    FileDescriptor root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.isOpen()) {
        return failed(result);
    }
    FileDescriptor current(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        return failed(result);
    }
    int hops = 0;
    int creations = 0;
    // The path of current as walked: the names of the directories entered,
    // links replaced by their targets ("" for "/").
    std::string walked;
    while (!components.empty()) {
        const std::string component = components.front();
        components.pop_front();
        const bool last = components.empty();
        if (component == "." || component == "..") {
            if (component == "..") {
                FileDescriptor parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!parent.isOpen()) {
                    return failed(result);
                }
                current = std::move(parent);
                walked.erase(std::min(walked.size(), walked.rfind('/')));
            }
            if (last) {
                return resolved(result, current, ".");
            }
            continue;
        }
        FileDescriptor entry(openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.isOpen()) {
            if (errno == ENOENT && last) {
                return resolved(result, current, component);
            }
            if (errno == ENOENT && missing == MissingDirectories::CreateOnRootsPath) {
                // Nothing is made where another user could rename the way.
                const int saved = errno;
                result.errorText = refusalToCreateIn(current.get());
                if (!result.errorText.empty()) {
                    return failed(result);
                }
                errno = saved;
            }
            if (errno == ENOENT && missing != MissingDirectories::Fail && creations < MAX_CREATE_ATTEMPTS) {
                ++creations;
                bool finishedAsOwn = false;
                FileDescriptor made =
                    makeDirectory(current.get(), component, result.errorText, CREATED_DIRECTORY_MODE, finishedAsOwn);
                if (made.isOpen()) {
                    // Gone on with as made, whatever the name leads to by now.
                    walked += "/" + component;
                    if (finishedAsOwn) {
                        MadeDirectories::instance().remember(walked, made.get());
                    }
                    current = std::move(made);
                    continue;
                }
                if (errno == ESTALE) {
                    return failed(result);
                }
                if (errno != EEXIST) {
                    const int saved = errno;
                    std::string parent = pathOfDescriptor(current.get());
                    if (!parent.empty()) {
                        result.notCreated = (parent == "/" ? parent : parent + "/") + component;
                    }
                    errno = saved;
                    return failed(result);
                }
                // Taken meanwhile: entered like any other directory on the
                // next turn.
                result.errorText.clear();
                components.push_front(component);
                continue;
            }
            return failed(result);
        }
        struct stat info {};
        if (fstat(entry.get(), &info) != 0) {
            return failed(result);
        }
        if (S_ISLNK(info.st_mode) && !(last && lastLink == LastLink::Keep)) {
            std::string target;
            if (!readTrustedLink(entry, info, target, result)) {
                return failed(result);
            }
            if (++hops > MAX_LINK_HOPS) {
                errno = ELOOP;
                return failed(result);
            }
            // The target takes the link's place; an absolute one starts again
            // at the root, a relative one in the link's own directory.
            appendComponents(target, components, true);
            if (target[0] == '/') {
                FileDescriptor again(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
                if (!again.isOpen()) {
                    return failed(result);
                }
                current = std::move(again);
                walked.clear();
                if (components.empty()) {
                    // A link to "/" itself.
                    return resolved(result, current, ".");
                }
            }
            continue;
        }
        if (last) {
            return resolved(result, current, component);
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return failed(result);
        }
        walked += "/" + component;
        if (!MadeDirectories::instance().allows(walked, info)) {
            replaced(result.errorText);
            return failed(result);
        }
        current = std::move(entry);
    }
    // Only "/" (or only "." and "..") was named: the root directory itself.
    return resolved(result, current, ".");
}

FileDescriptor openResolved(const ResolvedPath& where, int flags, WritableKind kind, std::wstring& errorText,
                            mode_t mode) {
    if (!where.isResolved()) {
        errno = EBADF;
        errorText = lastErrorText();
        return FileDescriptor();
    }
    const int openFlags = flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file = (flags & O_CREAT) != 0
                              ? openCreating(where, openFlags, mode, makesOwnIn(where.directory.get()))
                              : FileDescriptor(openat(where.directory.get(), where.name.c_str(), openFlags, mode));
    if (!file.isOpen()) {
        if (errno == ENXIO) {
            // A FIFO without a reader, or a socket.
            errorText = wrongKindText(kind);
        } else {
            errorText = lastErrorText();
        }
        return FileDescriptor();
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        errorText = lastErrorText();
        return FileDescriptor();
    }
    if (!isAllowedKind(info.st_mode, kind)) {
        errno = EINVAL;
        errorText = wrongKindText(kind);
        return FileDescriptor();
    }
    const std::wstring refusal = refusalOf(info, kind);
    if (!refusal.empty()) {
        errno = EPERM;
        errorText = refusal;
        return FileDescriptor();
    }
    const int status = fcntl(file.get(), F_GETFL);
    if (status < 0 || fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        errorText = lastErrorText();
        return FileDescriptor();
    }
    return file;
}

namespace {

FileDescriptor openChecked(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText, mode_t mode,
                           ResolvedPath* where) {
    const std::string upath = toUtf8(path);
    for (int attempt = 0;; ++attempt) {
        ResolvedPath resolved = resolvePath(upath);
        if (!resolved.isResolved()) {
            errorText = resolved.errorText;
            return FileDescriptor();
        }
        FileDescriptor file = openResolved(resolved, flags, kind, errorText, mode);
        if (file.isOpen()) {
            if (where != nullptr) {
                *where = std::move(resolved);
            }
            return file;
        }
        if (errno != ELOOP || attempt == MAX_LINK_HOPS) {
            return file;
        }
        // A link was put at the name after it had been examined: examine the
        // path again, so that the link is followed only when it may be.
    }
}

} // namespace

FileDescriptor openFileForWriting(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText,
                                  mode_t mode, ResolvedPath* where) {
    return openChecked(path, flags, kind, errorText, mode, where);
}

FileDescriptor openFileForReading(const std::wstring& path, std::wstring& errorText, ResolvedPath* where) {
    return openChecked(path, O_RDONLY, WritableKind::RegularFile, errorText, 0, where);
}

int ownStandardStream(const std::wstring& path) {
    static const struct {
        const wchar_t* name;
        int descriptor;
    } names[] = {
        {L"/dev/stdout", STDOUT_FILENO}, {L"/dev/fd/1", STDOUT_FILENO}, {L"/proc/self/fd/1", STDOUT_FILENO},
        {L"/dev/stderr", STDERR_FILENO}, {L"/dev/fd/2", STDERR_FILENO}, {L"/proc/self/fd/2", STDERR_FILENO},
    };
    for (const auto& name : names) {
        if (path == name.name) {
            return name.descriptor;
        }
    }
    return -1;
}

bool namesFile(const ResolvedPath& where, int fd) {
    return where.isResolved() && namesFileAt(where.directory.get(), where.name, fd);
}

FileDescriptor openDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText,
                             std::string* notCreated) {
    if (notCreated != nullptr) {
        notCreated->clear();
    }
    if (path.empty()) {
        errno = ENOENT;
        errorText = lastErrorText();
        return FileDescriptor();
    }
    // With "." after it, the directory itself is one on the way: created when
    // missing, entered when it is one (a trusted link to one followed), and
    // what the resolution ends in.
    ResolvedPath where = resolvePath(path + "/.", missing);
    if (!where.isResolved()) {
        const int saved = errno;
        errorText = where.errorText;
        if (notCreated != nullptr) {
            *notCreated = where.notCreated;
        }
        errno = saved;
        return FileDescriptor();
    }
    return std::move(where.directory);
}

FileDescriptor openWorkDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText,
                                 std::string* notCreated) {
    if (missing == MissingDirectories::Create) {
        missing = MissingDirectories::CreateOnRootsPath;
    }
    return heldToWorkDirectoryRule(openDirectory(path, missing, errorText, notCreated), errorText);
}

bool liesWithin(const std::string& path, int directory) {
    struct stat target {};
    if (fstat(directory, &target) != 0) {
        return false;
    }
    // The deepest directory of the path that is there.
    std::string existing = path.empty() ? std::string(".") : path;
    ResolvedPath where = resolvePath(existing);
    while (!where.isResolved() && errno == ENOENT) {
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) {
            existing = ".";
        } else if (slash == 0) {
            existing = "/";
        } else {
            existing.erase(slash);
        }
        where = resolvePath(existing);
        if (existing == "." || existing == "/") {
            break;
        }
    }
    if (!where.isResolved()) {
        return false;
    }
    // Found at it or below it, or at "/" (or a directory that cannot be left)
    // without meeting it.
    FileDescriptor at;
    struct stat info {};
    return walkToRoot(
               where.directory.get(), [&](const struct stat& here) { return sameFile(here, target); }, at, info) ==
           Walk::Stopped;
}
