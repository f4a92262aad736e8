#pragma once

#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// An owned file descriptor, closed with the object.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    // Gives up ownership: the caller closes the descriptor.
    int release();
    void reset(int newFd = -1);

private:
    int fd = -1;
};

// The name under /proc/self/fd of what fd is open on (an O_PATH descriptor
// among them), for the calls that take a path only.
std::string descriptorName(int fd);

// The absolute path of what fd is open on, as the system names it now (no
// link in it); empty (errno set) when it cannot be read.
std::string pathOfDescriptor(int fd);

// Reads a small file of the system (a /proc or /sys entry, which reports no
// size) whole into text, up to limit bytes; false (errno set) when it cannot
// be opened or read.
bool readSystemFile(const char* path, std::string& text, size_t limit = 4096);

// Whether two stat results describe the same file.
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How walkToRoot ended.
enum class Walk {
    // Every directory up to "/" was visited.
    Passed,
    // Stopped at a directory, left open.
    Stopped,
    // A directory on the way could not be opened or examined (errno set).
    Failed,
};

// Visits the directory open as fd and each one above it up to "/" (the chain
// of "..", its real path, whatever links led there), until stopHere holds for
// one: that one is left open in at, with what fstat says of it in info.
Walk walkToRoot(int fd, const std::function<bool(const struct stat&)>& stopHere, FileDescriptor& at, struct stat& info);
