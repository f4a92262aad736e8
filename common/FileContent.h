#pragma once

#include <cstdint>
#include <string>

// A byte buffer holding a file's content; with the zero tail, 4 zero bytes
// follow the content so it reads as a NUL-terminated string.
class FileContent {
public:
    // Throws makeOsError(IDS_FILE_READ_ERROR) when the buffer cannot be allocated.
    FileContent(unsigned int size, const std::wstring& path, bool zeroTail);
    virtual ~FileContent();

    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    unsigned int getSize() const { return size; }
    uint8_t* getData() const { return data; }
    uint8_t* getEnd() const { return data + size; }

private:
    uint8_t* data;
    unsigned int size;
};
