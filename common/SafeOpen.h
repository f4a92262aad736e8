#pragma once

#include <string>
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

// What a file the launcher writes may be.
enum class WritableKind {
    // PID file, technical log.
    RegularFile,
    // Console destinations: a file, or a device such as /dev/null or a terminal.
    RegularFileOrCharDevice,
};

// Opens a file the launcher writes. The launcher often runs as root in
// directories other users can write to, so:
// - a symbolic link as the last path component is followed only when it
//   belongs to root or to the effective user (the rule of the kernel's
//   protected symlinks); the decision is taken on the link itself, opened
//   without following it, and its target is read from that same link, so the
//   link cannot be swapped between the check and the open;
// - the open never blocks (a FIFO without a reader is refused at once), and
//   anything but the allowed kind is refused on the opened descriptor before a
//   byte is written;
// - the descriptor is close-on-exec and blocking.
// flags: the access mode with O_CREAT, O_EXCL, O_TRUNC or O_APPEND as needed;
// a file created gets mode (0666 unless given) less the umask. Returns the descriptor, or an
// unopened one with errorText set to the reason (the system's error text, or
// why the file was refused), ready for the caller's own message that names
// the path. errno is kept from the failure where there was one.
FileDescriptor openFileForWriting(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText,
                                  mode_t mode = 0666);

// Opens a regular file for reading by the same rules: a last-component link
// is followed only when it belongs to root or to the effective user, and a
// FIFO, socket, device or directory is refused at once without blocking.
// The descriptor is close-on-exec and blocking. Returns an unopened one with
// errorText set when the file cannot be opened or is refused.
FileDescriptor openFileForReading(const std::wstring& path, std::wstring& errorText);

// The name path leads to when symbolic links as its last component are
// followed under the rule of openFileForWriting: path itself when it names no
// link (or nothing), else the end of its chain of trusted links, each checked
// and read on the link itself. An empty text with errorText set when a link
// belongs to another user, the chain is too long or a name cannot be examined.
// For code that works on the name itself (renaming, exclusive creation).
std::string resolveTrustedLinks(const std::string& path, std::wstring& errorText);
