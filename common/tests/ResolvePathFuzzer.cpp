// Fuzz target for resolvePath over a scratch tree of directories, files and
// links of root and of another user (runs as root). The input picks the
// components of a path; a plain model resolves the same path by name with
// lstat and readlink under the same link rule. Oracle: either both refuse
// the path (for the same cause: another user's link, or another error), or
// resolvePath gives a descriptor of the very directory the model reached and
// the same name, and nothing at that name is a link still to follow.
// Built twice: against the launcher's resolver and, with
// INSTALLER_RESOLVER defined, against the installers' own revision of it,
// which has no choice for a last link (it always follows) and is read
// with the installers' catalogue.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"

namespace {

constexpr uid_t OTHER_USER = 65534;

#if INSTALLER_RESOLVER
enum class LastLink { Follow, Keep };

std::string directoryPath(const ResolvedPath& where) {
    char buffer[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(where.directory.get());
    const ssize_t length = readlink(self.c_str(), buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

ResolvedPath resolve(const std::string& path, LastLink) {
    return resolvePath(path, MissingDirectories::Fail);
}
#else
std::string directoryPath(const ResolvedPath& where) {
    return where.directoryPath();
}

ResolvedPath resolve(const std::string& path, LastLink lastLink) {
    return resolvePath(path, MissingDirectories::Fail, lastLink);
}
#endif

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string scratch;

void makeLink(const std::string& target, const std::string& name, uid_t owner) {
    const std::string link = scratch + "/" + name;
    check(symlink(target.c_str(), link.c_str()) == 0);
    check(lchown(link.c_str(), owner, owner) == 0);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void removeTree() {
    nftw(scratch.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void makeTree() {
    char pattern[] = "/tmp/resolve-path-fuzz-XXXXXX";
    check(mkdtemp(pattern) != nullptr);
    scratch = pattern;
    check(chmod(scratch.c_str(), 0755) == 0);
    check(mkdir((scratch + "/d").c_str(), 0755) == 0);
    check(mkdir((scratch + "/d/e").c_str(), 0755) == 0);
    check(close(open((scratch + "/d/f").c_str(), O_CREAT | O_WRONLY, 0644)) == 0);
    check(close(open((scratch + "/d/e/g").c_str(), O_CREAT | O_WRONLY, 0644)) == 0);
    makeLink("d", "own-d", 0);
    makeLink("d", "oth-d", OTHER_USER);
    makeLink("f", "d/own-f", 0);
    makeLink("f", "d/oth-f", OTHER_USER);
    makeLink("..", "d/up", 0);
    makeLink("..", "d/oth-up", OTHER_USER);
    makeLink(scratch + "/d/e", "abs", 0);
    makeLink(scratch + "/oth-d/e", "abs-oth", 0);
    makeLink("/", "root", 0);
    makeLink("loop", "loop", 0);
    makeLink("nowhere", "dang", 0);
    makeLink("nowhere", "oth-dang", OTHER_USER);
    makeLink("e/g", "d/rel", 0);
    makeLink("e/", "d/rel-dir", 0);
    makeLink("d/f", "file-link", 0);
    check(chdir(scratch.c_str()) == 0);
    std::atexit(removeTree);
}

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words{
        "d",        "e",       "f",       "g",         "own-d",
        "oth-d",    "own-f",   "oth-f",   "up",        "oth-up",
        "abs",      "abs-oth", "root",    "loop",      "dang",
        "oth-dang", "rel",     "rel-dir", ".",         "..",
        "",         "missing", "tmp",     "file-link", std::string(NAME_MAX + 1, 'n')};
    return words;
}

// The model: what the path names, by name only.
struct Expected {
    bool resolved = false;
    bool refused = false;
    std::string directory;
    std::string name;
};

std::string parentOf(const std::string& directory) {
    const size_t slash = directory.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

std::string join(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

void pushComponents(const std::string& path, std::deque<std::string>& components) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    } else if (!path.empty() && path.back() == '/' && !parts.empty()) {
        parts.push_back(".");
    }
    components.insert(components.begin(), parts.begin(), parts.end());
}

Expected model(const std::string& path, LastLink lastLink) {
    Expected result;
    if (path.empty()) {
        return result;
    }
    std::deque<std::string> components;
    pushComponents(path, components);
    if (path[0] != '/') {
        // Taken from the current directory, the scratch tree.
        pushComponents(scratch, components);
    }
    std::string current = "/";
    int hops = 0;
    while (!components.empty()) {
        const std::string component = components.front();
        components.pop_front();
        const bool last = components.empty();
        if (component == "." || component == "..") {
            if (component == "..") {
                current = parentOf(current);
            }
            if (last) {
                result = Expected{true, false, current, "."};
                return result;
            }
            continue;
        }
        if (component.size() > NAME_MAX) {
            return result;
        }
        const std::string full = join(current, component);
        struct stat info {};
        if (lstat(full.c_str(), &info) != 0) {
            if (errno == ENOENT && last) {
                return Expected{true, false, current, component};
            }
            return result;
        }
        if (S_ISLNK(info.st_mode) && !(last && lastLink == LastLink::Keep)) {
            if (info.st_uid != 0 && info.st_uid != geteuid()) {
                result.refused = true;
                return result;
            }
            if (++hops > 40) {
                return result;
            }
            char target[PATH_MAX];
            const ssize_t length = readlink(full.c_str(), target, sizeof(target));
            check(length > 0 && length < static_cast<ssize_t>(sizeof(target)));
            const std::string text(target, static_cast<size_t>(length));
            pushComponents(text, components);
            if (text[0] == '/') {
                current = "/";
                if (components.empty()) {
                    return Expected{true, false, "/", "."};
                }
            }
            continue;
        }
        if (last) {
            return Expected{true, false, current, component};
        }
        if (!S_ISDIR(info.st_mode)) {
            return result;
        }
        current = full;
    }
    return Expected{true, false, current, "."};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if INSTALLER_RESOLVER
    static LocalizationSupport* catalogue = new LocalizationSupport(L"en");
#else
    static LocalizationSupport* catalogue = new LocalizationSupport(*IOsUtilsFactory::getInstance()->getSystemUtils());
#endif
    (void)catalogue;
    makeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte: absolute in the scratch tree, relative to it, or from
    // "/"; a trailing slash or not; which link rule for the last component.
    std::string path = data[0] % 3 == 0 ? scratch + "/" : data[0] % 3 == 1 ? "" : "/";
#if INSTALLER_RESOLVER
    const LastLink lastLink = LastLink::Follow;
#else
    const LastLink lastLink = (data[0] & 8) != 0 ? LastLink::Keep : LastLink::Follow;
#endif
    const std::vector<std::string>& words = vocabulary();
    for (size_t i = 1; i < size && i < 24; ++i) {
        if (i > 1) {
            path += "/";
        }
        path += words[data[i] % words.size()];
    }
    if ((data[0] & 4) != 0) {
        path += "/";
    }

    const Expected expected = model(path, lastLink);
    const ResolvedPath where = resolve(path, lastLink);
    check(where.isResolved() == expected.resolved);
    if (!where.isResolved()) {
        check(!where.errorText.empty());
        check(where.linkRefused == expected.refused);
        return 0;
    }
    check(where.errorText.empty() && !where.linkRefused);
    struct stat directory {};
    check(fstat(where.directory.get(), &directory) == 0 && S_ISDIR(directory.st_mode));
    check(directoryPath(where) == expected.directory);
    check(where.name == expected.name);
    check(!where.name.empty() && where.name.find('/') == std::string::npos && where.name != "..");
    struct stat entry {};
    if (lastLink == LastLink::Follow &&
        fstatat(where.directory.get(), where.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
        check(!S_ISLNK(entry.st_mode));
    }
    return 0;
}
