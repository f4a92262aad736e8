/*
 * Decides whether a Java home is usable by reading its release file line by line. An OS_ARCH line
 * must contain "64", and a JAVA_VERSION line must parse, through the inventory library's version
 * parser, to at least the requested version. Both kinds of line must be present for the home to
 * pass.
 */
#include "ReleaseFileJavaChecker.h"

#include <memory>
#include <string>
#include <vector>

#include "FileContent.h"
#include "IFileUtils.h"
#include "StringUtils.h"
#include "release_info.h"

namespace {
const std::wstring OS_ARCH_PREFIX = L"OS_ARCH=";
const std::wstring JAVA_VERSION_PREFIX = L"JAVA_VERSION=";

bool startsWith(const std::wstring& text, const std::wstring& prefix) {
    // A prefix longer than the text compares unequal, so short lines simply do not match.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The version of a JAVA_VERSION line, or -1 when it is not usable. The
// inventory library reads the same lines with the same code.
int versionOfLine(const std::wstring& line) {
    const std::string value = toUtf8(line.substr(JAVA_VERSION_PREFIX.size()));
    return inventory_parse_version(value.data(), value.size());
}
} // namespace

ReleaseFileJavaChecker::ReleaseFileJavaChecker(IFileUtils* fileUtils) : fileUtils(fileUtils) {}

bool ReleaseFileJavaChecker::check(const std::wstring& javaHome, int minimalVersion) {
    const std::wstring path = javaHome + L"/release";
    if (!fileUtils->exists(path)) {
        return false;
    }
    std::shared_ptr<FileContent> content = fileUtils->readFile(path);
    bool archSeen = false;
    bool versionSeen = false;
    for (const std::wstring& line : splitLines(*content)) {
        if (startsWith(line, OS_ARCH_PREFIX)) {
            // A line with one of the two prefixes ends the check at its first failure. Other lines
            // are ignored, and a later duplicate line is checked again.
            if (line.find(L"64") == std::wstring::npos) {
                return false;
            }
            archSeen = true;
        } else if (startsWith(line, JAVA_VERSION_PREFIX)) {
            int version = versionOfLine(line);
            // The parser's -1 is rejected even when minimalVersion is negative.
            if (version < 0 || version < minimalVersion) {
                return false;
            }
            versionSeen = true;
        }
    }
    return archSeen && versionSeen;
}

int ReleaseFileJavaChecker::parseVersionNumber(const std::wstring& text, size_t start) {
    // A start past the end returns -1 before substr could throw std::out_of_range; a start equal
    // to the size passes an empty piece to the parser.
    if (start > text.size()) {
        return -1;
    }
    const std::string piece = toUtf8(text.substr(start));
    return inventory_parse_version_number(piece.data(), piece.size(), 0);
}
