/*
 * Provides helpers for the JVM tests. A gtest global environment sets LC_ALL and LANG to C and
 * builds one localization catalogue before any test runs. Temporary directories made by
 * makeTempDir are recorded in a process-wide list and removed at exit, but only by the process
 * that created the list. The log helpers open the logger in such a directory, and readTestLog
 * flushes it before reading so tests see every record written so far.
 */
#include "JvmTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

class CatalogueEnvironment : public ::testing::Environment {
public:
    // The variables are set before the catalogue is constructed; the static local builds it only
    // once even if SetUp runs again on repeated test runs.
    void SetUp() override {
        setenv("LC_ALL", "C", 1);
        setenv("LANG", "C", 1);
        static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
    }
};

::testing::Environment* const catalogueEnvironment = ::testing::AddGlobalTestEnvironment(new CatalogueEnvironment());

// Directories made by this process, removed when it exits (not by a forked
// child that exits first).
struct TempDirs {
    // The owner is captured at static initialisation, so a forked child that inherits this object
    // sees a different pid and leaves the parent's directories alone.
    pid_t owner = getpid();
    std::vector<std::string> paths;
    ~TempDirs() {
        if (getpid() != owner) {
            return;
        }
        for (const std::string& path : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

TempDirs tempDirs;

} // namespace

std::string makeTempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/jvm-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer itself, hence the pointer into pattern; on failure
    // the shared temp directory is returned and is not recorded, so it is never removed.
    const char* dir = mkdtemp(&pattern[0]);
    if (dir != nullptr) {
        tempDirs.paths.push_back(dir);
    }
    return dir == nullptr ? std::filesystem::temp_directory_path().string() : std::string(dir);
}

// Magic (4 bytes), class, data encoding 1 (little-endian) and version 1, then 9 zero padding
// bytes: 4+1+1+1+9 = 16.
std::string elfHeader(int elfClass) {
    std::string header("\x7f"
                       "ELF",
                       4);
    header.push_back(static_cast<char>(elfClass));
    header.push_back('\x01');
    header.push_back('\x01');
    header.append(9, '\0');
    return header;
}

std::string startTestLog() {
    const std::string path = makeTempDir() + "/launcher.log";
    Logger::init(toWide(path));
    return path;
}

std::string readTestLog(const std::string& path) {
    Logger::get()->flush();
    return readFile(path);
}

size_t countOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    // The search resumes after the whole match, so overlaps are not counted: "aa" occurs once in
    // "aaa".
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size())) {
        ++count;
    }
    return count;
}

bool hasRecordValue(const std::string& log, const std::string& prefix, const std::string& text) {
    // Four patterns are tried: single or double quote, each with a raw or an escaped line feed.
    for (const char* quote : {"'", "\""}) {
        for (const char* lineFeed : {"\n", "\\n"}) {
            if (log.find(prefix + quote + lineFeed + text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}
