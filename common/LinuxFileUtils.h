#pragma once

#include "IFileUtils.h"

class LinuxFileUtils : public IFileUtils {
public:
    void createDirectories(const std::wstring& path) override;
    void createParentDirectories(const std::wstring& path) override;
    std::wstring ensureFileExists(const std::wstring& path) override;
    std::wstring getAbsolutePath(const std::wstring& path) override;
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
};

// Resolves path once with its missing parent directories made on the way, as
// createParentDirectories makes them. Returns the place, or an unresolved one
// with errorText set where the path leads through a link of another user
// (linkRefused), through a file that is no directory (errno ENOTDIR), or to
// a directory other than one the launcher made there (errno ESTALE): what
// opens the file names the path with its own message.
// Any other failure is createParentDirectories's: IDS_UNABLE_TO_RESOLVE_PATH
// with the parent directory (LauncherOsException).
ResolvedPath resolveMakingParents(const std::wstring& path);

// The regular expression of a wildcard mask: '*' becomes ".*", every other
// character is copied unchanged.
std::string wildcardToRegex(const std::string& mask);
