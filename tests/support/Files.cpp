/*
 * Provides whole-file reads and writes, sorted directory listings, copies that keep permission
 * bits, and stat-based queries for tests. Two scoped types undo in their destructors what their
 * constructors did. AclCapableDirectory falls back to a tmpfs mounted in a private mount namespace
 * when the directory does not take POSIX ACLs. ScopedCurrentDirectory changes the working
 * directory and later restores the previous one.
 */
#include "support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// A missing or unreadable file gives an empty string rather than an error; waitUntilEnded relies
// on this.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing before the check means a failed final flush is reported too.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The file is first written with the default mode, and the requested mode is applied afterwards.
void writeFile(const std::string& path, const std::string& content, unsigned mode) {
    writeFile(path, content);
    if (chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        throw std::runtime_error("cannot set the mode of " + path);
    }
}

// A directory that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(listing);
    // The names are sorted because readdir returns entries in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> copyInto(const std::vector<std::string>& files, const std::string& directory) {
    std::vector<std::string> copies;
    for (const std::string& file : files) {
        struct stat info;
        if (stat(file.c_str(), &info) != 0) {
            throw std::runtime_error("cannot examine " + file);
        }
        // With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole name is
        // kept. Two sources with the same base name overwrite one copy.
        const std::string copy = directory + "/" + file.substr(file.find_last_of('/') + 1);
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits.
        writeFile(copy, readFile(file), info.st_mode & 07777);
        copies.push_back(copy);
    }
    return copies;
}

bool pathExists(const std::string& path) {
    struct stat info;
    // lstat is used, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileFacts factsOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        // Without lstat the default FileFacts is returned.
        return FileFacts();
    }
    return FileFacts{info.st_ino, info.st_uid, static_cast<mode_t>(info.st_mode & 07777), info.st_nlink};
}

namespace {

bool aclsWork(const std::string& directory) {
    const std::string quoted = "'" + directory + "'";
    // The probe grants uid 65534 read access and then removes all ACL entries; both commands must
    // succeed.
    return std::system(("setfacl -m u:65534:r " + quoted + " 2>/dev/null && setfacl -b " + quoted).c_str()) == 0;
}

} // namespace

AclCapableDirectory::AclCapableDirectory(const std::string& directory) : directory(directory) {
    if (aclsWork(directory)) {
        return;
    }
    // Without CLONE_NEWNS privileges this fails, reason is set and nothing is mounted.
    if (::unshare(CLONE_NEWNS) != 0) {
        reason = "no POSIX ACLs on " + directory + ", and unshare: " + std::strerror(errno);
        return;
    }
    // Mounts made here must not reach the machine's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        reason = std::string("mount --make-rprivate /: ") + std::strerror(errno);
        return;
    }
    // The tmpfs hides whatever the directory held until it is unmounted.
    if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        reason = "mount -t tmpfs " + directory + ": " + std::strerror(errno);
        return;
    }
    // This is set before the second probe, so the destructor unmounts even when ACLs still fail.
    mounted = true;
    if (!aclsWork(directory)) {
        reason = "no POSIX ACLs on " + directory + ", not even on a tmpfs there (is setfacl installed?)";
    }
}

AclCapableDirectory::~AclCapableDirectory() {
    // MNT_DETACH unmounts even while files inside are still open.
    if (mounted) {
        ::umount2(directory.c_str(), MNT_DETACH);
    }
}

// An O_PATH descriptor to the old directory lets fchdir return there later, even if its path no
// longer resolves.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path) : previous(open(".", O_PATH | O_CLOEXEC)) {
    if (previous < 0 || chdir(path.c_str()) != 0) {
        if (previous >= 0) {
            close(previous);
        }
        throw std::runtime_error("cannot enter " + path);
    }
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    if (fchdir(previous) != 0) {
        // A destructor cannot report failure, and staying in the wrong directory would misplace
        // every later relative path, so the process aborts.
        std::abort();
    }
    close(previous);
}

} // namespace testsupport
