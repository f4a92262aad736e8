/*
 * Implements the owning FileDescriptor and the descriptor helpers built on it: reading a
 * descriptor's path through /proc/self/fd, reading small /proc or /sys files in chunks, and
 * walking from a directory up through ".." until a caller's test stops it.
 */
#include "FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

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
        // close can overwrite errno, so it is saved and restored; an error the caller is about to
        // report survives this cleanup.
        int saved = errno;
        close(fd);
        errno = saved;
    }
    fd = newFd;
}

std::string descriptorName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string pathOfDescriptor(int fd) {
    if (fd < 0) {
        errno = EBADF;
        return std::string();
    }
    const std::string self = descriptorName(fd);
    char buffer[PATH_MAX];
    const ssize_t length = readlink(self.c_str(), buffer, sizeof(buffer));
    // A result that fills the buffer may be cut short, and a target not starting with '/' (such as
    // a socket's name) is no path; both give empty.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer) || buffer[0] != '/') {
        if (length > 0) {
            errno = ENAMETOOLONG;
        }
        return std::string();
    }
    return std::string(buffer, static_cast<size_t>(length));
}

bool readSystemFile(const char* path, std::string& text, size_t limit) {
    text.clear();
    const FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        return false;
    }
    char buffer[512];
    while (text.size() < limit) {
        // Each read asks for no more than what remains under limit, so text never grows past
        // limit; a read cut short by EINTR is retried.
        const ssize_t count = read(file.get(), buffer, std::min(sizeof(buffer), limit - text.size()));
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

Walk walkToRoot(int fd, const std::function<bool(const struct stat&)>& stopHere, FileDescriptor& at,
                struct stat& info) {
    // The walk works on a duplicate, so fd stays the caller's; each directory's descriptor is
    // closed when current moves on to its parent.
    FileDescriptor current(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen() || fstat(current.get(), &info) != 0) {
        return Walk::Failed;
    }
    for (;;) {
        if (stopHere(info)) {
            at = std::move(current);
            return Walk::Stopped;
        }
        FileDescriptor parent(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentInfo {};
        if (!parent.isOpen() || fstat(parent.get(), &parentInfo) != 0) {
            return Walk::Failed;
        }
        if (sameFile(parentInfo, info)) {
            // "/": its ".." is itself.
            return Walk::Passed;
        }
        current = std::move(parent);
        info = parentInfo;
    }
}
