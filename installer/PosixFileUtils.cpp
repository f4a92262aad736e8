/*
 * Carries out file operations on POSIX systems, converting wide-string paths to UTF-8 and
 * reporting failures as LauncherOsException with localized text that includes the errno message.
 * Reads go through openRegularFile, which refuses anything but a regular file without blocking,
 * then readFully, which retries interrupted and short reads. Paths handed back must be strict
 * UTF-8: a realpath result that fails is refused, and listFiles sets such names aside. Small
 * holder classes release the FILE, regex and DIR resources on each way out of a scope, throws
 * included.
 */
#include "PosixFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"

namespace {

// Must be at least PATH_MAX, which getAbsolutePath checks at compile time, because realpath may
// write up to PATH_MAX bytes into its buffer.
const size_t PATH_BUFFER_SIZE = 4096;
const wchar_t PATH_SEPARATOR = L'/';
const wchar_t PATH_LIST_SEPARATOR = L':';

// Throws the message key with the path and the current errno text; callers set errno themselves
// (EILSEQ, EIO) when the failure has no errno of its own.
[[noreturn]] void throwOsError(const char* key, const std::wstring& path) {
    // The error text is taken before anything else can change errno.
    const std::wstring error = lastErrorText();
    throw LauncherOsException(formatMessage(key, path, error));
}

// Opens a regular file for reading without ever blocking: a FIFO, socket or
// device is refused at once on the opened descriptor (a FIFO without a
// writer would otherwise hold the program forever). info receives its facts.
int openRegularFile(const std::wstring& path, struct stat& info) {
    // O_CLOEXEC keeps the descriptor out of any program this process later starts with exec.
    const int fd = open(toUtf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    if (fstat(fd, &info) != 0) {
        const std::wstring error = lastErrorText();
        close(fd);
        throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, error));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        throw LauncherOsException(
            formatMessage("IDS_FILE_READ_ERROR", path, LocalizationSupport::getMessage("IDS_NOT_A_REGULAR_FILE")));
    }
    // Reads of a regular file wait for the disk as usual.
    const int flags = fcntl(fd, F_GETFL);
    // Once the file is known to be regular, O_NONBLOCK is cleared so that later reads behave
    // normally.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const std::wstring error = lastErrorText();
        close(fd);
        throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, error));
    }
    return fd;
}

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t readFully(int fd, void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t count = read(fd, static_cast<char*>(data) + done, size - done);
        // An interrupted read moved no bytes, so it is simply retried.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        // A count of 0 is end of file, so a total below size tells the caller that the file ended
        // early.
        if (count == 0) {
            break;
        }
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

// Closes the file on every path out of a scope.
class FileCloser {
public:
    explicit FileCloser(FILE* file) : file(file) {}
    ~FileCloser() { std::fclose(file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* file;
};

// Frees the pattern only when compiled is set, which listFiles does after regcomp succeeds; a
// pattern that regcomp rejected must not be passed to regfree.
class RegexHolder {
public:
    RegexHolder() = default;
    ~RegexHolder() {
        if (compiled) {
            regfree(&regex);
        }
    }
    RegexHolder(const RegexHolder&) = delete;
    RegexHolder& operator=(const RegexHolder&) = delete;

    regex_t regex{};
    bool compiled = false;
};

// Accepts a failed opendir: the null handle is kept so the caller can test dir, and then nothing
// is closed.
class DirHolder {
public:
    explicit DirHolder(DIR* dir) : dir(dir) {}
    ~DirHolder() {
        if (dir != nullptr) {
            closedir(dir);
        }
    }
    DirHolder(const DirHolder&) = delete;
    DirHolder& operator=(const DirHolder&) = delete;

    DIR* dir;
};

} // namespace

void PosixFileUtils::createDirectories(const std::wstring& path) {
    std::string copy = toUtf8(path);
    // dirname may write into its argument, hence the copy; a path without a slash, such as "logs",
    // has parent "." and nothing is created.
    const std::string parent = dirname(&copy[0]);
    if (parent == ".") {
        return;
    }
    // Every directory on the way is entered by descriptor and created there
    // when missing (never writable by others, whatever the umask): a link of
    // another user on the way is refused, never followed.
    const ResolvedPath where = resolvePath(toUtf8(path), MissingDirectories::Create);
    if (!where.isResolved()) {
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", path, where.errorText));
    }
    struct stat info {};
    // where.name is the last component still to check, and "." means the path ends at a directory
    // that exists; AT_SYMLINK_NOFOLLOW makes a link of that name count as existing without
    // following it.
    if (where.name == "." || fstatat(where.directory.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // A file of that name counts as existing too.
        return;
    }
    if (errno != ENOENT) {
        throwOsError("IDS_UNABLE_TO_RESOLVE_PATH", path);
    }
    // EEXIST is accepted because another process may create the same directory between fstatat and
    // mkdirat.
    if (mkdirat(where.directory.get(), where.name.c_str(), CREATED_DIRECTORY_MODE) != 0 && errno != EEXIST) {
        throwOsError("IDS_UNABLE_TO_RESOLVE_PATH", path);
    }
}

void PosixFileUtils::createParentDirectories(const std::wstring& path) {
    // Example: "a/b/c.txt" creates "a/b"; "/c.txt" passes "", whose dirname is ".", so nothing is
    // made; "c.txt" returns at once.
    const size_t position = path.rfind(L'/');
    if (position == std::wstring::npos) {
        return;
    }
    createDirectories(path.substr(0, position));
}

std::wstring PosixFileUtils::ensureFileExists(const std::wstring& path) {
    // Mode "a" creates a missing file and never truncates an existing one; the path returned is
    // the resolved absolute one.
    FILE* file = std::fopen(toUtf8(path).c_str(), "a");
    if (file == nullptr) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    std::fclose(file);
    return getAbsolutePath(path);
}

std::wstring PosixFileUtils::getAbsolutePath(const std::wstring& path) {
    char buffer[PATH_BUFFER_SIZE] = {0};
    static_assert(PATH_BUFFER_SIZE >= PATH_MAX, "realpath needs PATH_MAX bytes");
    // realpath requires the whole path to exist, and it resolves links, "." and "..".
    if (realpath(toUtf8(path).c_str(), buffer) == nullptr) {
        throwOsError("IDS_UNABLE_TO_CONVERT_PATH_TO_ABS", path);
    }
    // A link may lead to a name that is not UTF-8; cut, it would name another
    // directory (such as another Java home).
    std::wstring absolute;
    if (!utf8ToWideStrict(buffer, absolute)) {
        // EILSEQ is set so the message shows an encoding error rather than whatever errno held
        // before.
        errno = EILSEQ;
        throwOsError("IDS_UNABLE_TO_CONVERT_PATH_TO_ABS", path);
    }
    return absolute;
}

int PosixFileUtils::getBinaryType(const std::wstring& path) {
    struct stat info {};
    const int fd = openRegularFile(path, info);
    unsigned char header[16] = {0};
    // 16 bytes is the size of the ELF identification block, so a shorter file is reported as not
    // ELF.
    const ssize_t count = readFully(fd, header, sizeof(header));
    close(fd);
    if (count < 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    if (static_cast<size_t>(count) < sizeof(header)) {
        throw LauncherOsException(formatMessage("IDS_DLL_NOT_ELF", path));
    }
    if (header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
        // Byte 4 is the ELF class: 1 (32-bit) returns 0 and 2 (64-bit) returns 1.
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

wchar_t PosixFileUtils::getPathListSeparator() {
    return PATH_LIST_SEPARATOR;
}

wchar_t PosixFileUtils::getPathSeparator() {
    return PATH_SEPARATOR;
}

bool PosixFileUtils::exists(const std::wstring& path) {
    struct stat info;
    // stat follows links, so a dangling link counts as missing; any error other than ENOENT, such
    // as EACCES on a parent, throws instead of answering false.
    if (stat(toUtf8(path).c_str(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throwOsError("IDS_FILE_READ_ERROR", path);
}

std::wstring PosixFileUtils::getCanonicalPath(const std::wstring& path) {
    char buffer[PATH_BUFFER_SIZE] = {0};
    std::wstring canonical;
    // Unlike getAbsolutePath, any failure, including a result that is not strict UTF-8, gives ""
    // instead of throwing.
    if (realpath(toUtf8(path).c_str(), buffer) == nullptr || !utf8ToWideStrict(buffer, canonical)) {
        return std::wstring();
    }
    return canonical;
}

bool PosixFileUtils::isDirectory(const std::wstring& path) {
    struct stat info;
    return stat(toUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileUtils::deleteFile(const std::wstring& path) {
    // Returns true when the file was removed and false when nothing was there; any other failure,
    // such as a directory or a lack of permission, throws.
    if (unlink(toUtf8(path).c_str()) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throwOsError("IDS_CANNOT_DELETE_FILE", path);
}

std::unique_ptr<FileContent> PosixFileUtils::readFile(const std::wstring& path) {
    struct stat info {};
    const FileDescriptor file(openRegularFile(path, info));
    const int fd = file.get();
    // The limit is checked before reading: a file of 10485760 bytes is accepted and one of
    // 10485761 is refused.
    if (static_cast<unsigned long>(info.st_size) > MAX_READABLE_FILE_SIZE) {
        throw LauncherOsException(formatMessage("IDS_FILE_TOO_BIG", path));
    }
    if (info.st_size == 0) {
        // Entries under /proc report size 0 but have content: read to the end.
        std::string bytes;
        char chunk[4096];
        ssize_t count;
        while ((count = readFully(fd, chunk, sizeof(chunk))) > 0) {
            bytes.append(chunk, static_cast<size_t>(count));
            // The limit is checked after each chunk, so at most MAX_READABLE_FILE_SIZE plus one
            // chunk is held before the refusal.
            if (bytes.size() > MAX_READABLE_FILE_SIZE) {
                throw LauncherOsException(formatMessage("IDS_FILE_TOO_BIG", path));
            }
        }
        if (count < 0) {
            throwOsError("IDS_FILE_READ_ERROR", path);
        }
        auto content = std::make_unique<FileContent>(static_cast<unsigned int>(bytes.size()), path, true);
        std::memcpy(content->getData(), bytes.data(), bytes.size());
        return content;
    }
    const unsigned int size = static_cast<unsigned int>(info.st_size);
    auto content = std::make_unique<FileContent>(size, path, true);
    // If the file grew after fstat, only its first size bytes are read.
    const ssize_t count = readFully(fd, content->getData(), size);
    if (count < 0) {
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    if (static_cast<size_t>(count) != size) {
        // The file shrank while being read.
        errno = EIO;
        throwOsError("IDS_FILE_READ_ERROR", path);
    }
    return content;
}

void PosixFileUtils::writeFile(const void* data, unsigned int size, const std::wstring& path) {
    // Mode "w" creates or truncates the file, so a size of 0 leaves an empty file.
    FILE* file = std::fopen(toUtf8(path).c_str(), "w");
    if (file == nullptr) {
        throwOsError("IDS_FILE_WRITE_ERROR", path);
    }
    FileCloser closer(file);
    if (std::fwrite(data, 1, size, file) != size) {
        throwOsError("IDS_FILE_WRITE_ERROR", path);
    }
}

std::vector<std::wstring> PosixFileUtils::listFiles(const std::wstring& directory, const std::wstring& mask,
                                                    std::vector<std::wstring>* leftOut) {
    std::vector<std::wstring> result;
    // Used only in error messages.
    const std::wstring messagePath = directory + mask;
    // Backslashes become slashes, so a directory written with them still resolves.
    const std::string narrowDirectory = toUtf8(replaceChar(directory, L'\\', L'/'));

    struct stat info;
    // A missing path or a path that is not a directory gives an empty list, not an error.
    if (stat(narrowDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return result;
    }
    char resolved[PATH_BUFFER_SIZE] = {0};
    if (realpath(narrowDirectory.c_str(), resolved) == nullptr) {
        throwOsError("IDS_FILE_READ_ERROR", directory);
    }
    std::string prefix = resolved;
    // The resolved path gets exactly one trailing slash so that entry names can be appended; "/"
    // stays as it is.
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }

    // An empty mask matches every name; any other mask goes through wildcardToRegex and is
    // compiled as a POSIX basic regular expression (flags 0).
    const std::string pattern = mask.empty() ? std::string(".*") : toUtf8(wildcardToRegex(mask));
    RegexHolder regex;
    if (regcomp(&regex.regex, pattern.c_str(), 0) != 0) {
        throwOsError("IDS_FILE_READ_ERROR", messagePath);
    }
    regex.compiled = true;

    DirHolder dir(opendir(prefix.c_str()));
    if (dir.dir == nullptr) {
        // The directory may disappear between realpath and opendir; that case also gives an empty
        // list.
        if (errno == ENOENT) {
            return result;
        }
        throwOsError("IDS_FILE_READ_ERROR", messagePath);
    }
    while (struct dirent* entry = readdir(dir.dir)) {
        const std::string entryPath = prefix + entry->d_name;
        struct stat entryInfo;
        // lstat does not follow links: directories, "." and ".." among them, are skipped, but a
        // link to a directory is listed when its name matches.
        if (lstat(entryPath.c_str(), &entryInfo) != 0) {
            throwOsError("IDS_FILE_READ_ERROR", toWide(entryPath));
        }
        if (S_ISDIR(entryInfo.st_mode)) {
            continue;
        }
        // The pattern is matched against the bare entry name, not the full path.
        if (regexec(&regex.regex, entry->d_name, 0, nullptr, 0) != 0) {
            continue;
        }
        std::wstring widePath;
        // A name that is not strict UTF-8 is left out of the result and, when leftOut is given,
        // reported there in display form.
        if (!utf8ToWideStrict(entryPath.c_str(), widePath)) {
            if (leftOut != nullptr) {
                leftOut->push_back(toDisplayText(entryPath.c_str()));
            }
            continue;
        }
        result.push_back(widePath);
    }
    return result;
}

bool PosixFileUtils::isExecutableFile(const std::wstring& path) {
    const std::string narrowPath = toUtf8(path);
    struct stat info;
    // access tests X_OK with the real user and group IDs, and stat follows links to the final
    // file.
    return stat(narrowPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(narrowPath.c_str(), X_OK) == 0;
}
