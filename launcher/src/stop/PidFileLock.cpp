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
// both holding a PID file: the file a path names changes only while nobody
// holds its write lock (created when missing, removed by its holder, or
// replaced while the replacing launcher holds a read lock on it, which no
// launcher can then take over), and a lock counts only once the path is seen
// to name the locked file.
//
// Every attempt resolves the path once (no link of another user anywhere in
// it) and acts by descriptor in the directory found. An existing file is
// taken over (emptied, and no longer writable by group or others) only when
// it is a regular file of this user with a single link; otherwise (another
// user's file, a file with further hard links, one this process cannot write,
// one locked only for reading, a FIFO or socket) it is replaced by a new file.
class Locker {
public:
    explicit Locker(const std::wstring& path) : path(path), upath(toUtf8(path)) {}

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
        return takeOverOrReplace(where, entry, held);
    }

private:
    Attempt create(ResolvedPath where, HeldLock& held) {
        std::wstring errorText;
        FileDescriptor file =
            openResolved(where, O_RDWR | O_CREAT | O_EXCL, WritableKind::RegularFile, errorText, PID_FILE_MODE);
        if (!file.isOpen()) {
            if (errno == EEXIST) {
                // Another launcher created it first.
                return Attempt::Again;
            }
            throw writeError(path, errorText);
        }
        switch (tryWriteLock(file.get())) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
            return namesFile(where, file.get()) ? Attempt::HeldByAnother : Attempt::Again;
        case LockState::ReadLocked:
            return Attempt::Again;
        case LockState::Failed:
            throw writeError(path, lastErrorText());
        }
        if (!namesFile(where, file.get())) {
            return Attempt::Again;
        }
        held.where = std::move(where);
        held.file = std::move(file);
        return Attempt::Locked;
    }

    Attempt takeOverOrReplace(ResolvedPath& where, const struct stat& entry, HeldLock& held) {
        std::wstring errorText;
        std::wstring writeErrorText;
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
        const bool reusable = writable && info.st_uid == geteuid() && info.st_nlink == 1;
        if (reusable) {
            switch (tryWriteLock(file.get())) {
            case LockState::Taken:
                if (!namesFile(where, file.get())) {
                    return Attempt::Again;
                }
                return takeOver(where, file, info, held);
            case LockState::WriteLocked:
                // A holder that is just removing its file is not running any more.
                return namesFile(where, file.get()) ? Attempt::HeldByAnother : Attempt::Again;
            case LockState::ReadLocked:
                break;
            case LockState::Failed:
                throw writeError(path, lastErrorText());
            }
        }
        // Replaced: a read lock of this process keeps every launcher from
        // taking the old file over until the new one stands in its place.
        switch (tryLock(file.get(), F_RDLCK)) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
            return namesFile(where, file.get()) ? Attempt::HeldByAnother : Attempt::Again;
        case LockState::ReadLocked:
        case LockState::Failed:
            throw writeError(path, lastErrorText());
        }
        if (!namesFile(where, file.get())) {
            return Attempt::Again;
        }
        if (!writable) {
            logOnce(__LINE__, L"PID-file access error, delete it", L"formatError", writeErrorText);
        } else if (info.st_uid != geteuid()) {
            logOnce(__LINE__, L"PID-file belongs to another user, replace it", L"owner",
                    static_cast<long>(info.st_uid));
        } else if (info.st_nlink != 1) {
            logOnce(__LINE__, L"PID-file has more than one hard link, replace it", L"links",
                    static_cast<long>(info.st_nlink));
        } else {
            logOnce(__LINE__, L"PID-file is locked for reading only, so no launcher holds it: replace it");
        }
        describeStaleContent(file.get());
        return replace(where, std::move(file), entry, held);
    }

    // The stale file, locked by this process, becomes its PID file.
    Attempt takeOver(ResolvedPath& where, FileDescriptor& file, const struct stat& info, HeldLock& held) {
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

    // Replaces what the name of where names by a new, locked file. guard,
    // when open, is the old file under this process's read lock; without one
    // the old entry is a FIFO or socket. Launchers that replace one path take
    // turns through the write lock of a file beside it (the name followed by
    // ".new"), which only this user can lock (see openTurn); that file
    // becomes the new PID file.
    Attempt replace(const ResolvedPath& where, FileDescriptor guard, const struct stat& entry, HeldLock& held) {
        ResolvedPath side = sibling(where, where.name + ".new");
        FileDescriptor turn;
        if (!openTurn(side, turn)) {
            return Attempt::Again;
        }
        struct stat turnInfo {};
        if (fstat(turn.get(), &turnInfo) != 0) {
            throw turnError(lastErrorText());
        }
        if (!isOwnTurnFile(turnInfo)) {
            // Swapped after it was examined: examine it again.
            return Attempt::Again;
        }
        switch (tryWriteLock(turn.get())) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
            // Only this user can write the file: another launcher is
            // replacing the PID file.
            shortPause();
            return Attempt::Again;
        case LockState::ReadLocked:
            // Anybody who can read the file can lock it for reading; no
            // launcher does. Not honoured: the file is made anew.
            logOnce(__LINE__, L"PID-file's turn file is locked for reading by another process, remove it", L"turnFile",
                    toWide(side.name));
            discardTurnFile(side, turnInfo);
            return Attempt::Again;
        case LockState::Failed:
            throw turnError(lastErrorText());
        }
        if (!namesFile(side, turn.get())) {
            return Attempt::Again;
        }
        const auto giveUpTurn = [&]() { unlinkat(side.directory.get(), side.name.c_str(), 0); };
        // Holding the turn: the name changes only through this process now,
        // unless its holder removes it.
        struct stat now {};
        const bool unchanged = fstatat(where.directory.get(), where.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                               sameFile(now, entry) && (guard.isOpen() || isReplaceableSpecialFile(now.st_mode));
        if (!unchanged) {
            giveUpTurn();
            return Attempt::Again;
        }
        // The PID file's mode, its owner's read and write kept whatever the
        // umask, as for every file the launcher makes.
        if (ftruncate(turn.get(), 0) != 0 ||
            fchmod(turn.get(), (PID_FILE_MODE & ~currentUmask()) | S_IRUSR | S_IWUSR) != 0) {
            const std::wstring error = lastErrorText();
            giveUpTurn();
            throw writeError(path, error);
        }
        if (renameat(side.directory.get(), side.name.c_str(), where.directory.get(), where.name.c_str()) != 0) {
            if (errno == ENOENT) {
                // Another launcher removed the turn file, taking it for a
                // left-over: take a turn again.
                return Attempt::Again;
            }
            const std::wstring error = lastErrorText();
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"lock", L"Cannot remove PID file",
                       L"Error", formatMessage("IDS_CANNOT_DELETE_FILE", path, error));
            giveUpTurn();
            throw writeError(path, error);
        }
        if (!namesFile(where, turn.get())) {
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

    // Opens the turn file, examined before it is opened: this user's own
    // turn file is opened as it is; anything else (a link, another user's
    // file, which could carry that user's lock, a file with further links or
    // one others can write, a FIFO or socket) is removed first and made anew
    // (where the directory allows), so that a left-over of an earlier run or
    // another user's file never holds up a start. A directory or device is
    // never removed: refused, naming the turn file. False to start over.
    bool openTurn(const ResolvedPath& side, FileDescriptor& turn) {
        struct stat info {};
        if (fstatat(side.directory.get(), side.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                throw turnError(lastErrorText());
            }
            std::wstring errorText;
            turn = openResolved(side, O_RDWR | O_CREAT | O_EXCL, WritableKind::RegularFile, errorText, 0600);
            if (turn.isOpen()) {
                return true;
            }
            if (errno == EEXIST || errno == ELOOP) {
                // Made by another launcher (or someone else) meanwhile.
                return false;
            }
            throw turnError(errorText);
        }
        if (isOwnTurnFile(info)) {
            std::wstring errorText;
            turn = openResolved(side, O_RDWR, WritableKind::RegularFile, errorText);
            if (turn.isOpen()) {
                return true;
            }
            if (errno == ENOENT || errno == ELOOP) {
                return false;
            }
            throw turnError(errorText);
        }
        if (S_ISDIR(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            throw turnError(S_ISDIR(info.st_mode) ? lastErrorText()
                                                  : LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE"),
                            true);
        }
        logOnce(__LINE__, L"PID-file's turn file is not this user's own single-link file, remove it", L"turnFile",
                toWide(side.name), L"owner", static_cast<long>(info.st_uid), L"links",
                static_cast<long>(info.st_nlink));
        discardTurnFile(side, info);
        return false;
    }

    // Removes the turn file examined as info, unless its name no longer
    // names that file. Another launcher that holds a turn through a file put
    // there meanwhile takes a turn again (see replace).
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
                       L"take the file over",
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

bool take(const std::wstring& path, HeldLock& held) {
    Locker locker(path);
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
