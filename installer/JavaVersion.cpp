#include "JavaVersion.h"

#include <cerrno>
#include <cwchar>
#include <vector>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "StringUtils.h"

namespace {

const std::wstring RELEASE_VERSION_KEY = L"JAVA_VERSION=\"";
const std::wstring VERSION_LINE_MARKER = L" version \"";
// How the runtime says that it took options from JAVA_TOOL_OPTIONS,
// _JAVA_OPTIONS (the JVM) or JDK_JAVA_OPTIONS (the java launcher). Such a
// line repeats the variable's value, which may hold a version text of its own.
const std::wstring PICKED_UP_PREFIXES[] = {L"Picked up ", L"NOTE: Picked up "};

bool isPickedUpBanner(const std::wstring& line) {
    for (const std::wstring& prefix : PICKED_UP_PREFIXES) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The text after the marker up to the next double quote (or the line end).
std::wstring quotedAfter(const std::wstring& line, size_t markerPosition, size_t markerLength) {
    const size_t start = markerPosition + markerLength;
    const size_t end = line.find(L'"', start);
    return line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

} // namespace

int getJavaVersion(const std::wstring& javaHome) {
    const int version = getJavaVersionFromReleaseFile(javaHome);
    if (version != 0) {
        return version;
    }
    return getJavaVersionFromJavaExecutable(javaHome);
}

int getJavaVersionFromReleaseFile(const std::wstring& javaHome) {
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    const std::wstring path = javaHome + fileUtils->getPathSeparator() + L"release";
    if (!fileUtils->exists(path)) {
        return 0;
    }
    std::unique_ptr<FileContent> content = fileUtils->readFile(path);
    return parseReleaseFileVersion(*content);
}

int parseReleaseFileVersion(FileContent& releaseFile) {
    std::wstring versionText;
    bool found = false;
    for (const std::wstring& line : splitLines(releaseFile)) {
        const size_t position = line.find(RELEASE_VERSION_KEY);
        if (position != std::wstring::npos) {
            versionText = quotedAfter(line, position, RELEASE_VERSION_KEY.size());
            found = true;
        }
    }
    return found ? parseJavaVersion(versionText) : 0;
}

int getJavaVersionFromJavaExecutable(const std::wstring& javaHome) {
    const std::wstring executable = javaHome + L"/bin/java";
    const std::wstring output =
        IOsUtilsFactory::getInstance()->getProcessUtils()->runCommand(executable, {L"-version"});
    return parseJavaVersionOutput(output);
}

int parseJavaVersionOutput(const std::wstring& output) {
    // Banners such as "Picked up JAVA_TOOL_OPTIONS: ..." come first and may
    // hold quotes, even a version text, of their own: only the runtime's own
    // version line counts.
    for (const std::wstring& line : split(output, L'\n')) {
        if (isPickedUpBanner(line)) {
            continue;
        }
        const size_t position = line.find(VERSION_LINE_MARKER);
        if (position != std::wstring::npos) {
            return parseJavaVersion(quotedAfter(line, position, VERSION_LINE_MARKER.size()));
        }
    }
    return 0;
}

int parseJavaVersion(const std::wstring& versionText) {
    const std::wstring numbers = versionText.substr(0, versionText.find_first_of(L"_-"));
    const std::vector<std::wstring> pieces = split(numbers, L'.');
    if (pieces.empty()) {
        return 0;
    }
    if (pieces[0] != L"1") {
        return toJavaMajorVersion(pieces[0]);
    }
    return pieces.size() > 1 ? toJavaMajorVersion(pieces[1]) : 0;
}

int toJavaMajorVersion(const std::wstring& numberText) {
    const wchar_t* start = numberText.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long value = std::wcstoul(start, &end, 10);
    if (end == start || errno == ERANGE) {
        return 0;
    }
    if (value <= 7) {
        return 7;
    }
    if (value >= 12) {
        return 12;
    }
    return static_cast<int>(value);
}
