#include "SafeOpen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int MAX_LINK_HOPS = 40;

// How often a missing directory is made again when it keeps vanishing before
// it can be entered.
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

ResolvedPath resolved(ResolvedPath& result, FileDescriptor& directory, const std::string& walked,
                      const std::string& name) {
    result.directory = std::move(directory);
    result.walkedDirectory = walked;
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

namespace {

// Walks components from current (whose path as walked is walked) by the
// rules of resolvePath; root is "/" for absolute link targets.
ResolvedPath walk(const FileDescriptor& root, FileDescriptor current, std::string walked,
                  std::deque<std::string> components, MissingDirectories missing, LastLink lastLink) {
    ResolvedPath result;
    int hops = 0;
    int creations = 0;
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
                return resolved(result, current, walked, ".");
            }
            continue;
        }
        FileDescriptor entry(openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.isOpen()) {
            if (errno == ENOENT && last) {
                return resolved(result, current, walked, component);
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
                const std::string walkedToMade = walked + "/" + component;
                FileDescriptor made =
                    makeDirectory(current.get(), component, result.errorText, CREATED_DIRECTORY_MODE, walkedToMade);
                if (made.isOpen()) {
                    // Gone on with as made, whatever the name leads to by now.
                    walked = walkedToMade;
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
                    return resolved(result, current, walked, ".");
                }
            }
            continue;
        }
        if (last) {
            return resolved(result, current, walked, component);
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return failed(result);
        }
        walked += "/" + component;
        if (!mayEnterAt(walked, info)) {
            replaced(result.errorText);
            return failed(result);
        }
        current = std::move(entry);
    }
    // Only "/" (or only "." and "..") was named: the root directory itself.
    return resolved(result, current, walked, ".");
}

FileDescriptor openRoot() {
    return FileDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

ResolvedPath resolvePath(const std::string& path, MissingDirectories missing, LastLink lastLink) {
    ResolvedPath result;
    if (path.empty()) {
        errno = ENOENT;
        return failed(result);
    }
    std::deque<std::string> components;
    appendComponents(path, components, false);
    FileDescriptor root = openRoot();
    if (!root.isOpen()) {
        return failed(result);
    }
    if (path[0] == '/') {
        FileDescriptor start(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
        if (!start.isOpen()) {
            return failed(result);
        }
        return walk(root, std::move(start), std::string(), std::move(components), missing, lastLink);
    }
    // From the current directory itself, not from its name read back and
    // looked up again from "/" (where another directory may stand by now).
    FileDescriptor start(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!start.isOpen()) {
        return failed(result);
    }
    std::string walked = pathOfDescriptor(start.get());
    if (walked == "/") {
        walked.clear();
    }
    return walk(root, std::move(start), walked, std::move(components), missing, lastLink);
}

ResolvedPath resolveName(const ResolvedPath& where, MissingDirectories missing, LastLink lastLink) {
    ResolvedPath result;
    if (!where.isResolved()) {
        errno = EBADF;
        return failed(result);
    }
    FileDescriptor root = openRoot();
    FileDescriptor start(fcntl(where.directory.get(), F_DUPFD_CLOEXEC, 0));
    if (!root.isOpen() || !start.isOpen()) {
        return failed(result);
    }
    return walk(root, std::move(start), where.walkedDirectory, std::deque<std::string>{where.name}, missing, lastLink);
}

ResolvedPath ResolvedPath::duplicate() const {
    ResolvedPath copy;
    if (directory.isOpen()) {
        copy.directory.reset(fcntl(directory.get(), F_DUPFD_CLOEXEC, 0));
    }
    copy.walkedDirectory = walkedDirectory;
    copy.name = name;
    copy.errorText = errorText;
    copy.linkRefused = linkRefused;
    copy.notCreated = notCreated;
    return copy;
}

FileDescriptor openResolved(const ResolvedPath& where, int flags, WritableKind kind, std::wstring& errorText,
                            mode_t mode) {
    if (!where.isResolved()) {
        errno = EBADF;
        errorText = lastErrorText();
        return FileDescriptor();
    }
    const int openFlags = flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor file =
        (flags & O_CREAT) != 0
            ? openCreating(where.directory.get(), where.name, openFlags, mode, makesOwnIn(where.directory.get()))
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
    ResolvedPath resolved = resolvePath(upath);
    for (int attempt = 0;; ++attempt) {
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
        // name again where it was found, so that the link is followed only
        // when it may be.
        resolved = resolveName(resolved);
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

FileDescriptor openDirectoryAt(const ResolvedPath& where, MissingDirectories missing, std::wstring& errorText) {
    FileDescriptor root = openRoot();
    FileDescriptor start(where.isResolved() ? fcntl(where.directory.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!root.isOpen() || !start.isOpen()) {
        if (!where.isResolved()) {
            errno = EBADF;
        }
        const int saved = errno;
        errorText = lastErrorText();
        errno = saved;
        return FileDescriptor();
    }
    // With "." after the name, the directory itself is one on the way, as for
    // openDirectory.
    ResolvedPath found = walk(root, std::move(start), where.walkedDirectory, std::deque<std::string>{where.name, "."},
                              missing, LastLink::Follow);
    if (!found.isResolved()) {
        const int saved = errno;
        errorText = found.errorText;
        errno = saved;
        return FileDescriptor();
    }
    return std::move(found.directory);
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
    return liesWithin(where, directory);
}

bool liesWithin(const ResolvedPath& where, int directory) {
    struct stat target {};
    if (!where.isResolved() || fstat(directory, &target) != 0) {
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

FileDescriptor createUnnamed(const ResolvedPath& where, int flags, mode_t mode, std::wstring& errorText) {
    if (!where.isResolved()) {
        errno = EBADF;
        errorText = lastErrorText();
        return FileDescriptor();
    }
    const bool own = makesOwnIn(where.directory.get());
    // Below another user's directory it is made with no permission bits,
    // then made the launcher's own on its descriptor (see openCreating).
    FileDescriptor file(
        openat(where.directory.get(), ".", (flags & O_ACCMODE) | O_TMPFILE | O_CLOEXEC, own ? 0 : mode));
    if (!file.isOpen()) {
        // Kernels and file systems without unnamed files fail with any of
        // these (O_TMPFILE holds O_DIRECTORY, which older kernels honour).
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            errno = EOPNOTSUPP;
        }
        const int saved = errno;
        errorText = lastErrorText();
        errno = saved;
        return FileDescriptor();
    }
    if (!finishCreatedFile(file.get(), mode, own)) {
        const int saved = errno;
        errorText = lastErrorText();
        errno = saved;
        return FileDescriptor();
    }
    return file;
}

bool nameUnnamed(int fd, const ResolvedPath& where) {
    if (!where.isResolved()) {
        errno = EBADF;
        return false;
    }
    return linkat(AT_FDCWD, descriptorName(fd).c_str(), where.directory.get(), where.name.c_str(), AT_SYMLINK_FOLLOW) ==
           0;
}
