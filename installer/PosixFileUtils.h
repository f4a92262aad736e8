/*
 * Declares the POSIX implementation of IFileUtils, defined in PosixFileUtils.cpp, and the size
 * limit that readFile enforces. The class holds no state, so every call acts directly on the file
 * system.
 */
#pragma once

#include "IFileUtils.h"

// The constexpr default constructor lets PosixUtilsFactory hold one as a member of its
// constant-initialised static factory.
class PosixFileUtils : public IFileUtils {
public:
    constexpr PosixFileUtils() = default;
    void createDirectories(const std::wstring& path) override;
    void createParentDirectories(const std::wstring& path) override;
    std::wstring ensureFileExists(const std::wstring& path) override;
    std::wstring getAbsolutePath(const std::wstring& path) override;
    int getBinaryType(const std::wstring& path) override;
    wchar_t getPathListSeparator() override;
    wchar_t getPathSeparator() override;
    bool exists(const std::wstring& path) override;
    std::wstring getCanonicalPath(const std::wstring& path) override;
    bool isDirectory(const std::wstring& path) override;
    bool deleteFile(const std::wstring& path) override;
    std::unique_ptr<FileContent> readFile(const std::wstring& path) override;
    void writeFile(const void* data, unsigned int size, const std::wstring& path) override;
    std::vector<std::wstring> listFiles(const std::wstring& directory, const std::wstring& mask,
                                        std::vector<std::wstring>* leftOut = nullptr) override;
    bool isExecutableFile(const std::wstring& path) override;
};

// Largest file readFile accepts: 10 MiB.
constexpr unsigned long MAX_READABLE_FILE_SIZE = 10485760UL;
