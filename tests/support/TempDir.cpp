/*
 * Creates uniquely named directories and top-level names with mkdtemp, and removes each one with
 * its contents through removeTree at the end of its scope. removeTree recurses using lstat, so
 * links are unlinked, not followed, and it ignores every failure.
 */
#include "support/TempDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string& prefix, const std::string& base) {
    std::string parent = base;
    if (parent.empty()) {
        // An empty TMPDIR counts as unset.
        const char* tmp = std::getenv("TMPDIR");
        parent = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    } else {
        std::filesystem::create_directories(parent);
    }
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    }
    dir = buffer.data();
}

TempDir::~TempDir() {
    removeTree(dir);
}

TopLevelName::TopLevelName(const std::string& prefix) {
    std::string pattern = "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The directory only reserves a fresh name; removing it at once leaves that name missing.
    if (mkdtemp(buffer.data()) == nullptr || rmdir(buffer.data()) != 0) {
        throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
    }
    name = buffer.data();
}

TopLevelName::~TopLevelName() {
    removeTree(name);
}

void removeTree(const std::string& path) {
    struct stat info;
    if (path.empty() || lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        unlink(path.c_str());
        return;
    }
    // A test may have left the directory without read or write permission.
    chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    if (DIR* listing = opendir(path.c_str())) {
        // Names are collected first, so this directory stream is closed before deeper ones are
        // opened.
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
        for (const std::string& name : names) {
            removeTree(path + "/" + name);
        }
    }
    // rmdir fails without a report when something inside could not be removed.
    rmdir(path.c_str());
}

} // namespace testsupport
