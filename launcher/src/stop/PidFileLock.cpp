#include "PidFileLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "PidFile.h"
#include "StopRequestClient.h"
#include "StringUtils.h"

namespace pid_file_lock {

namespace {

const wchar_t* const CLASS_NAME = L"PidFile";

// How often taking the lock starts over (after a file was replaced or removed
// under it, or while another launcher replaces a stale file) before it fails.
constexpr int MAX_LOCK_ATTEMPTS = 10000;

// A PID file is readable by everyone and writable by its owner only, whatever
// the umask allows: anybody who could write it could point a stop at any
// process.
constexpr mode_t PID_FILE_MODE = 0644;

// The same directory as where, with another name in it.
ResolvedPath sibling(const ResolvedPath& where, const std::string& name) {
    ResolvedPath result;
    result.directory.reset(fcntl(where.directory.get(), F_DUPFD_CLOEXEC, 0));
    result.name = name;
    return result;
}

// A FIFO or a socket in place of the PID file is replaced. A device is not:
// removing a device node such as /dev/null as root would harm every other
// program.
bool isReplaceableSpecialFile(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

void shortPause() {
    IOsUtilsFactory::getInstance()->getProcessUtils()->sleepMilliseconds(1);
}

// line: the line of the call, which the record carries.
void logLock(int line, const wchar_t* message, const std::wstring& path) {
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, line, L"lock", message, L"pidFilePath", path);
}

// Whether the id a stale PID file holds names a running process: not this
// launcher itself (a restarted container gives it the id again) and not a
// process that has ended but was not reaped (a zombie), as the stop mode
// sees them.
bool namesRunningProcess(int pid) {
    return pid != getpid() && StopRequestClient::create(pid)->isRunning();
}

enum class Attempt { Locked, HeldByAnother, Again };

// Taking the lock of one path. The invariant that keeps two launchers from
// both holding a PID file: a launcher holds only a file it created itself,
// write-locked before the file got its name (so no other launcher ever sees
// a running launcher's file unlocked), or, where its user cannot write the
// directory, its own stale file there taken over under its write lock (see
// takeOver); and a lock counts only once the path is seen to name the locked
// file. A file that stands at the path unlocked
// is stale and is replaced while the replacing launcher holds a read lock on
// it and its turn (see replace).
//
// Every attempt resolves the path once (no link of another user anywhere in
// it) and acts by descriptor in the directory found. Nothing that stands at
// a name is ever written, emptied or given other rights, whoever's it is:
// anyone who can write the directory may put any file there, this user's
// own log among them, which must never become the PID file. It is replaced
// by a new file of this process, or removed (the one exception: takeOver).
class Locker {
public:
    Locker(const std::wstring& path, const std::wstring& lookup) : path(path), upath(toUtf8(lookup)) {}

    // Locked with the lock in held, HeldByAnother, or Again to start over.
    Attempt attempt(HeldLock& held) {
        ResolvedPath where = resolvePath(upath);
        if (!where.isResolved()) {
            throw writeError(path, where.errorText);
        }
        struct stat entry {};
        if (fstatat(where.directory.get(), where.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                const std::wstring error = lastErrorText();
                logOnce(__LINE__, L"Cannot examine old PID-file", L"Error", error);
                throw writeError(path, error);
            }
            logOnce(__LINE__, L"Old PID-file is absent");
            return create(std::move(where), held);
        }
        if (S_ISLNK(entry.st_mode)) {
            // Put there after the path was resolved: resolve it again.
            return Attempt::Again;
        }
        if (isReplaceableSpecialFile(entry.st_mode)) {
            // Not a PID file and never a launcher's lock.
            logOnce(__LINE__, L"PID-file access error, delete it", L"formatError",
                    LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE"));
            return replace(where, FileDescriptor(), entry, held);
        }
        if (!S_ISREG(entry.st_mode)) {
            // A directory or a device is refused, and never opened.
            errno = S_ISDIR(entry.st_mode) ? EISDIR : EINVAL;
            throw writeError(path, S_ISDIR(entry.st_mode) ? lastErrorText()
                                                          : LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE"));
        }
        return replaceStale(where, entry, held);
    }

private:
    Attempt create(ResolvedPath where, HeldLock& held) {
        FileDescriptor file;
        if (!createLocked(where, file, [this](const std::wstring& reason) { return writeError(path, reason); })) {
            // Another launcher created it first.
            return Attempt::Again;
        }
        if (!namesFile(where, file.get())) {
            return Attempt::Again;
        }
        held.where = std::move(where);
        held.file = std::move(file);
        return Attempt::Locked;
    }

    // The PID file's mode, its owner's read and write kept whatever the
    // umask, as for every file the launcher makes.
    static mode_t pidFileMode() { return (PID_FILE_MODE & ~currentUmask()) | S_IRUSR | S_IWUSR; }

    // Creates a new, empty file at the name of where (the PID file, or its
    // turn file), holding its write lock and with the PID file's mode before
    // any other process can see it under that name: made without a name and
    // named only then. False, leaving nothing behind, when the name was taken
    // meanwhile (start over); anything else that fails is thrown as
    // error(reason).
    template <typename Error>
    bool createLocked(const ResolvedPath& where, FileDescriptor& file, const Error& error) {
        std::wstring errorText;
        file = createUnnamed(where, O_RDWR, PID_FILE_MODE, errorText);
        if (file.isOpen()) {
            if (tryWriteLock(file.get()) != LockState::Taken || fchmod(file.get(), pidFileMode()) != 0) {
                throw error(lastErrorText());
            }
            if (nameUnnamed(file.get(), where)) {
                return true;
            }
            if (errno == EEXIST) {
                return false;
            }
            throw error(lastErrorText());
        }
        if (errno != EOPNOTSUPP) {
            throw error(errorText);
        }
        // A file system without unnamed files: created by name (exclusively,
        // so it is still this process's own) and locked only then. What this
        // loses: for a moment the new file stands there unlocked, so another
        // launcher may take it for a stale PID file and replace it, or for a
        // left-over turn file and remove it; this one then finds the lock or
        // the name gone and starts over. Turns may be lost, a lock is never
        // shared.
        file = openResolved(where, O_RDWR | O_CREAT | O_EXCL, WritableKind::RegularFile, errorText, PID_FILE_MODE);
        if (!file.isOpen()) {
            if (errno == EEXIST || errno == ELOOP) {
                return false;
            }
            throw error(errorText);
        }
        switch (tryWriteLock(file.get())) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
        case LockState::ReadLocked:
            // Being replaced or removed by another process.
            return false;
        case LockState::Failed:
            throw error(lastErrorText());
        }
        if (fchmod(file.get(), pidFileMode()) != 0) {
            const std::wstring reason = lastErrorText();
            if (namesFile(where, file.get())) {
                unlinkat(where.directory.get(), where.name.c_str(), 0);
            }
            throw error(reason);
        }
        return namesFile(where, file.get());
    }

    // A stale regular file stands at the name: replaced, whatever it is, while
    // this process holds a read lock on it, which keeps the stop command from
    // removing it meanwhile and tells a running launcher's lock.
    Attempt replaceStale(ResolvedPath& where, const struct stat& entry, HeldLock& held) {
        std::wstring errorText;
        std::wstring writeErrorText;
        // Opening writes nothing; whether it could be written goes to the log.
        FileDescriptor file = openResolved(where, O_RDWR, WritableKind::RegularFile, errorText);
        const bool writable = file.isOpen();
        if (!writable) {
            if (errno == ELOOP || errno == ENOENT) {
                return Attempt::Again;
            }
            if (errno != EACCES && errno != EPERM) {
                throw writeError(path, errorText);
            }
            // Readable but not writable (left by another user, root say): it
            // is replaced when nobody holds it and the directory allows it.
            writeErrorText = errorText;
            file = openResolved(where, O_RDONLY, WritableKind::RegularFile, errorText);
            if (!file.isOpen()) {
                if (errno == ELOOP || errno == ENOENT) {
                    return Attempt::Again;
                }
                throw writeError(path, writeErrorText);
            }
        }
        struct stat info {};
        if (fstat(file.get(), &info) != 0) {
            throw writeError(path, lastErrorText());
        }
        if (!sameFile(info, entry)) {
            return Attempt::Again;
        }
        switch (tryLock(file.get(), F_RDLCK)) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
            // A holder that is just removing its file is not running any more.
            return namesFile(where, file.get()) ? Attempt::HeldByAnother : Attempt::Again;
        case LockState::ReadLocked:
        case LockState::Failed:
            throw writeError(path, lastErrorText());
        }
        if (!namesFile(where, file.get())) {
            return Attempt::Again;
        }
        if (writable && info.st_uid == geteuid() && info.st_nlink == 1 && !mayWriteDirectory(where)) {
            return takeOver(where, file, info, held);
        }
        if (!writable) {
            logOnce(__LINE__, L"PID-file access error, delete it", L"formatError", writeErrorText);
        } else if (info.st_uid != geteuid()) {
            logOnce(__LINE__, L"PID-file belongs to another user, replace it", L"owner",
                    static_cast<long>(info.st_uid));
        } else if (info.st_nlink != 1) {
            logOnce(__LINE__, L"PID-file has more than one hard link, replace it", L"links",
                    static_cast<long>(info.st_nlink));
        } else if (isReadLockedByAnother(file.get())) {
            logOnce(__LINE__, L"PID-file is locked for reading only, so no launcher holds it: replace it");
        } else {
            logOnce(__LINE__, L"PID-file is this user's and no launcher holds it: replace it");
        }
        describeStaleContent(file.get());
        return replace(where, std::move(file), entry, held);
    }

    // Whether this process may make entries in the directory of where.
    static bool mayWriteDirectory(const ResolvedPath& where) {
        return faccessat(where.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0 || errno != EACCES;
    }

    // Where this user cannot write the directory, no file of its own can take
    // the stale one's place, and only those who may write the directory (root,
    // its owner) can have put a file at its name: this user's own
    // single-link file there (one an administrator made for the service
    // beforehand, say) is taken over as the PID file, emptied under its write
    // lock and no longer writable by group or others. Everywhere else a stale
    // file is replaced, never written: anyone who can write the directory may
    // have put any file of this user's at the name, its log among them.
    Attempt takeOver(ResolvedPath& where, FileDescriptor& file, const struct stat& info, HeldLock& held) {
        // The read lock taken above becomes the write lock, unless another
        // launcher is replacing the file right now (its own read lock).
        switch (tryWriteLock(file.get())) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
        case LockState::ReadLocked:
            shortPause();
            return Attempt::Again;
        case LockState::Failed:
            throw writeError(path, lastErrorText());
        }
        if (!namesFile(where, file.get())) {
            return Attempt::Again;
        }
        logOnce(__LINE__, L"PID-file is this user's and its directory cannot take a new one: take it over");
        describeStaleContent(file.get());
        if (ftruncate(file.get(), 0) != 0) {
            throw writeError(path, lastErrorText());
        }
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            fchmod(file.get(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0) {
            throw writeError(path, lastErrorText());
        }
        logLock(__LINE__, L"Stale PID-file was emptied and taken over", path);
        held.where = std::move(where);
        held.file = std::move(file);
        return Attempt::Locked;
    }

    // Whether another open file holds a read lock on the file this process
    // has read-locked (its own lock never conflicts with the question).
    static bool isReadLockedByAnother(int fd) {
        struct flock holder = wholeFile(F_WRLCK);
        return fcntl(fd, F_OFD_GETLK, &holder) == 0 && holder.l_type == F_RDLCK;
    }

    // Replaces what the name of where names by a new, locked file. guard,
    // when open, is the old file under this process's read lock; without one
    // the old entry is a FIFO or socket. Launchers that replace one path take
    // turns through the write lock of a file beside it (the name followed by
    // ".new"), which the launcher whose turn it is created itself, locked
    // before it was named (see takeTurn); that file becomes the new PID file.
    Attempt replace(const ResolvedPath& where, FileDescriptor guard, const struct stat& entry, HeldLock& held) {
        ResolvedPath side = sibling(where, where.name + ".new");
        FileDescriptor turn;
        if (!takeTurn(side, turn)) {
            return Attempt::Again;
        }
        // Only while the name still names this process's own file: anyone who
        // can write the directory may have put another file there.
        const auto giveUpTurn = [&]() {
            if (namesFile(side, turn.get())) {
                unlinkat(side.directory.get(), side.name.c_str(), 0);
            }
        };
        // Holding the turn: the name changes only through this process now,
        // unless someone who may write the directory changes it.
        struct stat now {};
        const bool unchanged = fstatat(where.directory.get(), where.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                               sameFile(now, entry) && (guard.isOpen() || isReplaceableSpecialFile(now.st_mode));
        if (!unchanged) {
            giveUpTurn();
            return Attempt::Again;
        }
        if (renameat(side.directory.get(), side.name.c_str(), where.directory.get(), where.name.c_str()) != 0) {
            if (errno == ENOENT) {
                // Removed by someone who can write the directory: take a turn
                // again.
                return Attempt::Again;
            }
            const std::wstring error = lastErrorText();
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"lock", L"Cannot remove PID file",
                       L"Error", formatMessage("IDS_CANNOT_DELETE_FILE", path, error));
            giveUpTurn();
            throw writeError(path, error);
        }
        // The rename moved whatever stood at the turn file's name by then:
        // the lock counts only where the name now names this process's file.
        if (!namesFile(where, turn.get())) {
            giveUpTurn();
            return Attempt::Again;
        }
        logLock(__LINE__, L"Stale PID-file was replaced by a new one", path);
        held.where = sibling(where, where.name);
        held.file = std::move(turn);
        return Attempt::Locked;
    }

    // A turn file only this user can lock for writing: its own regular file
    // with a single link that neither group nor others can write.
    static bool isOwnTurnFile(const struct stat& info) {
        return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1 &&
               (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    // Takes this process's turn to replace the PID file: true with turn open
    // on a new turn file it created, write-locked and named at side. Whatever
    // stands at that name is never written: this user's own file that only it
    // can write may be another launcher's turn and is waited for while it is
    // write-locked (see examineOwnTurnFile); anything else (a link, another
    // user's file, which could carry that user's lock, a file with further
    // links or one others can write, a FIFO or socket) is removed, where the
    // directory allows, so that a left-over of an earlier run or another
    // user's file never holds up a start. A directory or device is never
    // removed: refused, naming the turn file. False to start over.
    bool takeTurn(const ResolvedPath& side, FileDescriptor& turn) {
        struct stat info {};
        if (fstatat(side.directory.get(), side.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                throw turnError(lastErrorText());
            }
            return createLocked(side, turn, [this](const std::wstring& reason) { return turnError(reason); });
        }
        if (S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            throw turnError(S_ISDIR(info.st_mode) ? lastErrorText()
                                                  : LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE"),
                            true);
        }
        if (isOwnTurnFile(info)) {
            examineOwnTurnFile(side, info);
            return false;
        }
        logOnce(__LINE__, L"PID-file's turn file is not this user's own single-link file, remove it", L"turnFile",
                toWide(side.name), L"owner", static_cast<long>(info.st_uid), L"links",
                static_cast<long>(info.st_nlink));
        discardTurnFile(side, info);
        return false;
    }

    // This user's own file stands at the turn file's name (examined as
    // info): another launcher's turn while it holds the write lock, waited
    // for; unlocked, it was left by a launcher that ended (a launcher names
    // its turn file only once it holds the lock), and is removed under this
    // process's lock while the name still names it. Opened only to try its
    // lock: never written.
    void examineOwnTurnFile(const ResolvedPath& side, const struct stat& info) {
        FileDescriptor file(
            openat(side.directory.get(), side.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.isOpen()) {
            if (errno == EACCES || errno == EPERM) {
                // Its owner cannot write it: no launcher made it.
                discardTurnFile(side, info);
                return;
            }
            if (errno != ENOENT && errno != ELOOP && errno != ENXIO) {
                throw turnError(lastErrorText());
            }
            // Changed since it was examined: examined again.
            return;
        }
        struct stat opened {};
        if (fstat(file.get(), &opened) != 0) {
            throw turnError(lastErrorText());
        }
        if (!S_ISREG(opened.st_mode) || !sameFile(opened, info)) {
            return;
        }
        switch (tryWriteLock(file.get())) {
        case LockState::Taken:
            logOnce(__LINE__, L"PID-file's turn file was left by a launcher that ended, remove it", L"turnFile",
                    toWide(side.name));
            if (namesFile(side, file.get()) && unlinkat(side.directory.get(), side.name.c_str(), 0) != 0 &&
                errno != ENOENT) {
                throw turnError(lastErrorText(), true);
            }
            return;
        case LockState::WriteLocked:
            // Another launcher is replacing the PID file.
            shortPause();
            return;
        case LockState::ReadLocked:
            // Anybody who can read the file can lock it for reading; no
            // launcher does. Not honoured: the file is removed.
            logOnce(__LINE__, L"PID-file's turn file is locked for reading by another process, remove it", L"turnFile",
                    toWide(side.name));
            discardTurnFile(side, info);
            return;
        case LockState::Failed:
            throw turnError(lastErrorText());
        }
    }

    // Removes the turn file examined as info, unless its name no longer
    // names that file.
    void discardTurnFile(const ResolvedPath& side, const struct stat& info) {
        struct stat now {};
        if (fstatat(side.directory.get(), side.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, info)) {
            return;
        }
        if (unlinkat(side.directory.get(), side.name.c_str(), 0) != 0 && errno != ENOENT) {
            throw turnError(lastErrorText(), true);
        }
    }

    // The PID file cannot be written because its turn file cannot be made
    // (deleting false) or removed: the message names the turn file and why.
    LauncherException turnError(const std::wstring& reason, bool deleting = false) const {
        return writeError(
            path, formatMessage(deleting ? "IDS_CANNOT_DELETE_FILE" : "IDS_FILE_WRITE_ERROR", path + L".new", reason));
    }

    // Records what the stale file held, once per start.
    void describeStaleContent(int fd) {
        if (described) {
            return;
        }
        described = true;
        char data[START_CHECK_MAX_BYTES + 1];
        const ssize_t size = pread(fd, data, sizeof(data), 0);
        if (size < 0) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock", L"PID-file access error",
                       L"pidFilePath", path, L"formatError", lastErrorText());
            return;
        }
        std::wostringstream formatError;
        const int pid = parseStartCheckPid(data, static_cast<size_t>(size), path, formatError);
        if (pid < 0) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock",
                       L"PID-file exists and has unsupported format, delete it", L"pidFilePath", path, L"formatError",
                       formatError.str());
        } else if (!namesRunningProcess(pid)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock",
                       L"Process referenced in PID-file is not running, delete old PID-file", L"pidFilePath", path,
                       L"pid", pid);
        } else {
            // No launcher holds the file, so its process is not the launcher
            // that wrote it (a reused id, or another program).
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock",
                       L"Process referenced in PID-file is running, but it holds no lock on the PID-file: "
                       L"replace the file",
                       L"pidFilePath", path, L"pid", pid);
        }
    }

    // A record written at most once per start, with the path and the pairs.
    template <typename... Pairs>
    void logOnce(int line, const wchar_t* message, const Pairs&... pairs) {
        if (logged.insert(message).second) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, line, L"lock", message, L"pidFilePath", path,
                       pairs...);
        }
    }

    const std::wstring& path;
    const std::string upath;
    bool described = false;
    std::set<std::wstring> logged;
};

} // namespace

struct flock wholeFile(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

LockState tryLock(int fd, short type) {
    for (;;) {
        struct flock request = wholeFile(type);
        if (fcntl(fd, F_OFD_SETLK, &request) == 0) {
            return LockState::Taken;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return LockState::Failed;
        }
        struct flock holder = wholeFile(type);
        if (fcntl(fd, F_OFD_GETLK, &holder) != 0) {
            return LockState::Failed;
        }
        if (holder.l_type == F_WRLCK) {
            return LockState::WriteLocked;
        }
        if (holder.l_type == F_RDLCK) {
            return LockState::ReadLocked;
        }
        // Released meanwhile: try again.
    }
}

LockState tryWriteLock(int fd) {
    return tryLock(fd, F_WRLCK);
}

bool holdsExactly(int fd, int pid) {
    const std::string expected = std::to_string(pid);
    char buffer[32];
    const ssize_t count = pread(fd, buffer, sizeof(buffer), 0);
    return count == static_cast<ssize_t>(expected.size()) && std::memcmp(buffer, expected.data(), expected.size()) == 0;
}

LauncherException writeError(const std::wstring& path, const std::wstring& errorText) {
    return LauncherException(ExitCode::PID_FILE_ERROR, formatMessage("IDS_FILE_WRITE_ERROR", path, errorText));
}

bool take(const std::wstring& path, const std::wstring& lookup, HeldLock& held) {
    Locker locker(path, lookup.empty() ? path : lookup);
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        switch (locker.attempt(held)) {
        case Attempt::Locked:
            logLock(__LINE__, L"PID-file is locked", path);
            return true;
        case Attempt::HeldByAnother:
            logLock(__LINE__, L"PID-file is locked by a running launcher", path);
            return false;
        case Attempt::Again:
            break;
        }
    }
    errno = EBUSY;
    throw writeError(path, lastErrorText());
}

} // namespace pid_file_lock
