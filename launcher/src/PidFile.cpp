/*
 * Reads, writes and removes the launcher's PID file through the file utilities. An empty path
 * disables the file: save returns, remove only logs, and read throws an internal error. The start
 * check calls exists and then read, and when the content has a bad format it deletes the file with
 * remove.
 */
#include "PidFile.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"PidFile";

// The start check accepts up to 9 bytes (one less than the stop command's
// reader).
constexpr unsigned int START_CHECK_MAX_BYTES = 9;

IFileUtils& fileUtils() {
    return *IOsUtilsFactory::getInstance()->getFileUtils();
}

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

void PidFile::save(int pid) const {
    if (path.empty()) {
        return;
    }
    // Written without a line end, which is the format read expects: an id of 4321 becomes the four
    // bytes "4321".
    const std::string text = std::to_string(IOsUtilsFactory::getInstance()->getProcessUtils()->getPid());
    try {
        fileUtils().writeFile(text.data(), static_cast<unsigned int>(text.size()), path);
    } catch (const LauncherOsException& e) {
        throw LauncherException(ExitCode::PID_FILE_ERROR, e.getMessage());
    }
    // Logged only after a successful write.
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"save", L"PID saved", L"path", path,
               L"pid", pid);
}

void PidFile::remove() const {
    if (path.empty()) {
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                           L"No PID file was removed because none was written.");
        return;
    }
    try {
        // A missing path or a directory is only logged. The exists and isDirectory tests and the
        // deletion may throw, and that is caught below so that remove never fails its caller.
        IFileUtils& files = fileUtils();
        if (!files.exists(path)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                       L"PID file is absent, nothing to remove", L"path", path);
        } else if (files.isDirectory(path)) {
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove",
                       L"PID file path points to directory, so will not be deleted", L"path", path);
        } else {
            files.deleteFile(path);
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"PID file was removed",
                       L"path", path);
        }
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"remove", L"Cannot remove PID file",
                   L"Error", e.getMessage());
    }
}

int PidFile::read(std::wostream& formatErrors) const {
    if (path.empty()) {
        throw makeInternalError(L"Invalid state. Cannot read a PID because file name was not set");
    }
    const std::shared_ptr<FileContent> content = fileUtils().readFile(path);
    const unsigned int size = content->getSize();
    // An empty file is caught before the length check so that it gets its own message.
    if (size == 0) {
        formatErrors << formatMessage("IDS_PIDFILE_ZEROSIZE", path);
        return -1;
    }
    // Ten bytes or more, e.g. "1234567890", is refused before parsing; this also keeps an
    // all-digit value below one billion and so within int.
    if (size > START_CHECK_MAX_BYTES) {
        formatErrors << formatMessage("IDS_PIDFILE_EXTRACHARS", path);
        return -1;
    }
    // strtoul also takes leading blanks and a sign; what matters is that the
    // conversion uses every byte (the zero tail stops it at the end at most).
    const char* text = reinterpret_cast<const char*>(content->getData());
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // For "123\n" (4 bytes) end stops at the line end, 3 bytes in, so the file is refused as
    // having bad characters.
    if (end != text + size) {
        formatErrors << formatMessage("IDS_PIDFILE_BAD_CHARS", path);
        return -1;
    }
    return static_cast<int>(value);
}
