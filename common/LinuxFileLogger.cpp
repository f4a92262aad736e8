#include "LinuxFileLogger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"
#include "TimeStamp.h"

namespace {

// Held around every write and flush of the log file.
std::recursive_mutex logMutex;

std::wstring lastErrorText() {
    return IOsUtilsFactory::getInstance()->getSystemUtils()->getLastErrorText();
}

[[noreturn]] void throwCreationError(const std::wstring& path) {
    std::wstring error = lastErrorText();
    throw makeLogError(formatMessage("IDS_FILE_CREATION_ERROR", path, error));
}

[[noreturn]] void throwRotationError(const std::wstring& path, const std::string& target) {
    std::wstring error = lastErrorText();
    throw makeLogError(formatMessage("IDS_CANNOT_ROTATE_LOG", path, toWide(target), error));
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

std::string LinuxFileLogger::getDirectoryName(const std::string& upath) {
    size_t separator = upath.find_last_of("/\\");
    return separator == std::string::npos ? std::string(".") : upath.substr(0, separator);
}

std::string LinuxFileLogger::getFileName(const std::string& upath) {
    size_t separator = upath.find_last_of("/\\");
    return separator == std::string::npos ? upath : upath.substr(separator + 1);
}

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
    index = static_cast<int64_t>(value);
    return true;
}

LinuxFileLogger::LinuxFileLogger(const std::wstring& path, int pid) : file(nullptr), pid(pid) {
    const std::string upath = toUtf8(path);
    const std::string directory = getDirectoryName(upath);
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        throwCreationError(path);
    }
    const std::string fileName = getFileName(upath);
    bool logFileExists = false;
    int64_t largest = 0;
    while (struct dirent* entry = readdir(dir)) {
        bool isLogFile = false;
        int64_t index = 0;
        if (getRotationIndex(entry->d_name, fileName, isLogFile, index)) {
            if (index > largest) {
                largest = index;
            }
        }
        logFileExists = logFileExists || isLogFile;
    }
    closedir(dir);

    if (logFileExists) {
        if (largest == INT64_MAX) {
            // The next number cannot be formed: refuse rather than overflow.
            errno = EOVERFLOW;
            throwRotationError(path, upath + ".");
        }
        char target[8192] = {0};
        int n = std::snprintf(target, sizeof(target), "%s.%ld", upath.c_str(), static_cast<long>(largest + 1));
        if (n < 0 || static_cast<size_t>(n) >= sizeof(target)) {
            errno = ENAMETOOLONG;
            throwRotationError(path, upath + ".");
        }
        if (std::rename(upath.c_str(), target) != 0) {
            throwRotationError(path, target);
        }
    }

    file = std::fopen(upath.c_str(), "a+b");
    if (file == nullptr) {
        throwCreationError(path);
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
    writeRecordPrefix(record, ulevel, pid, static_cast<long>(syscall(SYS_gettid)), uclass, ufile, line, ufunc);
    appendOneLine(record, umessage);
    record.push_back('\n');

    std::lock_guard<std::recursive_mutex> lock(logMutex);
    if (this->file != nullptr) {
        std::fwrite(record.data(), 1, record.size(), this->file);
    }
}

void LinuxFileLogger::flush() {
    std::lock_guard<std::recursive_mutex> lock(logMutex);
    if (file != nullptr) {
        std::fflush(file);
    }
}
