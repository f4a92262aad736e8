// The lock protocol of a PID file, for PidFile's operations: how a launcher
// takes the write lock of a file of its own at a path (creating it where none
// is, or replacing a stale file through the turn file beside it), and the
// lock helpers the other operations share. Internal to the stop library.
#pragma once

#include <fcntl.h>

#include <string>

#include "LauncherException.h"
#include "SafeOpen.h"

namespace pid_file_lock {

// The start check reads up to 9 bytes of a stale file (one less than the stop
// command's reader).
constexpr unsigned int START_CHECK_MAX_BYTES = 9;

// A lock this process holds: the locked file, and the directory and name it
// was found at (its removal acts there).
struct HeldLock {
    ResolvedPath where;
    FileDescriptor file;
};

// The whole file, for a lock of the type (F_WRLCK or F_RDLCK).
struct flock wholeFile(short type);

enum class LockState { Taken, WriteLocked, ReadLocked, Failed };

// Tries to take a lock of the type (F_WRLCK or F_RDLCK) without waiting; when
// another open file holds a conflicting lock, tells a write lock (a running
// launcher) from read locks only.
LockState tryLock(int fd, short type);
LockState tryWriteLock(int fd);

// Whether the open file holds exactly pid in decimal, nothing before or
// after it.
bool holdsExactly(int fd, int pid);

// The PID file at path cannot be written: code 3, IDS_FILE_WRITE_ERROR.
LauncherException writeError(const std::wstring& path, const std::wstring& errorText);

// Takes the write lock of the file path names for this process (see
// PidFile::lock): true with the lock in held; false, changing nothing, when
// another running launcher holds it. A LauncherException with code 3 when
// the path or file cannot be resolved, opened, locked or replaced.
// lookup, when not empty, is the path to look the file up by (see
// PidFile::PidFile); path is shown.
bool take(const std::wstring& path, const std::wstring& lookup, HeldLock& held);

} // namespace pid_file_lock
