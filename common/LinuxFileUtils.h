/*
 * Declares the Linux file operations behind IFileUtils. Directories and destinations are reached
 * through resolvePath and opened by descriptor, so a link of another user cannot lead them
 * elsewhere. Files can be probed for writing without being created, only regular files up to
 * MAX_READABLE_FILE_SIZE are read, and listings are filtered by a wildcard mask.
 */
#pragma once

#include "IFileUtils.h"

class LinuxFileUtils : public IFileUtils {
public:
    void createDirectories(const std::wstring& path) override;
    void createParentDirectories(const std::wstring& path) override;
    std::wstring ensureFileExists(const std::wstring& path) override;
    std::wstring getAbsolutePath(const std::wstring& path) override;
    // Reads the 16-byte ELF identification: returns 0 when the class byte is 1 (32-bit) and 1 when
    // it is 2 (64-bit); any other file or class throws.
    int getBinaryType(const std::wstring& path) override;
    wchar_t getPathListSeparator() override;
    bool exists(const std::wstring& path) override;
    bool isDirectory(const std::wstring& path) override;
    bool deleteFile(const std::wstring& path) override;
    std::shared_ptr<FileContent> readFile(const std::wstring& path) override;
    void writeFile(const void* data, unsigned int size, const std::wstring& path) override;
    std::vector<std::wstring> listFiles(const std::wstring& directory, const std::wstring& mask) override;
    std::wstring probeFileForWriting(const std::wstring& path) override;
    std::wstring createDestination(const std::wstring& path, FileDescriptor& opened) override;
    std::wstring placeFileForWriting(const std::wstring& path, ResolvedPath& place) override;
    ResolvedPath resolveMakingParents(const std::wstring& path) override;
};

// The regular expression of a wildcard mask: '*' becomes ".*", every other
// character is copied unchanged.
std::string wildcardToRegex(const std::string& mask);
