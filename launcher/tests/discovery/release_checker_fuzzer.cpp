// Feeds arbitrary bytes as a Java home's release file to the launcher's
// release-file checker.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FileContent.h"
#include "IFileUtils.h"
#include "ReleaseFileJavaChecker.h"

namespace {

// File utilities whose only file is the release file under test.
class OneFileUtils : public IFileUtils {
public:
    // Keeps only the pointer and length of the fuzzer's input, with no copy, so the object must
    // not outlive the call that owns those bytes.
    OneFileUtils(const uint8_t* data, size_t size) : data(data), size(size) {}

    void createDirectories(const std::wstring&) override {}
    void createParentDirectories(const std::wstring&) override {}
    std::wstring ensureFileExists(const std::wstring& path) override { return path; }
    std::wstring getAbsolutePath(const std::wstring& path) override { return path; }
    int getBinaryType(const std::wstring&) override { return 1; }
    wchar_t getPathListSeparator() override { return L':'; }
    // Every path exists and none is a directory, so the checker reaches the read of the release
    // file whatever Java home it is given.
    bool exists(const std::wstring&) override { return true; }
    bool isDirectory(const std::wstring&) override { return false; }
    bool deleteFile(const std::wstring&) override { return false; }
    // Whatever path is asked for, the content is the fuzz input, so it is read as the release file
    // of the Java home being checked.
    std::shared_ptr<FileContent> readFile(const std::wstring& path) override {
        auto content = std::make_shared<FileContent>(static_cast<unsigned int>(size), path, true);
        // An empty input gives an empty content and skips the copy.
        if (size > 0) {
            std::memcpy(content->getData(), data, size);
        }
        return content;
    }
    void writeFile(const void*, unsigned int, const std::wstring&) override {}
    std::vector<std::wstring> listFiles(const std::wstring&, const std::wstring&) override { return {}; }
    std::wstring probeFileForWriting(const std::wstring& path) override { return path; }
    std::wstring createDestination(const std::wstring& path, FileDescriptor&) override { return path; }
    std::wstring placeFileForWriting(const std::wstring& path, ResolvedPath&) override { return path; }
    ResolvedPath resolveMakingParents(const std::wstring&) override { return ResolvedPath(); }

private:
    const uint8_t* data;
    size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above MAX_READABLE_FILE_SIZE are dropped, so the checker only sees sizes within the
    // launcher's own read limit.
    if (size > MAX_READABLE_FILE_SIZE) {
        return 0;
    }
    OneFileUtils files(data, size);
    ReleaseFileJavaChecker checker(&files);
    // The same bytes are checked twice, with two different second arguments, so both values of
    // that parameter run on each input.
    checker.check(L"/opt/jdk", 8);
    checker.check(L"/opt/jdk", -1);
    return 0;
}
