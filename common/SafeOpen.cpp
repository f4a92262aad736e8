#include "SafeOpen.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int MAX_LINK_HOPS = 40;

bool isAllowedKind(mode_t mode, WritableKind kind) {
    if (S_ISREG(mode)) {
        return true;
    }
    return kind == WritableKind::RegularFileOrCharDevice && S_ISCHR(mode);
}

std::wstring wrongKindText(WritableKind kind) {
    return LocalizationSupport::getMessage(kind == WritableKind::RegularFile ? "IDS_NOT_A_REGULAR_FILE"
                                                                             : "IDS_NOT_A_FILE_OR_CHAR_DEVICE");
}

bool trustedLinkOwner(uid_t owner) {
    return owner == 0 || owner == geteuid();
}

// The target of the symbolic link open as link (its O_PATH descriptor, with
// info from fstat) at path, when it may be followed; an empty text with
// errorText set otherwise. The target is read from the same link whose owner
// was checked.
std::string trustedTargetOf(const FileDescriptor& link, const struct stat& info, const std::string& path,
                            std::wstring& errorText) {
    if (!trustedLinkOwner(info.st_uid)) {
        errno = EPERM;
        errorText = LocalizationSupport::getMessage("IDS_LINK_OF_ANOTHER_USER");
        return std::string();
    }
    char buffer[PATH_MAX];
    ssize_t length = readlinkat(link.get(), "", buffer, sizeof(buffer));
    if (length < 0) {
        errorText = lastErrorText();
        return std::string();
    }
    if (length == 0 || static_cast<size_t>(length) >= sizeof(buffer)) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        errorText = lastErrorText();
        return std::string();
    }
    std::string target(buffer, static_cast<size_t>(length));
    if (target[0] == '/') {
        return target;
    }
    // A relative target is taken from the link's own directory.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

// The target of the symbolic link at path when it may be followed; an empty
// text with errorText set otherwise.
std::string trustedLinkTarget(const std::string& path, std::wstring& errorText) {
    FileDescriptor link(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!link.isOpen()) {
        errorText = lastErrorText();
        return std::string();
    }
    struct stat info {};
    if (fstat(link.get(), &info) != 0) {
        errorText = lastErrorText();
        return std::string();
    }
    if (!S_ISLNK(info.st_mode)) {
        // The loop is in a directory component, not at the file itself.
        errno = ELOOP;
        errorText = lastErrorText();
        return std::string();
    }
    return trustedTargetOf(link, info, path, errorText);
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
    int result = fd;
    fd = -1;
    return result;
}

void FileDescriptor::reset(int newFd) {
    if (fd >= 0) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    fd = newFd;
}

namespace {

FileDescriptor openChecked(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText,
                           mode_t mode) {
    std::string current = toUtf8(path);
    for (int hops = 0;; ++hops) {
        FileDescriptor file(open(current.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
        if (file.isOpen()) {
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
            int status = fcntl(file.get(), F_GETFL);
            if (status < 0 || fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
                errorText = lastErrorText();
                return FileDescriptor();
            }
            return file;
        }
        if (errno == ENXIO) {
            // A FIFO without a reader, or a socket.
            errorText = wrongKindText(kind);
            return FileDescriptor();
        }
        if (errno != ELOOP) {
            errorText = lastErrorText();
            return FileDescriptor();
        }
        if (hops == MAX_LINK_HOPS) {
            errno = ELOOP;
            errorText = lastErrorText();
            return FileDescriptor();
        }
        current = trustedLinkTarget(current, errorText);
        if (current.empty()) {
            return FileDescriptor();
        }
    }
}

} // namespace

FileDescriptor openFileForWriting(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText,
                                  mode_t mode) {
    return openChecked(path, flags, kind, errorText, mode);
}

FileDescriptor openFileForReading(const std::wstring& path, std::wstring& errorText) {
    return openChecked(path, O_RDONLY, WritableKind::RegularFile, errorText, 0);
}

std::string resolveTrustedLinks(const std::string& path, std::wstring& errorText) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        FileDescriptor entry(open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.isOpen()) {
            if (errno == ENOENT) {
                // Nothing there: nothing to follow.
                return current;
            }
            errorText = lastErrorText();
            return std::string();
        }
        struct stat info {};
        if (fstat(entry.get(), &info) != 0) {
            errorText = lastErrorText();
            return std::string();
        }
        if (!S_ISLNK(info.st_mode)) {
            return current;
        }
        if (hops == MAX_LINK_HOPS) {
            errno = ELOOP;
            errorText = lastErrorText();
            return std::string();
        }
        current = trustedTargetOf(entry, info, current, errorText);
        if (current.empty()) {
            return std::string();
        }
    }
}
