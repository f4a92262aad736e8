#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ostream>
#include <string>

// One PID file: the decimal process id of a running launcher, nothing before
// or after it (no sign, blank or line end). An empty path means that there is
// no PID file; every operation then does nothing or reports that state.
//
// The file is also the launcher's lock: a running launcher holds a write lock
// on it (an open-file-description lock, which a fork shares and which ends
// with the process however it ends). A PID file that nobody holds that way is
// stale, whatever process id it names. The lock belongs to the process: every
// PidFile object for the same path uses the one lock the process holds.
class PidFile {
public:
    // lookup, when not empty, is the path the file is looked up by when its
    // lock is taken, path then only the one shown and the key of the lock:
    // a relative PID file is looked up from the current directory itself
    // (still the start directory when the start takes the lock), not by the
    // absolute path made of that directory's name, which another directory
    // may stand at by then.
    explicit PidFile(std::wstring path, std::wstring lookup = std::wstring());

    const std::wstring& getPath() const;
    // The path is not empty.
    bool isSet() const;

    // Takes the write lock for this process. The path is resolved once per
    // attempt, with no link of another user anywhere in it (see resolvePath),
    // and the file is worked on in the directory found. The file locked is
    // always one this process created: made without a name, locked and given
    // its mode (0644 less the umask, its owner's read and write kept) and only
    // then given the path's name, so no other launcher sees it unlocked. A
    // stale file there (one nobody holds, whatever it is and whoever's: this
    // user's own included, another user's, one with further hard links, one
    // locked only for reading, a FIFO or socket) is never written, emptied or
    // given other rights: it is replaced by the new file through a turn file
    // beside it ("<path>.new"), which needs write permission on the
    // directory. Only where this user cannot write the directory is its own
    // single-link stale file there taken over (emptied, no longer writable by
    // group or others): nobody but those who may write the directory can
    // have put it there. What the stale file held is recorded. Returns false,
    // changing nothing, when another running launcher holds the lock; true
    // when this process holds it (also when it already did). A path or file
    // that cannot be resolved, opened, locked or replaced (a directory or
    // device in its place included, at the path or at its turn file) is a
    // LauncherException with code 3 (IDS_FILE_WRITE_ERROR with the path).
    // Nothing for an empty path (true).
    bool lock() const;

    // Writes the id of the running process (the one that calls save, so the
    // detached one in daemon mode) through the locked file; pid is the id the
    // caller expects there and goes to the log. Takes the lock first when this
    // process does not hold it yet. Nothing for an empty path. A file that
    // cannot be written, or whose lock another launcher holds, is a
    // LauncherException with code 3.
    void save(int pid) const;

    // Deletes the file while this process still holds its lock, in the
    // directory where it was locked, then releases the lock. Without the lock: deletes the file unless it is missing, a
    // directory or locked by a running launcher. Logs the outcome and never
    // throws.
    void remove() const;

    // What removeIfStale did.
    enum class StaleRemoval { Absent, Removed, Directory, Locked, OtherProcess, Failed };

    // A process that was killed, whose PID file is named on its command line:
    // its id and the user it ran as (its effective user id).
    struct KilledProcess {
        int pid;
        uid_t user;
    };

    // Deletes the file when no running launcher holds it, taking its lock
    // for the deletion so that no launcher can replace the file meanwhile.
    // The path is resolved once (no link of another user anywhere in it); the
    // file is examined, locked and unlinked in the directory found, and only
    // while its name there still names the file examined. With killed (a
    // path from that process's command line), a link at the end of the path
    // is not followed, and anything but a regular file of the killed
    // process's user that holds exactly its id is left in place
    // (OtherProcess): a launcher always owns its own PID file. A directory, a
    // special file or a locked file is left in place. Never throws;
    // errorText is set for Failed. An empty path is Absent.
    StaleRemoval removeIfStale(std::wstring& errorText, const KilledProcess* killed = nullptr) const;

    // What the stop mode finds at the PID file it was given.
    enum class StopTarget {
        // Missing, not held by a running launcher, or naming another process.
        None,
        // Not what a launcher leaves: anything but a regular file with a
        // single link that neither group nor others can write. Nothing may be
        // signalled on its word: a second link may be another service's PID
        // file, and a file others can write may name any process.
        Untrusted,
        // A running launcher holds its write lock and it names the process.
        Launcher,
    };

    // Stop mode: examines the file on one descriptor, first what it is
    // (Untrusted), then whether a running launcher holds its write lock while
    // it holds exactly pid in decimal (any content for a negative pid). owner
    // is set to the file's owner when the file could be opened. Never blocks
    // and never throws.
    StopTarget examineForStop(int pid, uid_t& owner) const;

private:
    std::wstring path;
    std::wstring lookup;
};

// The start check's reading of a stale PID file's bytes: at most 9 bytes,
// read as an unsigned decimal number (strtoul, so a leading blank or a sign
// passes) that must take up all of them. Returns the id, or -1 after writing
// why they hold none (IDS_PIDFILE_ZEROSIZE, IDS_PIDFILE_EXTRACHARS or
// IDS_PIDFILE_BAD_CHARS with the path) to formatErrors.
int parseStartCheckPid(const char* data, size_t size, const std::wstring& path, std::wostream& formatErrors);
