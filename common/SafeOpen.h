#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "FileDescriptor.h"
#include "MadeByLauncher.h"
#include "RootTrust.h"

// A path taken apart for acting on its last component: a descriptor of the
// directory that holds it (opened with O_PATH) and its name there. Code that
// creates, opens, renames, links or removes by name acts relative to that
// descriptor (openat, mkdirat, renameat2, linkat, unlinkat, fstatat), so a
// directory swapped for a link after the path was resolved cannot lead it
// elsewhere.
struct ResolvedPath {
    // Unopened when the path could not be resolved.
    FileDescriptor directory;
    // The last component: never empty, never "..", never holding '/'; "."
    // when the path names a directory itself ("/", "a/b/", "a/..").
    std::string name;
    // Why the path could not be resolved (the system's error text, or the
    // reason it was refused); errno is kept from the failure.
    std::wstring errorText;
    // The resolution stopped at a symbolic link of another user.
    bool linkRefused = false;
    // The absolute path of a missing directory that could not be created
    // (MissingDirectories::Create); empty otherwise.
    std::string notCreated;
    // The path the resolver walked to the directory (the names of the
    // directories it entered, links replaced by their targets; "" for "/"):
    // the key of what it made on the way (see rememberMadeDirectory), never a
    // path to open.
    std::string walkedDirectory;

    bool isResolved() const { return directory.isOpen(); }
    // The same place on a descriptor of its own.
    ResolvedPath duplicate() const;
    // The directory's absolute path as the system names it now, read from the
    // descriptor, for messages only: another directory may stand at that path
    // by the time it is read, or none (a removed directory's ends in
    // " (deleted)"), so it is never opened again. Empty (errno set) when it
    // cannot be read.
    std::string directoryPath() const;
    // directoryPath() followed by '/' and the name; empty when the directory's
    // path cannot be read.
    std::string absolutePath() const;
};

// What resolvePath does with a directory that is missing on the way.
enum class MissingDirectories {
    Fail,
    // Created with CREATED_DIRECTORY_MODE less the umask (by makeDirectoryAt),
    // one directly under "/" as any other. A directory that is there already
    // is entered as it is.
    Create,
    // As Create, except that a launcher run as root makes a directory only
    // inside one that is root's, as is every directory above it up to "/",
    // any of them that all users can write being sticky (the rule of the path
    // above a work directory, see refusalToCreateIn); elsewhere the
    // resolution fails with the reason, which names the directory that failed.
    CreateOnRootsPath,
};

// What resolvePath does with a symbolic link as the last component.
enum class LastLink {
    // Followed by the rule of every other link.
    Follow,
    // Left as it is: the name is the link's own.
    Keep,
};

// Resolves path one component at a time from "/" (a relative path is taken
// from the current directory). The launcher often runs as root beside
// directories other users can write to, so a symbolic link anywhere in the
// path, its last component included, is followed only when it belongs to
// root or to the effective user and has a single name (a second hard link of
// root's link, placed in another user's directory, is not root's choice
// there); at most 40 links in all; each link is examined and read on the
// link itself. "." and ".." are taken as the system takes them (".." after a
// link leads to the parent of the link's target). A directory on the way at
// a path where this process made one below another user's directory must be
// the one it made (refused with ESTALE otherwise, see makeDirectoryAt); one
// it makes on the way is gone on with as made.
// The last component need not exist; every other one must be a directory.
// There is no limit on the length of the whole path. A relative path is
// walked from the current directory itself (its descriptor), not from its
// name.
ResolvedPath resolvePath(const std::string& path, MissingDirectories missing = MissingDirectories::Fail,
                         LastLink lastLink = LastLink::Follow);

// Resolves the name of a resolved path again, from the directory it was
// resolved to, by the same rules: for a name that became a link (or was
// replaced) after the path was resolved. Nothing above that directory is
// looked up again.
ResolvedPath resolveName(const ResolvedPath& where, MissingDirectories missing = MissingDirectories::Fail,
                         LastLink lastLink = LastLink::Follow);

// What a file the launcher writes may be.
enum class WritableKind {
    // PID file, technical log.
    RegularFile,
    // Console destinations: a regular file of root or of the effective user
    // with a single link (another user's file would hand that user the
    // output, a second hard link would append to a file named elsewhere), or
    // a character device such as /dev/null or a terminal.
    ConsoleDestination,
};

// The launcher's own standard output or error named as a console
// destination: STDOUT_FILENO for "/dev/stdout", "/dev/fd/1" and
// "/proc/self/fd/1", STDERR_FILENO for the same names of 2, -1 for any other
// path. Such a destination is that stream itself, whatever it is (terminal,
// file, pipe, socket): nothing is opened by the name, which for a pipe or a
// socket names nothing that could be opened. Every other path is a console
// destination by the rules of openFileForWriting.
int ownStandardStream(const std::wstring& path);

// Opens a file the launcher writes, by the rules of resolvePath: no link of
// another user anywhere in the path. Further:
// - the open never blocks (a FIFO without a reader is refused at once), and
//   anything but the allowed kind is refused on the opened descriptor before a
//   byte is written;
// - the descriptor is close-on-exec and blocking.
// flags: the access mode with O_CREAT, O_EXCL, O_TRUNC or O_APPEND as needed;
// a file created gets mode (CREATED_FILE_MODE unless given) less the umask,
// its owner's read and write bits kept, made the launcher's own below another
// user's directory (see makeDirectoryAt).
// Returns the descriptor, or an unopened one with errorText set to the reason
// (the system's error text, or why the file was refused), ready for the
// caller's own message that names the path. errno is kept from the failure
// where there was one. where, when given, receives the directory and name the
// file was opened at.
FileDescriptor openFileForWriting(const std::wstring& path, int flags, WritableKind kind, std::wstring& errorText,
                                  mode_t mode = CREATED_FILE_MODE, ResolvedPath* where = nullptr);

// Opens a regular file for reading by the same rules: no link of another user
// in the path, and a FIFO, socket, device or directory is refused at once
// without blocking. The descriptor is close-on-exec and blocking. Returns an
// unopened one with errorText set when the file cannot be opened or is
// refused; where, when given, receives the directory and name it was opened at.
FileDescriptor openFileForReading(const std::wstring& path, std::wstring& errorText, ResolvedPath* where = nullptr);

// Opens the name of a resolved path as openFileForWriting does (flags and
// mode alike; O_RDONLY opens a file for reading under the same checks),
// without resolving it again: a link put at the name since it was resolved
// fails with ELOOP.
FileDescriptor openResolved(const ResolvedPath& where, int flags, WritableKind kind, std::wstring& errorText,
                            mode_t mode = CREATED_FILE_MODE);

// Opens the directory path names (O_PATH, close-on-exec) by the rules of
// resolvePath; with MissingDirectories::Create the missing ones, the last
// included, are made on the way. Returns an unopened descriptor with
// errorText set and errno kept (ENOENT: missing, ENOTDIR: a component is no
// directory, EPERM: another user's link) when it cannot;
// notCreated, when given, then receives the absolute path of a directory that
// could not be created (empty when that was not the failure).
FileDescriptor openDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText,
                             std::string* notCreated = nullptr);

// Opens the directory that the name of a resolved path names, as
// openDirectory does, from the directory it was resolved to (nothing above it
// is looked up again); with MissingDirectories::Create it is made when
// missing.
FileDescriptor openDirectoryAt(const ResolvedPath& where, MissingDirectories missing, std::wstring& errorText);

// Opens the directory the launcher works in (its class-path and module-path
// masks and every relative path of the service are looked up there) as
// openDirectory does, held to heldToWorkDirectoryRule: as root, another
// user's directory, one all users can write, or one with such a path above it
// is refused, the reason naming the directory that failed. Missing
// directories (MissingDirectories::Create) are made only in a directory whose
// path passes that rule (CreateOnRootsPath). The descriptor serves fchdir and
// pathOfDescriptor.
FileDescriptor openWorkDirectory(const std::string& path, MissingDirectories missing, std::wstring& errorText,
                                 std::string* notCreated = nullptr);

// Whether the name of a resolved path still names the file open as fd, and
// that file has not been unlinked meanwhile.
bool namesFile(const ResolvedPath& where, int fd);

// Whether path (relative to the current directory unless absolute) would
// name something in the directory open as directory or below it. Links on the
// way count as resolvePath follows them; missing components at the end count
// as what they would be made in.
bool liesWithin(const std::string& path, int directory);
// Whether what is made at where (a resolved path) would lie in the directory
// open as directory or below it: decided on the directory where holds, not
// on a name.
bool liesWithin(const ResolvedPath& where, int directory);

// Creates a new regular file without a name (O_TMPFILE) in the directory of
// a resolved path, opened with flags (O_RDWR or O_WRONLY; close-on-exec
// always): nobody else can open it before the creator gives it a name with
// nameUnnamed, so whatever the creator does to it first (a lock, its mode) is
// done before any other process can see it. It gets mode less the umask, its
// owner's read and write kept, and is made the launcher's own below another
// user's directory as openCreating makes a file (see finishCreatedFile).
// Returns an unopened descriptor with errorText set and errno kept on
// failure; errno is EOPNOTSUPP when the file system cannot make unnamed files,
// so that the caller may create by name instead.
FileDescriptor createUnnamed(const ResolvedPath& where, int flags, mode_t mode, std::wstring& errorText);

// Gives the unnamed file open as fd (from createUnnamed) the name of where,
// in its directory (linkat through /proc/self/fd, which needs no privilege
// for a file made with O_TMPFILE). Never replaces anything: false with errno
// EEXIST when the name is taken, or another errno.
bool nameUnnamed(int fd, const ResolvedPath& where);
