#pragma once

#include <string>

#include "IJavaChecker.h"

class IFileUtils;

// Judges a Java home by the "JAVA_VERSION=" and "OS_ARCH=" lines of its
// release file.
class ReleaseFileJavaChecker : public IJavaChecker {
public:
    // The file utilities are not owned.
    explicit ReleaseFileJavaChecker(IFileUtils* fileUtils);

    // False for a missing release file, a 32-bit or too old runtime, or a file
    // without both lines; a release file that cannot be read throws.
    bool check(const std::wstring& javaHome, int minimalVersion) override;

    // The decimal number from start up to the first '.' or '-' (or the end);
    // -1 when that piece is not a whole int.
    static int parseVersionNumber(const std::wstring& text, size_t start);

private:
    IFileUtils* fileUtils;
};
