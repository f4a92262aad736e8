/*
 * Owns a heap buffer for a file's bytes. With zeroTail it adds four zero bytes after the content;
 * for example, size 5 allocates 9 bytes and zeroes bytes 5 to 8.
 */
#include "FileContent.h"

#include <cstring>
#include <new>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

FileContent::FileContent(unsigned int size, const std::wstring& path, bool zeroTail) : data(nullptr), size(size) {
    // size is widened before adding 4, so the largest unsigned size cannot wrap to a tiny length
    // where size_t is 64-bit.
    const size_t length = zeroTail ? static_cast<size_t>(size) + 4 : size;
    data = new (std::nothrow) uint8_t[length == 0 ? 1 : length];
    if (data == nullptr) {
        throw makeOsError(formatMessage("IDS_FILE_READ_ERROR", path, lastErrorText()));
    }
    if (zeroTail) {
        std::memset(data + size, 0, 4);
    }
}

FileContent::~FileContent() {
    delete[] data;
}

unsigned int FileContent::getSize() const {
    return size;
}

uint8_t* FileContent::getData() const {
    return data;
}

uint8_t* FileContent::getEnd() const {
    return data + size;
}
