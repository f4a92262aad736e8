#include "LinuxFileLogger.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"
#include "TimeStamp.h"

namespace {

// Held around every write and flush of the log file.
std::recursive_mutex logMutex;

// Rounds of rotating and creating the log when other launchers keep creating
// it in between; each lost round means another launcher got its file.
constexpr int MAX_OPEN_ATTEMPTS = 1000;

[[noreturn]] void throwCreationError(const std::wstring& path, const std::wstring& reason) {
    throw makeLogError(formatMessage("IDS_FILE_CREATION_ERROR", path, reason));
}

[[noreturn]] void throwRotationError(const std::wstring& path, const std::string& target) {
    std::wstring error = lastErrorText();
    throw makeLogError(formatMessage("IDS_CANNOT_ROTATE_LOG", path, toWide(target), error));
}

// Renames from to to in the directory unless to exists (errno EEXIST then).
// Where the file system cannot rename that way, a second name is made with
// linkat and the old one removed, but only while it still names the same file.
bool moveWithoutReplacing(int directory, const std::string& from, const std::string& to) {
    if (renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) {
        return false;
    }
    struct stat source {};
    struct stat copy {};
    if (fstatat(directory, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstatat(directory, to.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(source, copy)) {
        unlinkat(directory, from.c_str(), 0);
    }
    return true;
}

// How a numbered copy is shown in messages: in the directory the log was
// resolved to, or by the name alone when that directory's path is unknown.
std::string shownCopy(const ResolvedPath& where, const std::string& copy) {
    const std::string directory = where.directoryPath();
    if (directory.empty()) {
        return copy;
    }
    return directory + (directory.back() == '/' ? "" : "/") + copy;
}

void writeTimeStamp(std::string& out) {
    out += formatLocalTimeStamp();
}

// A record is one line: line breaks inside a field are written as \n and \r.
void appendOneLine(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out.push_back(c);
        }
    }
}

std::string baseName(const wchar_t* file) {
    if (file == nullptr) {
        return std::string();
    }
    std::wstring path(file);
    size_t separator = path.find_last_of(L"/\\");
    return toUtf8(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

void writeRecordPrefix(std::string& out, const std::string& level, int pid, long tid, const std::string& className,
                       const std::string& file, int line, const std::string& func) {
    out += ",SYSTEM,0,level=";
    appendOneLine(out, level);
    out += ",pid=";
    out += std::to_string(pid);
    out += ",tid=";
    out += std::to_string(tid);
    out += ",component=launcher,class=";
    appendOneLine(out, className);
    out += ",file=";
    appendOneLine(out, file);
    out += ",line=";
    out += std::to_string(line);
    out += ",func=";
    appendOneLine(out, func);
    out += ",message=";
}

} // namespace

bool LinuxFileLogger::getRotationIndex(const std::string& entryName, const std::string& fileName, bool& isLogFile,
                                       int64_t& index) {
    isLogFile = false;
    if (entryName == fileName) {
        isLogFile = true;
        return false;
    }
    if (entryName.size() <= fileName.size() || entryName.compare(0, fileName.size(), fileName) != 0) {
        return false;
    }
    // Skip the file name and exactly one more character, whatever it is.
    const char* digits = entryName.c_str() + fileName.size() + 1;
    if (*digits == '\0') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(digits, &end, 10);
    if (end == digits || *end != '\0') {
        return false;
    }
    // A number that does not fit (too large for strtoul, or 2 to the power
    // 63 or more, which includes every number written with a minus sign)
    // is no copy the rotation made. Nor is the largest signed 64-bit number
    // counted, so that the number after the largest counted one can always
    // be formed; where that copy name is taken, the rotation looks for a
    // free number instead.
    if (errno == ERANGE || value >= static_cast<unsigned long>(INT64_MAX)) {
        return false;
    }
    index = static_cast<int64_t>(value);
    return true;
}

LinuxFileLogger::LinuxFileLogger(const std::wstring& path, int pid)
    : LinuxFileLogger(path, resolvePath(toUtf8(path)), pid) {}

LinuxFileLogger::LinuxFileLogger(const std::wstring& path, ResolvedPath where, int pid) : file(nullptr), pid(pid) {
    for (int attempt = 1;; ++attempt) {
        // No link of another user anywhere in the path; the rotation and the
        // new log then work in the directory the path resolved to, by
        // descriptor, never at its name looked up again.
        if (!where.isResolved()) {
            throwCreationError(path, where.errorText);
        }
        struct stat info {};
        bool exists = false;
        if (fstatat(where.directory.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode)) {
                // A link was put there meanwhile: examine it where it stands.
                if (attempt == MAX_OPEN_ATTEMPTS) {
                    errno = ELOOP;
                    throwCreationError(path, lastErrorText());
                }
                where = resolveName(where);
                continue;
            }
            if (!S_ISREG(info.st_mode)) {
                // Never renamed nor opened: a device or FIFO is no log.
                throwCreationError(path, LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE"));
            }
            exists = true;
        } else if (errno != ENOENT) {
            throwCreationError(path, lastErrorText());
        }
        if (exists) {
            rotate(where, path);
        }
        // Created here, never opened when present: the file is this process's
        // own, whatever other launchers on the same log do. Its numbered
        // copies keep the mode it is created with.
        std::wstring reason;
        FileDescriptor created = openResolved(where, O_RDWR | O_APPEND | O_CREAT | O_EXCL, WritableKind::RegularFile,
                                              reason, CREATED_LOG_MODE);
        if (created.isOpen()) {
            file = fdopen(created.get(), "a+b");
            if (file == nullptr) {
                throwCreationError(path, lastErrorText());
            }
            created.release();
            return;
        }
        if ((errno != EEXIST && errno != ELOOP) || attempt == MAX_OPEN_ATTEMPTS) {
            throwCreationError(path, reason);
        }
        if (errno == ELOOP) {
            where = resolveName(where);
        }
        // Otherwise another launcher created the log after this one rotated
        // it: that file becomes a numbered copy in the next round.
    }
}

void LinuxFileLogger::rotate(const ResolvedPath& where, const std::wstring& path) {
    const std::string& fileName = where.name;
    FileDescriptor listing(openat(where.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.isOpen() ? fdopendir(listing.get()) : nullptr;
    if (dir == nullptr) {
        throwCreationError(path, lastErrorText());
    }
    listing.release();
    // The numbers of the copies beside the log, for finding a free one.
    std::set<int64_t> taken;
    int64_t largest = 0;
    while (struct dirent* entry = readdir(dir)) {
        bool isLogFile = false;
        int64_t index = 0;
        // A copy whose number, or the number after it, does not fit is left
        // alone and not counted.
        if (getRotationIndex(entry->d_name, fileName, isLogFile, index)) {
            taken.insert(index);
            largest = std::max(largest, index);
        }
    }
    closedir(dir);

    // The number after the largest one, and further up while other launchers
    // take those meanwhile. Where no number above is left (a copy named with
    // the largest number there is), or its name is too long, the smallest
    // free number is taken instead: no name in the directory can stop a
    // rotation. The rename never replaces a copy.
    bool upwards = true;
    for (int64_t next = largest + 1;;) {
        const std::string copy = fileName + "." + std::to_string(next);
        if (moveWithoutReplacing(where.directory.get(), fileName, copy)) {
            return;
        }
        const int error = errno;
        if (error == ENOENT) {
            // Another launcher rotated it meanwhile: nothing left to rotate.
            return;
        }
        if (error != EEXIST && !(error == ENAMETOOLONG && upwards)) {
            const std::string shown = shownCopy(where, copy);
            errno = error;
            throwRotationError(path, shown);
        }
        if (error == EEXIST) {
            taken.insert(next);
        }
        if (upwards && error == EEXIST && next < INT64_MAX) {
            ++next;
            continue;
        }
        upwards = false;
        next = 1;
        for (int64_t number : taken) {
            if (number > next) {
                break;
            }
            if (number == next) {
                ++next;
            }
        }
    }
}

LinuxFileLogger::~LinuxFileLogger() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
        sync();
    }
}

void LinuxFileLogger::close() {
    {
        std::lock_guard<std::recursive_mutex> lock(logMutex);
        if (file == nullptr) {
            return;
        }
        std::fclose(file);
        file = nullptr;
    }
    sync();
}

void LinuxFileLogger::log(const std::wstring& level, const wchar_t* className, const wchar_t* file, int line,
                          const wchar_t* func, const std::wstring& message) {
    const std::string umessage = wideToUtf8(message);
    const std::string ufunc = toUtf8(func);
    const std::string ufile = baseName(file);
    const std::string uclass = toUtf8(className);
    const std::string ulevel = toUtf8(level);

    std::string record;
    record.reserve(160 + umessage.size());
    writeTimeStamp(record);
    writeRecordPrefix(record, ulevel, pid.load(std::memory_order_relaxed), static_cast<long>(syscall(SYS_gettid)),
                      uclass, ufile, line, ufunc);
    appendOneLine(record, umessage);
    record.push_back('\n');

    std::lock_guard<std::recursive_mutex> lock(logMutex);
    if (this->file != nullptr) {
        std::fwrite(record.data(), 1, record.size(), this->file);
    }
}

void LinuxFileLogger::setPid(int newPid) {
    pid.store(newPid, std::memory_order_relaxed);
}

void LinuxFileLogger::flush() {
    std::lock_guard<std::recursive_mutex> lock(logMutex);
    if (file != nullptr) {
        std::fflush(file);
    }
}
