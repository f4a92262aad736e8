#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileContent.h"

// File-system operations. Failures are LauncherOsException (code 20) unless
// an operation says otherwise. Never deleted through this interface.
class IFileUtils {
public:
    // Creates the directory and the missing ones above it, mode
    // CREATED_DIRECTORY_MODE less the umask, found by the link rule of
    // resolvePath (SafeOpen.h): another user's link on the way is refused
    // with IDS_UNABLE_TO_RESOLVE_PATH naming the path and the reason. A
    // relative one-component path is never created; a directory directly
    // under "/" is made like any other; a file of the name counts as existing.
    virtual void createDirectories(const std::wstring& path) = 0;
    // createDirectories of the text before the last '/'; none: nothing.
    virtual void createParentDirectories(const std::wstring& path) = 0;
    virtual std::wstring ensureFileExists(const std::wstring& path) = 0;
    // realpath; a missing path, or a result that is not valid UTF-8, throws
    // IDS_UNABLE_TO_CONVERT_PATH_TO_ABS.
    virtual std::wstring getAbsolutePath(const std::wstring& path) = 0;
    // 0 for a 32-bit ELF file, 1 for a 64-bit one.
    virtual int getBinaryType(const std::wstring& path) = 0;
    virtual wchar_t getPathListSeparator() = 0;
    virtual wchar_t getPathSeparator() = 0;
    // false for a missing path; other stat failures throw IDS_FILE_READ_ERROR.
    virtual bool exists(const std::wstring& path) = 0;
    // realpath; "" on any failure (a result that is not valid UTF-8
    // included), never throws.
    virtual std::wstring getCanonicalPath(const std::wstring& path) = 0;
    // Directory part of the absolute path ("" for a top-level entry).
    virtual std::wstring getParentPath(const std::wstring& path);
    // Last component of the absolute path.
    virtual std::wstring getFileName(const std::wstring& path);
    virtual bool isDirectory(const std::wstring& path) = 0;
    // true when deleted, false when it did not exist.
    virtual bool deleteFile(const std::wstring& path) = 0;
    // Whole file (at most 10 MiB) with a zero tail.
    virtual std::unique_ptr<FileContent> readFile(const std::wstring& path) = 0;
    virtual void writeFile(const void* data, unsigned int size, const std::wstring& path) = 0;
    // Full paths of the non-directory entries whose names contain a match of
    // the mask; a missing directory gives an empty list. A matching entry
    // whose path is not valid UTF-8 is left out (a cut path would name
    // another file); leftOut, when given, receives it as toDisplayText shows it.
    virtual std::vector<std::wstring> listFiles(const std::wstring& directory, const std::wstring& mask,
                                                std::vector<std::wstring>* leftOut = nullptr) = 0;
    // true for a regular file (symbolic links followed) that may be executed;
    // any failure gives false.
    virtual bool isExecutableFile(const std::wstring& path) = 0;

protected:
    ~IFileUtils() = default;
};
