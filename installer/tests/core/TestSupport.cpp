/*
 * Builds the files and fake Java homes that the installer tests need, and registers one English
 * localization catalogue for the whole test process. writeTextFile and makeSymlink first create
 * any missing parent directories through makeDirectories. The add helpers use them to put a
 * libjvm.so (a link to the build JDK's, or a bare 32-bit ELF header), a release file or a bin/java
 * script under a given home.
 */
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "LocalizationSupport.h"

namespace {

// One English catalogue for the whole test process, made before any test.
class EnglishCatalogue : public ::testing::Environment {
public:
    // The function-local static is built on the first SetUp and lives until the process exits.
    void SetUp() override { static LocalizationSupport catalogue(L"en"); }
};

[[maybe_unused]] const ::testing::Environment* const englishCatalogue =
    ::testing::AddGlobalTestEnvironment(new EnglishCatalogue());

} // namespace

void makeDirectories(const std::string& path) {
    // Starting the search past index 1 skips a leading '/'. For "/a/b" it makes "/a", then the
    // whole path at npos, and then stops. mkdir failures, such as an existing directory, are
    // ignored.
    for (size_t position = 1; position != std::string::npos;) {
        position = path.find('/', position + 1);
        mkdir(path.substr(0, position).c_str(), 0755);
    }
}

void writeTextFile(const std::string& path, const std::string& content, unsigned mode) {
    makeDirectories(path.substr(0, path.rfind('/')));
    testsupport::writeFile(path, content, mode);
}

void makeSymlink(const std::string& target, const std::string& linkPath) {
    makeDirectories(linkPath.substr(0, linkPath.rfind('/')));
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        throw std::runtime_error("cannot link " + linkPath);
    }
}

std::string realJdkHome() {
    return INSTALLER_TEST_JDK_HOME;
}

std::string realLibJvm() {
    return realJdkHome() + "/lib/server/libjvm.so";
}

void addRealLibJvm(const std::string& home, const std::string& subPath) {
    // HotSpot refuses a copied libjvm.so: link to the real one.
    makeSymlink(realLibJvm(), home + "/" + subPath + "/libjvm.so");
}

void add32BitLibJvm(const std::string& home, const std::string& subPath) {
    // The 16 bytes of a 32-bit ELF identification.
    const std::string header("\x7F"
                             "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0",
                             16);
    writeTextFile(home + "/" + subPath + "/libjvm.so", header);
}

void addReleaseFile(const std::string& home, const std::string& content) {
    writeTextFile(home + "/release", content);
}

void addJavaScript(const std::string& home, const std::string& output) {
    std::string quoted;
    // Each quote becomes '\'' so that, for example, it's turns into it'\''s inside the single
    // quotes. printf '%s' then prints the text without expanding it.
    for (char c : output) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    writeTextFile(home + "/bin/java", "#!/bin/sh\nprintf '%s' '" + quoted + "' >&2\n", 0755);
}
