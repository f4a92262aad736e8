/*
 * getParentPath and getFileName split the absolute form of the path at its last separator, so both
 * throw whatever getAbsolutePath throws for a missing path.
 */
#include "IFileUtils.h"

std::wstring IFileUtils::getParentPath(const std::wstring& path) {
    const std::wstring absolute = getAbsolutePath(path);
    const size_t position = absolute.rfind(getPathSeparator());
    if (position == std::wstring::npos) {
        return std::wstring();
    }
    return absolute.substr(0, position);
}

std::wstring IFileUtils::getFileName(const std::wstring& path) {
    const std::wstring absolute = getAbsolutePath(path);
    const size_t position = absolute.rfind(getPathSeparator());
    if (position == std::wstring::npos) {
        return std::wstring();
    }
    return absolute.substr(position + 1);
}
