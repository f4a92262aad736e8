#include "LinuxFileUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "SafeOpen.h"
#include "StringUtils.h"

namespace {

const wchar_t PATH_LIST_SEPARATOR = L':';
const size_t REALPATH_BUFFER = 4096;
const size_t ELF_HEADER_SIZE = 16;
// As many links as the kernel follows in one path.
constexpr int MAX_LINK_HOPS = 40;

[[noreturn]] void throwOsError(const char* key, const std::wstring& path) {
    std::wstring error = lastErrorText();
    throw LauncherOsException(formatMessage(key, path, error));
}

// Closes a FILE* on every path out of a scope.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
};

struct RegexHolder {
    regex_t regex;
    bool compiled = false;
    ~RegexHolder() {
        if (compiled) {
            regfree(&regex);
        }
    }
};

// A relative path as the current directory makes it absolute, for messages.
std::wstring shownPath(const std::wstring& path) {
    if (path.empty() || path[0] == L'/') {
        return path;
    }
    const int saved = errno;
    char* cwd = getcwd(nullptr, 0);
    std::wstring shown = path;
    if (cwd != nullptr) {
        shown = toWide(std::string(cwd) + (std::string(cwd) == "/" ? "" : "/")) + path;
        std::free(cwd);
    }
    errno = saved;
    return shown;
}

} // namespace

std::string wildcardToRegex(const std::string& mask) {
    std::string pattern;
    for (char c : mask) {
        if (c == '*') {
            pattern += ".*";
        } else {
            pattern.push_back(c);
        }
    }
    return pattern;
}

void LinuxFileUtils::createDirectories(const std::wstring& path) {
    std::string upath = toUtf8(path);
    while (upath.size() > 1 && upath.back() == '/') {
        upath.pop_back();
    }
    if (upath.empty()) {
        return;
    }
    // Every directory on the way is entered by descriptor, and created there
    // when missing, so no link of another user leads the creation elsewhere.
    const ResolvedPath where = resolvePath(upath, MissingDirectories::Create);
    if (!where.isResolved()) {
        if (where.linkRefused) {
            // Nothing is created behind another user's link; whoever opens a
            // file there refuses the link with its own message.
            return;
        }
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", shownPath(path), where.errorText));
    }
    struct stat info {};
    if (where.name == "." || fstatat(where.directory.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // A file of that name counts as existing too.
        return;
    }
    if (errno != ENOENT) {
        throwOsError("IDS_UNABLE_TO_RESOLVE_PATH", shownPath(path));
    }
    // Made by the resolver like the directories above it, in the directory
    // found (nothing above it looked up again); it goes on only with what it
    // made, and later refuses the path where it leads to another directory
    // than the one made below another user's directory.
    std::wstring reason;
    if (openDirectoryAt(where, MissingDirectories::Create, reason).isOpen()) {
        return;
    }
    const int saved = errno;
    if (saved == ENOTDIR && fstatat(where.directory.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(info.st_mode)) {
        // A file put at the name meanwhile counts as existing too.
        return;
    }
    throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", shownPath(path), reason));
}

void LinuxFileUtils::createParentDirectories(const std::wstring& path) {
    size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) {
        return;
    }
    createDirectories(path.substr(0, slash));
}

namespace {

// The absolute path of the file open as file, for messages:
// IDS_FILE_READ_ERROR when it was deleted again meanwhile.
std::wstring shownOpenedFile(const std::wstring& path, int file) {
    const std::string opened = pathOfDescriptor(file);
    if (opened.empty()) {
        throwOsError("IDS_UNABLE_TO_CONVERT_PATH_TO_ABS", path);
    }
    struct stat info {};
    if (fstat(file, &info) != 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    if (info.st_nlink == 0) {
        // Deleted again meanwhile: its name is gone.
        errno = ENOENT;
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    return toWide(opened);
}

// Opens (creating it empty when missing) the console destination at where,
// resolved from path; a link put at the name meanwhile is examined where it
// stands.
FileDescriptor openDestinationAt(const std::wstring& path, ResolvedPath where) {
    std::wstring reason = where.errorText;
    for (int attempt = 0; where.isResolved(); ++attempt) {
        FileDescriptor file =
            openResolved(where, O_WRONLY | O_CREAT | O_APPEND, WritableKind::ConsoleDestination, reason);
        if (file.isOpen()) {
            return file;
        }
        if (errno != ELOOP || attempt == MAX_LINK_HOPS) {
            break;
        }
        where = resolveName(where);
        reason = where.errorText;
    }
    throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, reason));
}

// Checks that a regular file could be written at where, resolved from path,
// creating and changing nothing (see probeFileForWriting).
void probeAt(const std::wstring& path, ResolvedPath& where) {
    std::wstring reason = where.errorText;
    for (int attempt = 0; where.isResolved(); ++attempt) {
        FileDescriptor existing = openResolved(where, O_WRONLY | O_APPEND, WritableKind::RegularFile, reason, 0);
        if (existing.isOpen()) {
            return;
        }
        if (errno == ELOOP && attempt < MAX_LINK_HOPS) {
            // A link put at the name meanwhile: examined where it stands.
            where = resolveName(where);
            reason = where.errorText;
            continue;
        }
        if (errno != ENOENT) {
            break;
        }
        // Missing: the directory must accept a new file. An unnamed file
        // shows that without a name another process could meet (and that
        // this process would have to delete again).
        FileDescriptor unnamed(openat(where.directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!unnamed.isOpen()) {
            const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
            if (!unsupported || faccessat(where.directory.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
                throwOsError("IDS_FILE_READ_ERROR", path);
            }
        }
        return;
    }
    throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, reason));
}

// The absolute path of the file at where, read from its directory, for
// messages. A directory removed since it was found takes no new file: the
// file cannot be written (and the path read would end in " (deleted)").
std::wstring shownPlace(const std::wstring& path, const ResolvedPath& where) {
    struct stat directory {};
    if (fstat(where.directory.get(), &directory) != 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    if (directory.st_nlink == 0) {
        errno = ENOENT;
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    const std::string absolute = where.absolutePath();
    if (absolute.empty()) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    return toWide(absolute);
}

} // namespace

ResolvedPath LinuxFileUtils::resolveMakingParents(const std::wstring& path) {
    ResolvedPath where = resolvePath(toUtf8(path), MissingDirectories::Create);
    // A file where a directory is to be counts as existing, as for
    // createDirectories: what opens the file says why it cannot.
    if (where.isResolved() || where.linkRefused || errno == ESTALE || errno == ENOTDIR) {
        return where;
    }
    const size_t slash = path.rfind(L'/');
    std::wstring parent = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
    if (parent.empty()) {
        parent = L"/";
    }
    throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", shownPath(parent), where.errorText));
}

std::wstring LinuxFileUtils::ensureFileExists(const std::wstring& path) {
    if (ownStandardStream(path) >= 0) {
        // The launcher's own stream: nothing to open or create.
        return path;
    }
    const FileDescriptor file = openDestinationAt(path, resolvePath(toUtf8(path)));
    return shownOpenedFile(path, file.get());
}

std::wstring LinuxFileUtils::createDestination(const std::wstring& path, FileDescriptor& opened) {
    opened.reset();
    if (ownStandardStream(path) >= 0) {
        // The launcher's own stream: nothing to open, create or make.
        return path;
    }
    FileDescriptor file = openDestinationAt(path, resolveMakingParents(path));
    const std::wstring shown = shownOpenedFile(path, file.get());
    opened = std::move(file);
    return shown;
}

std::wstring LinuxFileUtils::probeFileForWriting(const std::wstring& path) {
    ResolvedPath where = resolvePath(toUtf8(path));
    probeAt(path, where);
    return shownPlace(path, where);
}

std::wstring LinuxFileUtils::placeFileForWriting(const std::wstring& path, ResolvedPath& place) {
    ResolvedPath where = resolveMakingParents(path);
    probeAt(path, where);
    std::wstring shown = shownPlace(path, where);
    place = std::move(where);
    return shown;
}

std::wstring LinuxFileUtils::getAbsolutePath(const std::wstring& path) {
    char buffer[REALPATH_BUFFER] = {0};
    if (realpath(toUtf8(path).c_str(), buffer) == nullptr) {
        throwOsError("IDS_UNABLE_TO_CONVERT_PATH_TO_ABS", path);
    }
    return toWide(buffer);
}

int LinuxFileUtils::getBinaryType(const std::wstring& path) {
    FILE* file = std::fopen(toUtf8(path).c_str(), "rb");
    if (file == nullptr) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    unsigned char header[ELF_HEADER_SIZE] = {0};
    size_t n = std::fread(header, 1, ELF_HEADER_SIZE, file);
    std::fclose(file);
    if (n < ELF_HEADER_SIZE) {
        throw LauncherOsException(formatMessage("IDS_DLL_NOT_ELF", path));
    }
    if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
        if (header[4] == 1) {
            return 0;
        }
        if (header[4] == 2) {
            return 1;
        }
        throw LauncherOsException(formatMessage("IDS_DLL_UNKNOWN_BINTYPE", path));
    }
    throw LauncherOsException(formatMessage("IDS_DLL_NOT_ELF", path));
}

wchar_t LinuxFileUtils::getPathListSeparator() {
    return PATH_LIST_SEPARATOR;
}

bool LinuxFileUtils::exists(const std::wstring& path) {
    struct stat info {};
    if (stat(toUtf8(path).c_str(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throwOsError("IDS_FILE_READ_ERROR", path);
}

bool LinuxFileUtils::isDirectory(const std::wstring& path) {
    struct stat info {};
    return stat(toUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool LinuxFileUtils::deleteFile(const std::wstring& path) {
    if (unlink(toUtf8(path).c_str()) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throwOsError("IDS_CANNOT_DELETE_FILE", path);
}

std::shared_ptr<FileContent> LinuxFileUtils::readFile(const std::wstring& path) {
    // Opened without waiting: a named FIFO with no writer would otherwise
    // hold the open until someone writes.
    FileDescriptor fd(open(toUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Only a regular file is read (the entries under /proc are regular files
    // too): a FIFO held open by a writer that never writes, or a device,
    // would keep the read waiting or endless. Decided on what was opened, not
    // on the path; a socket does not even open (ENXIO).
    struct stat info {};
    const bool opened = fd.isOpen() && fstat(fd.get(), &info) == 0;
    if ((opened && !S_ISREG(info.st_mode)) || (!fd.isOpen() && errno == ENXIO)) {
        throw LauncherOsException(
            formatMessage("IDS_FILE_READ_ERROR", path, LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE")));
    }
    if (!opened) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    FileCloser closer{fdopen(fd.get(), "r")};
    if (closer.file == nullptr) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    fd.release();
    if (static_cast<unsigned long long>(info.st_size) > MAX_READABLE_FILE_SIZE) {
        throw LauncherOsException(formatMessage("IDS_FILE_TOO_BIG", path));
    }
    if (info.st_size > 0) {
        unsigned int size = static_cast<unsigned int>(info.st_size);
        auto content = std::make_shared<FileContent>(size, path, true);
        if (std::fread(content->getData(), 1, size, closer.file) < size) {
            if (!std::ferror(closer.file)) {
                errno = EIO; // the file shrank while being read
            }
            throwOsError("IDS_FILE_READ_ERROR", path);
        }
        return content;
    }
    // Files that report size 0 (the entries under /proc) are read to their
    // end, but never beyond the size limit.
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof(chunk), closer.file);
        if (n > 0) {
            if (bytes.size() + n > MAX_READABLE_FILE_SIZE) {
                throw LauncherOsException(formatMessage("IDS_FILE_TOO_BIG", path));
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        if (n < sizeof(chunk)) {
            if (std::ferror(closer.file)) {
                throwOsError("IDS_FILE_READ_ERROR", path);
            }
            if (std::feof(closer.file)) {
                break;
            }
        }
    }
    auto content = std::make_shared<FileContent>(static_cast<unsigned int>(bytes.size()), path, true);
    if (!bytes.empty()) {
        std::memcpy(content->getData(), bytes.data(), bytes.size());
    }
    return content;
}

void LinuxFileUtils::writeFile(const void* data, unsigned int size, const std::wstring& path) {
    FILE* file = std::fopen(toUtf8(path).c_str(), "w");
    if (file == nullptr) {
        throwOsError("IDS_FILE_WRITE_ERROR", path);
    }
    size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, file);
    if (written < size) {
        std::wstring error = lastErrorText();
        std::fclose(file);
        throw LauncherOsException(formatMessage("IDS_FILE_WRITE_ERROR", path, error));
    }
    // Buffered data reaches the file only here: a full disk shows up on the
    // flush or the close, and then the file was not written.
    if (std::fflush(file) != 0) {
        std::wstring error = lastErrorText();
        std::fclose(file);
        throw LauncherOsException(formatMessage("IDS_FILE_WRITE_ERROR", path, error));
    }
    if (std::fclose(file) != 0) {
        throwOsError("IDS_FILE_WRITE_ERROR", path);
    }
}

std::vector<std::wstring> LinuxFileUtils::listFiles(const std::wstring& directory, const std::wstring& mask) {
    const std::wstring shownPath = directory + mask;
    std::string udir = toUtf8(replaceChar(directory, L'\\', L'/'));
    std::vector<std::wstring> result;

    // The directory is opened once and listed and examined through that
    // descriptor; the path read from it only prefixes the names handed on.
    FileDescriptor opened(open(udir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!opened.isOpen()) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return result;
        }
        throwOsError("IDS_FILE_READ_ERROR", shownPath);
    }
    std::string prefix = pathOfDescriptor(opened.get());
    if (prefix.empty()) {
        throwOsError("IDS_FILE_READ_ERROR", directory);
    }
    if (prefix.back() != '/') {
        prefix.push_back('/');
    }

    std::string pattern = mask.empty() ? std::string(".*") : wildcardToRegex(toUtf8(mask));
    RegexHolder regex;
    if (regcomp(&regex.regex, pattern.c_str(), 0) != 0) {
        errno = EINVAL;
        throwOsError("IDS_FILE_READ_ERROR", shownPath);
    }
    regex.compiled = true;

    FileDescriptor listing(fcntl(opened.get(), F_DUPFD_CLOEXEC, 0));
    DirCloser dir{listing.isOpen() ? fdopendir(listing.get()) : nullptr};
    if (dir.dir == nullptr) {
        throwOsError("IDS_FILE_READ_ERROR", shownPath);
    }
    // Closed with the listing.
    listing.release();
    while (struct dirent* entry = readdir(dir.dir)) {
        std::string entryPath = prefix + entry->d_name;
        struct stat entryInfo {};
        if (fstatat(opened.get(), entry->d_name, &entryInfo, AT_SYMLINK_NOFOLLOW) != 0) {
            throwOsError("IDS_FILE_READ_ERROR", toWide(entryPath));
        }
        if (S_ISDIR(entryInfo.st_mode)) {
            continue;
        }
        if (regexec(&regex.regex, entry->d_name, 0, nullptr, 0) != 0) {
            continue;
        }
        std::wstring widePath;
        if (!utf8ToWideStrict(entryPath.c_str(), widePath)) {
            // A cut name would name another file: leave the entry out.
            logMessage(Logger::get(), LOG_WARN, L"LinuxFileUtils", LOG_WFILE, __LINE__, L"listFiles",
                       L"Skipping a directory entry whose name is not valid UTF-8", L"directory", toWide(prefix),
                       L"pathPrefix", widePath);
            continue;
        }
        result.push_back(widePath);
    }
    return result;
}
