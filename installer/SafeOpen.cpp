#include "SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// As many links as the kernel follows in one path.
const int MAX_LINK_HOPS = 40;

// The largest user ID.
const unsigned long long LARGEST_UID = 0xFFFFFFFFull;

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
// link of root (countsAsRoots) or of the effective user with a single name is
// read; false with errno and the result's error set otherwise.
bool readTrustedLink(const FileDescriptor& link, const struct stat& info, std::string& target, ResolvedPath& result) {
    const bool trustedOwner = info.st_uid == geteuid() || countsAsRoots(info.st_uid);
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

// The absolute path of the directory open as fd, as the system names it now,
// for messages; "?" when it cannot be read.
std::string directoryName(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), buffer, sizeof(buffer));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        return "?";
    }
    return std::string(buffer, static_cast<size_t>(length));
}

// The decimal number at text[at] (digits only), at most max; at moves past
// it. False when there are no digits or the number is larger.
bool readNumber(const std::string& text, size_t& at, unsigned long long max, unsigned long long& number) {
    const size_t start = at;
    number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + static_cast<unsigned long long>(text[at] - '0');
        if (number > max) {
            return false;
        }
        ++at;
    }
    return at > start;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A small text file of the system, whole; false when it cannot be read.
bool readSystemFile(const char* path, std::string& text) {
    FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen()) {
        return false;
    }
    text.clear();
    char buffer[4096];
    while (true) {
        const ssize_t length = read(file.get(), buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        text.append(buffer, static_cast<size_t>(length));
    }
}

// Root's rule for a directory on the path of a file root's JVM opens by name:
// false with errno and errorText set (naming the directory) when another user
// owns it, or when all users can write it and it is not sticky; either could
// rename root's entry there and put a link of their own in its place.
bool heldToRootsRule(int fd, std::wstring& errorText) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        errorText = lastErrorText();
        return false;
    }
    const char* refusal = nullptr;
    if (!countsAsRoots(info.st_uid)) {
        refusal = "IDS_PATH_DIRECTORY_OF_ANOTHER_USER";
    } else if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        refusal = "IDS_PATH_DIRECTORY_WRITABLE_BY_ALL";
    }
    if (refusal == nullptr) {
        return true;
    }
    errorText = formatMessage(refusal, toDisplayText(directoryName(fd).c_str()));
    errno = EPERM;
    return false;
}

// Root's rule for the directory open as fd and every directory above it up
// to "/".
bool heldToRootsRuleUpToRoot(const FileDescriptor& directory, std::wstring& errorText) {
    FileDescriptor current(fcntl(directory.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
        errorText = lastErrorText();
        return false;
    }
    while (true) {
        if (!heldToRootsRule(current.get(), errorText)) {
            return false;
        }
        FileDescriptor parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat here {};
        struct stat above {};
        if (!parent.isOpen() || fstat(current.get(), &here) != 0 || fstat(parent.get(), &above) != 0) {
            errorText = lastErrorText();
            return false;
        }
        if (sameFile(here, above)) {
            // "/" (or the root of a chroot) is its own parent.
            return true;
        }
        current = std::move(parent);
    }
}

// resolvePath; with rootsRule, every directory a name is looked up in (and
// so created in), ".." included, is first held to heldToRootsRule.
ResolvedPath resolve(const std::string& path, MissingDirectories missing, bool rootsRule);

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

ResolvedPath resolvePath(const std::string& path, MissingDirectories missing) {
    return resolve(path, missing, false);
}

namespace {

// One line of a uid map: the first uid inside, the first outside, the count.
struct UidRange {
    unsigned long long inside = 0;
    unsigned long long outside = 0;
    unsigned long long count = 0;

    bool mapsInside(uid_t uid) const { return uid >= inside && uid - inside < count; }
};

// The ranges of the text of a /proc/<pid>/uid_map; false when it cannot be
// read as such lines.
bool readUidMap(const std::string& uidMap, std::vector<UidRange>& ranges) {
    size_t at = 0;
    while (at < uidMap.size()) {
        UidRange range;
        for (unsigned long long* field : {&range.inside, &range.outside, &range.count}) {
            while (at < uidMap.size() && isBlank(uidMap[at])) {
                ++at;
            }
            if (!readNumber(uidMap, at, LARGEST_UID, *field)) {
                return false;
            }
        }
        while (at < uidMap.size() && isBlank(uidMap[at])) {
            ++at;
        }
        if (at < uidMap.size() && uidMap[at++] != '\n') {
            return false;
        }
        ranges.push_back(range);
    }
    return true;
}

} // namespace

bool uidMapped(const std::string& uidMap, uid_t uid) {
    std::vector<UidRange> ranges;
    if (!readUidMap(uidMap, ranges)) {
        return true;
    }
    for (const UidRange& range : ranges) {
        if (range.mapsInside(uid)) {
            return true;
        }
    }
    return false;
}

bool overflowUidCountsAsRoots(const std::string& uidMap, uid_t overflow) {
    std::vector<UidRange> ranges;
    if (!readUidMap(uidMap, ranges)) {
        return false;
    }
    for (const UidRange& range : ranges) {
        // [outside, outside + count) holds the real root only from 0 on.
        if (range.mapsInside(overflow) || (range.outside == 0 && range.count > 0)) {
            return false;
        }
    }
    return true;
}

bool countsAsRoots(uid_t owner) {
    if (owner == 0) {
        return true;
    }
    std::string text;
    size_t at = 0;
    unsigned long long overflow = 0;
    if (!readSystemFile("/proc/sys/kernel/overflowuid", text) || !readNumber(text, at, LARGEST_UID, overflow) ||
        text.substr(at) != "\n" || owner != overflow) {
        return false;
    }
    return readSystemFile("/proc/self/uid_map", text) && overflowUidCountsAsRoots(text, owner);
}

FileDescriptor openRootsDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText) {
    const bool rootsRule = geteuid() == 0;
    ResolvedPath where = resolve(path + "/.", missing, rootsRule);
    if (!where.isResolved()) {
        errorText = where.errorText;
        return FileDescriptor();
    }
    if (rootsRule && !heldToRootsRuleUpToRoot(where.directory, errorText)) {
        return FileDescriptor();
    }
    return std::move(where.directory);
}

namespace {

ResolvedPath resolve(const std::string& path, MissingDirectories missing, bool rootsRule) {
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
    if (!root.isOpen()) {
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
                // The JVM receives the path as text: a directory left again
                // by ".." is on its way too, and its owner could put a link
                // in its place that leads ".." elsewhere.
                if (rootsRule && !heldToRootsRule(current.get(), result.errorText)) {
                    return failed(result);
                }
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
        if (rootsRule && !heldToRootsRule(current.get(), result.errorText)) {
            return failed(result);
        }
        FileDescriptor entry(openat(current.get(), component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.isOpen()) {
            if (errno == ENOENT && last) {
                return resolved(result, current, component);
            }
            if (errno == ENOENT && missing == MissingDirectories::Create && creations < MAX_CREATE_ATTEMPTS) {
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

} // namespace
