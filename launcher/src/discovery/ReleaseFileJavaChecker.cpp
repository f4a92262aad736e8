#include "ReleaseFileJavaChecker.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <memory>
#include <vector>

#include "FileContent.h"
#include "IFileUtils.h"
#include "StringUtils.h"

namespace {
const std::wstring OS_ARCH_PREFIX = L"OS_ARCH=";
const std::wstring JAVA_VERSION_PREFIX = L"JAVA_VERSION=";

bool startsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The version of a JAVA_VERSION line, or -1 when it is not usable.
int versionOfLine(const std::wstring& line)
{
    std::wstring version = line.substr(JAVA_VERSION_PREFIX.size());
    if (version.size() < 2) {
        return -1;
    }
    if (version.front() == L'"' && version.back() == L'"') {
        version = version.substr(1, version.size() - 2);
        if (version.size() < 2) {
            return -1;
        }
    }
    // Up to Java 8 the feature number followed "1.": 1.8.0_292 is Java 8.
    size_t start = 0;
    if (version[0] == L'1' && (version[1] == L'.' || version[1] == L'-')) {
        if (version.size() < 3) {
            return -1;
        }
        start = 2;
    }
    return ReleaseFileJavaChecker::parseVersionNumber(version, start);
}
} // namespace

ReleaseFileJavaChecker::ReleaseFileJavaChecker(IFileUtils* fileUtils) : fileUtils(fileUtils) {}

bool ReleaseFileJavaChecker::check(const std::wstring& javaHome, int minimalVersion)
{
    const std::wstring path = javaHome + L"/release";
    if (!fileUtils->exists(path)) {
        return false;
    }
    std::shared_ptr<FileContent> content = fileUtils->readFile(path);
    bool archSeen = false;
    bool versionSeen = false;
    for (const std::wstring& line : splitLines(*content)) {
        if (startsWith(line, OS_ARCH_PREFIX)) {
            if (line.find(L"64") == std::wstring::npos) {
                return false;
            }
            archSeen = true;
        } else if (startsWith(line, JAVA_VERSION_PREFIX)) {
            int version = versionOfLine(line);
            if (version < 0 || version < minimalVersion) {
                return false;
            }
            versionSeen = true;
        }
    }
    return archSeen && versionSeen;
}

int ReleaseFileJavaChecker::parseVersionNumber(const std::wstring& text, size_t start)
{
    if (start > text.size()) {
        return -1;
    }
    size_t end = text.find_first_of(L".-", start);
    std::wstring piece = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (piece.empty()) {
        return -1;
    }
    wchar_t* rest = nullptr;
    errno = 0;
    long value = std::wcstol(piece.c_str(), &rest, 10);
    if (rest == piece.c_str() || *rest != L'\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return -1;
    }
    return static_cast<int>(value);
}
