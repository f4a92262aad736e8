// Outside input of the installer core: a Java home's release file, the output
// of its java -version, the modified UTF-8 texts the JVM hands back, and the
// strict UTF-8 check of locations, variables and file names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileContent.h"
#include "JavaVersion.h"
#include "StringUtils.h"

namespace {

void checkBucket(int version) {
    if (version != 0 && (version < 7 || version > 12)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    FileContent release(static_cast<unsigned int>(size), L"release", true);
    std::memcpy(release.getData(), data, size);
    checkBucket(parseReleaseFileVersion(release));

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = toWide(bytes);
    checkBucket(parseJavaVersionOutput(text));
    checkBucket(parseJavaVersion(text));

    // Every Unicode character survives the trip through JNI's form; the
    // decoder also yields values above U+10FFFF, which become U+FFFD.
    std::wstring expected = text;
    for (wchar_t& c : expected) {
        if (static_cast<uint32_t>(c) > 0x10FFFF) {
            c = L'\uFFFD';
        }
    }
    if (modifiedUtf8ToWide(toModifiedUtf8(text).c_str()) != expected) {
        std::abort();
    }
    modifiedUtf8ToWide(bytes.c_str());

    // Outside text checked before use (locations, variables, lib entries):
    // valid text converts whole and round-trips; any other shows an escape.
    std::wstring converted;
    const bool valid = utf8ToWideStrict(bytes.c_str(), converted);
    if (valid != isValidUtf8(bytes.c_str())) {
        std::abort();
    }
    const std::wstring shown = toDisplayText(bytes.c_str());
    if (valid ? (shown != converted || toUtf8(converted) != std::string(bytes.c_str()))
              : shown.find(L"\\x") == std::wstring::npos) {
        std::abort();
    }
    return 0;
}
