#pragma once

// Paths the installer creates, and the logs path it hands to the Java
// installer, are found one component at a time on descriptors. The
// installer often runs as root beside directories other users can write to
// (/tmp): a symbolic link such a user placed on the way must not lead root's
// run into a directory that user chose.

#include <sys/types.h>

#include <string>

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
    // Closes the descriptor held (errno kept) and holds newFd instead.
    void reset(int newFd = -1);

private:
    int fd = -1;
};

// Mode of the directories the installer creates, before the umask takes its
// bits away: other users never get the write bit (they could rename what is
// created inside and put their own in its place); the group keeps what the
// umask gives.
constexpr mode_t CREATED_DIRECTORY_MODE = 0775;

// What resolvePath does with a directory that is missing on the way.
enum class MissingDirectories {
    Fail,
    // Created with CREATED_DIRECTORY_MODE less the umask, one directly under
    // "/" as any other.
    Create,
};

// A path taken apart for acting on its last component: the directory that
// holds it (opened with O_PATH) and its name there.
struct ResolvedPath {
    // Unopened when the path could not be resolved.
    FileDescriptor directory;
    // The last component: never empty, never "..", never holding '/'; "."
    // when the path names a directory itself ("/", "a/b/.", "a/..").
    std::string name;
    // Why the path could not be resolved: the system's error text, or the
    // reason a link was refused. errno is kept from the failure.
    std::wstring errorText;
    // The resolution stopped at a symbolic link it may not follow.
    bool linkRefused = false;

    bool isResolved() const { return directory.isOpen(); }
};

// Resolves path one component at a time from "/" (a relative path from the
// current directory). A symbolic link anywhere in the path, its last
// component included, is followed only when it belongs to root or to the
// effective user and has a single name (a second hard link of root's link,
// placed in another user's directory, is not root's choice there); another
// link is refused with the reason. At most 40 links in all; each link is
// examined and read on the link itself. "." and ".." are taken as the system
// takes them (".." after a link leads to the parent of the link's target).
// The last component need not exist; every other one must be a directory.
ResolvedPath resolvePath(const std::string& path, MissingDirectories missing = MissingDirectories::Fail);

// Whether the user namespace whose /proc/<pid>/uid_map reads uidMap (lines
// "first-inside first-outside count") maps uid inside: uid lies in a range
// of the first column. Text that cannot be read as such lines counts as
// mapping every uid, so that nothing more passes for root's on a guess.
bool uidMapped(const std::string& uidMap, uid_t uid);

// Whether the overflow uid counts as root's in the user namespace whose
// /proc/<pid>/uid_map reads uidMap: the namespace maps neither that uid
// (uidMapped) nor the real root (no range whose outside uids, the second
// column and the count in the third, hold uid 0).
bool overflowUidCountsAsRoots(const std::string& uidMap, uid_t overflow);

// Whether root's rule below takes a directory of owner for root's: root
// owns it, or owner is the overflow uid (/proc/sys/kernel/overflowuid) and
// it counts as root's in this process's user namespace
// (overflowUidCountsAsRoots). The system shows every owner from outside a
// namespace that maps one account as the overflow uid, "/" and /tmp of the
// real root included (a service account's "unshare -r"), and root of the
// namespace has no privilege over those. Where the namespace maps the
// overflow uid, or maps the real root ("unshare -r" run by root, a root unit
// with PrivateUsers=yes: still the real root, whose files show as uid 0),
// a directory of that uid is another user's, as everywhere else.
bool countsAsRoots(uid_t owner);

// Opens the directory path names (O_PATH, close-on-exec) by the rules of
// resolvePath, for a directory whose files the JVM later opens by name: with
// MissingDirectories::Create the missing ones, the last included, are made
// on the way. As root, the path is held to root's rule besides: every
// directory a name of the path is looked up in (".." included: the JVM gets
// the path as text and passes through a directory it leaves again), and the
// directory found and every directory above it up to "/", must be root's
// (countsAsRoots), and one that all users can write must be sticky (as
// /tmp): then no other user can rename root's entries there and put a link
// of their own in their place after this check.
// A root directory its group may write passes (the administrator's choice),
// and nothing is created in a directory that fails. Another user's run is
// held only to the link rule. Returns an unopened descriptor with errorText
// set to the reason (naming a directory that fails) when it cannot.
FileDescriptor openRootsDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText);
