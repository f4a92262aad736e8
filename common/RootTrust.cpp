#include "RootTrust.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// Why a root launcher must not rely on the names that lead to the directory
// open as fd, by the rule of refusalToCreateIn, whoever runs it. Empty when
// the path may be relied on; otherwise the reason, naming the directory that
// failed, with errno set.
std::wstring refusalOfPathFrom(int fd) {
    FileDescriptor failed;
    struct stat info {};
    const auto fails = [](const struct stat& directory) {
        return !countsAsRoots(directory.st_uid) ||
               ((directory.st_mode & S_IWOTH) != 0 && (directory.st_mode & S_ISVTX) == 0);
    };
    switch (walkToRoot(fd, fails, failed, info)) {
    case Walk::Passed:
        return std::wstring();
    case Walk::Failed:
        return lastErrorText();
    case Walk::Stopped:
        break;
    }
    const char* refusal =
        countsAsRoots(info.st_uid) ? "IDS_DIRECTORY_ON_PATH_WRITABLE_BY_ALL" : "IDS_DIRECTORY_ON_PATH_OF_ANOTHER_USER";
    const std::string path = pathOfDescriptor(failed.get());
    errno = EPERM;
    return formatMessage(refusal, toWide(path.empty() ? std::string("?") : path));
}

// refusalOfPathFrom for the directories above the one open as fd.
std::wstring refusalOfPathAbove(int fd) {
    FileDescriptor parent(openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen()) {
        return lastErrorText();
    }
    return refusalOfPathFrom(parent.get());
}

// The overflow uid files of unmapped owners show as; false when it cannot be
// read.
bool overflowUid(uid_t& uid) {
    std::string text;
    if (!readSystemFile("/proc/sys/kernel/overflowuid", text, 64)) {
        return false;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != '\n' && *end != '\0') || value > static_cast<uid_t>(-1)) {
        return false;
    }
    uid = static_cast<uid_t>(value);
    return true;
}

} // namespace

bool isUnmappedUid(const std::string& uidMap, uid_t uid) {
    std::istringstream lines(uidMap);
    std::string line;
    bool anyRange = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long inside = 0;
        unsigned long long outside = 0;
        unsigned long long length = 0;
        std::string rest;
        if (!(fields >> inside >> outside >> length) || (fields >> rest) || length == 0) {
            return false;
        }
        anyRange = true;
        if (uid >= inside && uid - inside < length) {
            return false;
        }
    }
    return anyRange;
}

bool overflowUidCountsAsRoots(const std::string& uidMap, uid_t overflow) {
    if (!isUnmappedUid(uidMap, overflow)) {
        return false;
    }
    // A well-formed map (isUnmappedUid read every line): a range maps onto
    // the real root when its outside start is uid 0.
    std::istringstream lines(uidMap);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        unsigned long long inside = 0;
        unsigned long long outside = 0;
        if (!(fields >> inside >> outside) || outside == 0) {
            return false;
        }
    }
    return true;
}

bool countsAsRoots(uid_t owner) {
    if (owner == 0) {
        return true;
    }
    uid_t overflow = 0;
    if (!overflowUid(overflow) || owner != overflow) {
        return false;
    }
    std::string uidMap;
    return readSystemFile("/proc/self/uid_map", uidMap) && overflowUidCountsAsRoots(uidMap, overflow);
}

bool isTrustedOwner(uid_t owner) {
    return owner == geteuid() || countsAsRoots(owner);
}

std::wstring refusalToCreateIn(int directory) {
    return geteuid() == 0 ? refusalOfPathFrom(directory) : std::wstring();
}

FileDescriptor heldToWorkDirectoryRule(FileDescriptor directory, std::wstring& errorText) {
    if (!directory.isOpen() || geteuid() != 0) {
        return directory;
    }
    struct stat info {};
    if (fstat(directory.get(), &info) != 0) {
        errorText = lastErrorText();
        return FileDescriptor();
    }
    const char* refusal = nullptr;
    if (!countsAsRoots(info.st_uid)) {
        refusal = "IDS_DIRECTORY_OF_ANOTHER_USER";
    } else if ((info.st_mode & S_IWOTH) != 0) {
        refusal = "IDS_DIRECTORY_WRITABLE_BY_ALL";
    }
    if (refusal != nullptr) {
        errno = EPERM;
        errorText = LocalizationSupport::getMessage(refusal);
        return FileDescriptor();
    }
    const std::wstring above = refusalOfPathAbove(directory.get());
    if (!above.empty()) {
        errorText = above;
        return FileDescriptor();
    }
    return directory;
}

bool startDirectoryAllowed(std::wstring& errorText, std::string& path) {
    path = ".";
    // Only root is held to the rule, and it is decided before "." is opened:
    // a service account may be started in a directory it cannot even search.
    if (geteuid() != 0) {
        return true;
    }
    FileDescriptor here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here.isOpen()) {
        errorText = lastErrorText();
        return false;
    }
    path = pathOfDescriptor(here.get());
    if (path.empty()) {
        path = ".";
    }
    return heldToWorkDirectoryRule(std::move(here), errorText).isOpen();
}

bool makesOwnIn(int directory) {
    if (geteuid() != 0) {
        return false;
    }
    const int saved = errno;
    FileDescriptor another;
    struct stat info {};
    const bool passed = walkToRoot(
                            directory, [](const struct stat& above) { return !countsAsRoots(above.st_uid); }, another,
                            info) == Walk::Passed;
    errno = saved;
    return !passed;
}
