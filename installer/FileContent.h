#pragma once

#include <cstdint>
#include <string>

// A whole file read into memory. With the zero tail the buffer holds four
// zero bytes after the content, so it can be read as a C string.
class FileContent {
public:
    // Throws a code-20 LauncherException (IDS_FILE_READ_ERROR with path)
    // when the buffer cannot be allocated.
    FileContent(unsigned int size, const std::wstring& path, bool zeroTail);
    ~FileContent();
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    unsigned int getSize() const;
    uint8_t* getData() const;
    uint8_t* getEnd() const;

private:
    uint8_t* data;
    unsigned int size;
};
