#include "PidFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "SafeOpen.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"PidFile";

// The start check accepts up to 9 bytes (one less than the stop command's
// reader).
constexpr unsigned int START_CHECK_MAX_BYTES = 9;

// How often taking the lock starts over (after a file was replaced or removed
// under it, or while another launcher replaces a stale file) before it fails.
constexpr int MAX_LOCK_ATTEMPTS = 10000;

IFileUtils& fileUtils() {
    return *IOsUtilsFactory::getInstance()->getFileUtils();
}

LauncherException writeError(const std::wstring& path, const std::wstring& errorText) {
    return LauncherException(ExitCode::PID_FILE_ERROR, formatMessage("IDS_FILE_WRITE_ERROR", path, errorText));
}

// The locks this process holds, by path. Never destroyed: the JVM's exit hook
// may remove the file while the process ends.
std::mutex& locksMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::map<std::wstring, FileDescriptor>& heldLocks() {
    static std::map<std::wstring, FileDescriptor>* locks = new std::map<std::wstring, FileDescriptor>();
    return *locks;
}

struct flock wholeFile(short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

enum class LockState { Taken, WriteLocked, ReadLocked, Failed };

// Tries to take the write lock without waiting; when another open file holds
// a lock, tells a write lock (a running launcher) from read locks only.
LockState tryWriteLock(int fd) {
    for (;;) {
        struct flock request = wholeFile(F_WRLCK);
        if (fcntl(fd, F_OFD_SETLK, &request) == 0) {
            return LockState::Taken;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EACCES) {
            return LockState::Failed;
        }
        struct flock holder = wholeFile(F_WRLCK);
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

// Whether path still names the file open as fd, and that file was not
// unlinked meanwhile.
bool pathNames(const std::string& path, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && opened.st_nlink > 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, line, L"lock", message, L"path", path);
}

enum class Attempt { Locked, HeldByAnother, Again };

// Taking the lock of one path. The invariant that keeps two launchers from
// both holding a PID file: the file a path names changes only while nobody
// holds its write lock (created when missing, removed by its holder, or
// replaced when it is locked for reading only or is not a regular file), and
// a lock counts only once the path is seen to name the locked file.
class Locker {
public:
    explicit Locker(const std::wstring& path) : path(path), upath(toUtf8(path)) {}

    // Locked with the descriptor in locked, HeldByAnother, or Again to start
    // over.
    Attempt attempt(FileDescriptor& locked) {
        std::wstring errorText;
        FileDescriptor file = openFileForWriting(path, O_RDWR | O_CREAT, WritableKind::RegularFile, errorText);
        if (!file.isOpen()) {
            struct stat entry {};
            if (lstat(upath.c_str(), &entry) == 0 && isReplaceableSpecialFile(entry.st_mode)) {
                // Not a PID file and never a launcher's lock: replaced below.
                logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock",
                           L"PID-file access error, delete it", L"pidFilePath", path, L"formatError", errorText);
                return replace(locked, errorText);
            }
            throw writeError(path, errorText);
        }
        switch (tryWriteLock(file.get())) {
        case LockState::Taken:
            if (!pathNames(upath, file.get())) {
                return Attempt::Again;
            }
            if (ftruncate(file.get(), 0) != 0) {
                throw writeError(path, lastErrorText());
            }
            locked = std::move(file);
            return Attempt::Locked;
        case LockState::WriteLocked:
            // A holder that is just removing its file is not running any more.
            return pathNames(upath, file.get()) ? Attempt::HeldByAnother : Attempt::Again;
        case LockState::ReadLocked:
            logLock(__LINE__, L"PID-file is locked for reading only, so no launcher holds it: replace it", path);
            return replace(locked, lastErrorText());
        case LockState::Failed:
            break;
        }
        throw writeError(path, lastErrorText());
    }

private:
    // Replaces what the path names by a new, locked file. Launchers that
    // replace one path take turns through the write lock of a file beside it
    // (the path followed by ".new"), created readable only by this user so
    // that nobody else can lock it; that file becomes the new PID file.
    Attempt replace(FileDescriptor& locked, const std::wstring& openError) {
        const std::wstring sidePath = path + L".new";
        const std::string upathSide = toUtf8(sidePath);
        std::wstring errorText;
        FileDescriptor side =
            openFileForWriting(sidePath, O_RDWR | O_CREAT, WritableKind::RegularFile, errorText, 0600);
        if (!side.isOpen()) {
            throw writeError(path, errorText);
        }
        switch (tryWriteLock(side.get())) {
        case LockState::Taken:
            break;
        case LockState::WriteLocked:
            // Another launcher is replacing the file.
            shortPause();
            return Attempt::Again;
        case LockState::ReadLocked:
        case LockState::Failed:
            throw writeError(path, lastErrorText());
        }
        if (!pathNames(upathSide, side.get())) {
            return Attempt::Again;
        }
        // Holding the turn: the path changes only through this process now,
        // unless its file is taken over (unlocked) or removed by its holder.
        struct stat entry {};
        if (lstat(upath.c_str(), &entry) != 0) {
            unlink(upathSide.c_str());
            return Attempt::Again;
        }
        bool replaceable = isReplaceableSpecialFile(entry.st_mode);
        if (S_ISREG(entry.st_mode)) {
            FileDescriptor current = openFileForWriting(path, O_RDWR, WritableKind::RegularFile, errorText);
            const LockState state = current.isOpen() ? tryWriteLock(current.get()) : LockState::Failed;
            if (state == LockState::WriteLocked) {
                unlink(upathSide.c_str());
                return pathNames(upath, current.get()) ? Attempt::HeldByAnother : Attempt::Again;
            }
            if (state == LockState::Taken) {
                // Unlocked by now: taken over as usual on the next attempt.
                unlink(upathSide.c_str());
                return Attempt::Again;
            }
            replaceable = state == LockState::ReadLocked;
        }
        if (!replaceable) {
            unlink(upathSide.c_str());
            throw writeError(path, openError);
        }
        // The new file gets the permissions a file created at the path would.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(side.get(), 0666 & ~mask) != 0 || rename(upathSide.c_str(), upath.c_str()) != 0) {
            const std::wstring error = lastErrorText();
            unlink(upathSide.c_str());
            throw writeError(path, error);
        }
        if (!pathNames(upath, side.get())) {
            return Attempt::Again;
        }
        logLock(__LINE__, L"Stale PID-file was replaced by a new one", path);
        locked = std::move(side);
        return Attempt::Locked;
    }

    const std::wstring& path;
    const std::string upath;
};

} // namespace

PidFile::PidFile(std::wstring path) : path(std::move(path)) {}

const std::wstring& PidFile::getPath() const {
    return path;
}

bool PidFile::isSet() const {
    return !path.empty();
}

bool PidFile::exists() const {
    return isSet() && fileUtils().exists(path);
}

bool PidFile::lock() const {
    if (path.empty()) {
        return true;
    }
    std::lock_guard<std::mutex> guard(locksMutex());
    if (heldLocks().count(path) != 0) {
        return true;
    }
    struct stat entry {};
    if (lstat(toUtf8(path).c_str(), &entry) != 0) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"lock", L"Old PID-file is absent",
                   L"pidFilePath", path);
    }
    Locker locker(path);
    for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
        FileDescriptor locked;
        switch (locker.attempt(locked)) {
        case Attempt::Locked:
            heldLocks()[path] = std::move(locked);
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

void PidFile::save(int pid) const {
    if (path.empty()) {
        return;
    }
    if (!lock()) {
        throw LauncherException(ExitCode::PID_FILE_ERROR,
                                LocalizationSupport::getMessage("IDS_PIDFILE_EXISTS_PROCESS_RUNNING"));
    }
    const std::string text = std::to_string(IOsUtilsFactory::getInstance()->getProcessUtils()->getPid());
    {
        std::lock_guard<std::mutex> guard(locksMutex());
        const int fd = heldLocks()[path].get();
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            throw writeError(path, lastErrorText());
        }
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"save", L"PID saved", L"path", path, L"pid",
               pid);
}

void PidFile::remove() const {
    if (path.empty()) {
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                           L"No PID file was removed because none was written.");
        return;
    }
    std::lock_guard<std::mutex> guard(locksMutex());
    const auto held = heldLocks().find(path);
    if (held != heldLocks().end()) {
        // Removed while the lock is still held, so that no other launcher can
        // take the file over in between; the lock ends with the descriptor.
        const std::string upath = toUtf8(path);
        if (!pathNames(upath, held->second.get())) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                       L"PID file is absent, nothing to remove", L"path", path);
        } else if (unlink(upath.c_str()) != 0) {
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"Cannot remove PID file",
                       L"Error", formatMessage("IDS_CANNOT_DELETE_FILE", path, lastErrorText()));
        } else {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"PID file was removed",
                       L"path", path);
        }
        heldLocks().erase(held);
        return;
    }
    std::wstring errorText;
    switch (removeIfStale(errorText)) {
    case StaleRemoval::Absent:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                   L"PID file is absent, nothing to remove", L"path", path);
        break;
    case StaleRemoval::Directory:
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                   L"PID file path points to directory, so will not be deleted", L"path", path);
        break;
    case StaleRemoval::Locked:
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                   L"PID file is locked by a running launcher, so will not be deleted", L"path", path);
        break;
    case StaleRemoval::Failed:
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"Cannot remove PID file",
                   L"Error", errorText);
        break;
    case StaleRemoval::Removed:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"PID file was removed",
                   L"path", path);
        break;
    }
}

PidFile::StaleRemoval PidFile::removeIfStale(std::wstring& errorText) const {
    const std::string upath = toUtf8(path);
    struct stat entry {};
    if (path.empty() || (stat(upath.c_str(), &entry) != 0 && errno == ENOENT)) {
        return StaleRemoval::Absent;
    }
    if (S_ISDIR(entry.st_mode)) {
        return StaleRemoval::Directory;
    }
    FileDescriptor file = openFileForWriting(path, O_RDWR, WritableKind::RegularFile, errorText);
    if (!file.isOpen()) {
        if (errno == ENOENT) {
            return StaleRemoval::Absent;
        }
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, errorText);
        return StaleRemoval::Failed;
    }
    switch (tryWriteLock(file.get())) {
    case LockState::Taken:
        break;
    case LockState::WriteLocked:
        return StaleRemoval::Locked;
    case LockState::ReadLocked:
    case LockState::Failed:
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, lastErrorText());
        return StaleRemoval::Failed;
    }
    if (!pathNames(upath, file.get())) {
        // Removed or replaced meanwhile: not the file that was stale.
        return StaleRemoval::Absent;
    }
    if (unlink(upath.c_str()) != 0) {
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, lastErrorText());
        return StaleRemoval::Failed;
    }
    return StaleRemoval::Removed;
}

bool PidFile::isHeldWith(int pid, uid_t& owner) const {
    if (path.empty()) {
        return false;
    }
    std::wstring errorText;
    const FileDescriptor file = openFileForReading(path, errorText);
    struct stat info {};
    if (!file.isOpen() || fstat(file.get(), &info) != 0) {
        return false;
    }
    owner = info.st_uid;
    struct flock holder = wholeFile(F_WRLCK);
    if (fcntl(file.get(), F_OFD_GETLK, &holder) != 0 || holder.l_type != F_WRLCK) {
        return false;
    }
    if (pid < 0) {
        // Any content.
        return true;
    }
    const std::string expected = std::to_string(pid);
    char buffer[32];
    const ssize_t count = pread(file.get(), buffer, sizeof(buffer), 0);
    return count == static_cast<ssize_t>(expected.size()) && std::memcmp(buffer, expected.data(), expected.size()) == 0;
}

int PidFile::read(std::wostream& formatErrors) const {
    if (path.empty()) {
        throw makeInternalError(L"Invalid state. Cannot read a PID because file name was not set");
    }
    const std::shared_ptr<FileContent> content = fileUtils().readFile(path);
    const unsigned int size = content->getSize();
    if (size == 0) {
        formatErrors << formatMessage("IDS_PIDFILE_ZEROSIZE", path);
        return -1;
    }
    if (size > START_CHECK_MAX_BYTES) {
        formatErrors << formatMessage("IDS_PIDFILE_EXTRACHARS", path);
        return -1;
    }
    // strtoul also takes leading blanks and a sign; what matters is that the
    // conversion uses every byte (the zero tail stops it at the end at most).
    const char* text = reinterpret_cast<const char*>(content->getData());
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end != text + size) {
        formatErrors << formatMessage("IDS_PIDFILE_BAD_CHARS", path);
        return -1;
    }
    return static_cast<int>(value);
}
