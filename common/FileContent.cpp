/*
 * Allocates FileContent's buffer, with 4 extra zeroed bytes for the zero tail; the content bytes
 * are left for the caller to fill.
 */
#include "FileContent.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

FileContent::FileContent(unsigned int size, const std::wstring& path, bool zeroTail) : data(nullptr), size(size) {
    size_t bytes = zeroTail ? static_cast<size_t>(size) + 4 : size;
    // A zero size still allocates one byte, so data is never null.
    data = new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes];
    if (data == nullptr) {
        errno = ENOMEM;
        std::wstring error = lastErrorText();
        throw makeOsError(formatMessage("IDS_FILE_READ_ERROR", path, error));
    }
    if (zeroTail) {
        std::memset(data + size, 0, 4);
    }
}

FileContent::~FileContent() {
    if (data != nullptr) {
        delete[] data;
    }
}
