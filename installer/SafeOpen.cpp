#include "SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"

namespace {

// As many links as the kernel follows in one path.
const int MAX_LINK_HOPS = 40;

// How often a missing directory is created again when it keeps vanishing
// before it can be entered.
const int MAX_CREATE_ATTEMPTS = 100;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The components of path in order, without empty ones, put in front of or
// after those already there; a path that ends with '/' ends with "." (it
// names a directory).
void addComponents(const std::string& path, std::deque<std::string>& components, bool inFront) {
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
    components.insert(inFront ? components.begin() : components.end(), parts.begin(), parts.end());
}

// The target of the symbolic link open as link (O_PATH | O_NOFOLLOW). Only a
// link of root or of the effective user with a single name is read; false
// with errno and the result's error set otherwise.
bool readTrustedLink(const FileDescriptor& link, const struct stat& info, std::string& target, ResolvedPath& result) {
    const bool trustedOwner = info.st_uid == 0 || info.st_uid == geteuid();
    if (!trustedOwner || info.st_nlink > 1) {
        result.linkRefused = true;
        result.errorText =
            LocalizationSupport::getMessage(trustedOwner ? "IDS_LINK_WITH_SEVERAL_LINKS" : "IDS_LINK_OF_ANOTHER_USER");
        errno = EPERM;
        return false;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(link.get(), "", buffer, sizeof(buffer));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        if (length == 0) {
            errno = ENOENT;
        } else if (length > 0) {
            errno = ENAMETOOLONG;
        }
        result.errorText = lastErrorText();
        return false;
    }
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

// A failed resolution: the error text of errno unless one is set, nothing open.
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

FileDescriptor::~FileDescriptor() {
    reset();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int FileDescriptor::release() {
    const int result = fd;
    fd = -1;
    return result;
}

void FileDescriptor::reset(int newFd) {
    if (fd >= 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    fd = newFd;
}

bool ResolvedPath::inRootDirectory() const {
    struct stat here {};
    struct stat root {};
    return directory.isOpen() && fstat(directory.get(), &here) == 0 && stat("/", &root) == 0 && sameFile(here, root);
}

ResolvedPath resolvePath(const std::string& path, MissingDirectories missing) {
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
        addComponents(cwd, components, false);
        std::free(cwd);
    }
    addComponents(path, components, false);

    FileDescriptor root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat rootInfo {};
    if (!root.isOpen() || fstat(root.get(), &rootInfo) != 0) {
        return failed(result);
    }
    FileDescriptor current(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        return failed(result);
    }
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
            struct stat here {};
            if (errno == ENOENT && missing == MissingDirectories::Create && creations < MAX_CREATE_ATTEMPTS &&
                fstat(current.get(), &here) == 0 && !sameFile(here, rootInfo)) {
                ++creations;
                if (mkdirat(current.get(), component.c_str(), CREATED_DIRECTORY_MODE) != 0 && errno != EEXIST) {
                    return failed(result);
                }
                // Entered like any other directory on the next turn.
                components.push_front(component);
                continue;
            }
            return failed(result);
        }
        struct stat info {};
        if (fstat(entry.get(), &info) != 0) {
            return failed(result);
        }
        if (S_ISLNK(info.st_mode)) {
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
            addComponents(target, components, true);
            if (target[0] == '/') {
                FileDescriptor again(fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
                if (!again.isOpen()) {
                    return failed(result);
                }
                current = std::move(again);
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
        current = std::move(entry);
    }
    // Only "/" (or only "." and "..") was named: the root directory itself.
    return resolved(result, current, ".");
}
