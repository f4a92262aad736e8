#include "PidFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "PidFileLock.h"
#include "SafeOpen.h"
#include "StringUtils.h"

using pid_file_lock::HeldLock;
using pid_file_lock::holdsExactly;
using pid_file_lock::LockState;
using pid_file_lock::START_CHECK_MAX_BYTES;
using pid_file_lock::tryWriteLock;
using pid_file_lock::wholeFile;
using pid_file_lock::writeError;

namespace {

const wchar_t* const CLASS_NAME = L"PidFile";

// The locks this process holds, by path. Never destroyed: the JVM's exit hook
// may remove the file while the process ends.
std::mutex& locksMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::map<std::wstring, HeldLock>& heldLocks() {
    static std::map<std::wstring, HeldLock>* locks = new std::map<std::wstring, HeldLock>();
    return *locks;
}

} // namespace

int parseStartCheckPid(const char* data, size_t size, const std::wstring& path, std::wostream& errors) {
    if (size == 0) {
        errors << formatMessage("IDS_PIDFILE_ZEROSIZE", path);
        return -1;
    }
    if (size > START_CHECK_MAX_BYTES) {
        errors << formatMessage("IDS_PIDFILE_EXTRACHARS", path);
        return -1;
    }
    // strtoul also takes leading blanks and a sign; what matters is that the
    // conversion uses every byte (the zero after them stops it at the end at
    // most).
    const std::string text(data, size);
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (end != text.c_str() + size) {
        errors << formatMessage("IDS_PIDFILE_BAD_CHARS", path);
        return -1;
    }
    return static_cast<int>(value);
}

PidFile::PidFile(std::wstring path, std::wstring lookup) : path(std::move(path)), lookup(std::move(lookup)) {}

const std::wstring& PidFile::getPath() const {
    return path;
}

bool PidFile::isSet() const {
    return !path.empty();
}

bool PidFile::lock() const {
    if (path.empty()) {
        return true;
    }
    std::lock_guard<std::mutex> guard(locksMutex());
    if (heldLocks().count(path) != 0) {
        return true;
    }
    HeldLock held;
    if (!pid_file_lock::take(path, lookup, held)) {
        return false;
    }
    heldLocks()[path] = std::move(held);
    return true;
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
        const int fd = heldLocks()[path].file.get();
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
        // replace the file in between, and in the directory where it was
        // locked; the lock ends with the descriptor.
        const ResolvedPath& where = held->second.where;
        if (!namesFile(where, held->second.file.get())) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                       L"PID file is absent, nothing to remove", L"path", path);
        } else if (unlinkat(where.directory.get(), where.name.c_str(), 0) != 0) {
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
    case StaleRemoval::OtherProcess:
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"Cannot remove PID file",
                   L"Error", errorText);
        break;
    case StaleRemoval::Removed:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"PID file was removed",
                   L"path", path);
        break;
    }
}

PidFile::StaleRemoval PidFile::removeIfStale(std::wstring& errorText, const KilledProcess* killed) const {
    if (path.empty()) {
        return StaleRemoval::Absent;
    }
    // Resolved once: the file is examined, locked and removed in the
    // directory found, so a directory swapped for a link meanwhile cannot
    // lead the removal elsewhere.
    // The path of a killed process's PID file comes from its command line:
    // a link at its end is no PID file of its own.
    const ResolvedPath where =
        resolvePath(toUtf8(path), MissingDirectories::Fail, killed != nullptr ? LastLink::Keep : LastLink::Follow);
    if (!where.isResolved()) {
        if (errno == ENOENT) {
            return StaleRemoval::Absent;
        }
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, where.errorText);
        return StaleRemoval::Failed;
    }
    struct stat entry {};
    if (fstatat(where.directory.get(), where.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return StaleRemoval::Absent;
        }
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, lastErrorText());
        return StaleRemoval::Failed;
    }
    if (S_ISDIR(entry.st_mode)) {
        return StaleRemoval::Directory;
    }
    if (killed != nullptr && (!S_ISREG(entry.st_mode) || entry.st_uid != killed->user)) {
        return StaleRemoval::OtherProcess;
    }
    std::wstring reason;
    FileDescriptor file = openResolved(where, O_RDWR, WritableKind::RegularFile, reason);
    if (!file.isOpen()) {
        if (errno == ENOENT) {
            return StaleRemoval::Absent;
        }
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, reason);
        return StaleRemoval::Failed;
    }
    if (killed != nullptr) {
        // Decided on the file opened: the name examined above may have been
        // given to another file meanwhile.
        struct stat info {};
        if (fstat(file.get(), &info) != 0 || info.st_uid != killed->user || !holdsExactly(file.get(), killed->pid)) {
            return StaleRemoval::OtherProcess;
        }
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
    // Removed only while the name still names the file examined; a name
    // swapped meanwhile can only be one in the same directory.
    if (!namesFile(where, file.get())) {
        return StaleRemoval::Absent;
    }
    if (unlinkat(where.directory.get(), where.name.c_str(), 0) != 0) {
        errorText = formatMessage("IDS_CANNOT_DELETE_FILE", path, lastErrorText());
        return StaleRemoval::Failed;
    }
    return StaleRemoval::Removed;
}

PidFile::StopTarget PidFile::examineForStop(int pid, uid_t& owner) const {
    if (path.empty()) {
        return StopTarget::None;
    }
    std::wstring errorText;
    const FileDescriptor file = openFileForReading(path, errorText);
    if (!file.isOpen()) {
        // Gone, as a launcher's file goes when it ends; anything else that
        // cannot be opened here (a FIFO, a device, a directory, a link of
        // another user) is no launcher's PID file.
        return errno == ENOENT ? StopTarget::None : StopTarget::Untrusted;
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        return StopTarget::Untrusted;
    }
    owner = info.st_uid;
    // What every launcher leaves, whatever its umask: a file of one name
    // that only its owner can write.
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return StopTarget::Untrusted;
    }
    struct flock holder = wholeFile(F_WRLCK);
    if (fcntl(file.get(), F_OFD_GETLK, &holder) != 0 || holder.l_type != F_WRLCK) {
        return StopTarget::None;
    }
    // A negative pid: any content.
    return pid < 0 || holdsExactly(file.get(), pid) ? StopTarget::Launcher : StopTarget::None;
}
