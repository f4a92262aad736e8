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

void removeTree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        // Fixture trees are small and hold no unusual names.
        const std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << path;
        }
    } else {
        unlink(path.c_str());
    }
}

// One English catalogue for the whole test process, made before any test.
class EnglishCatalogue : public ::testing::Environment {
public:
    void SetUp() override
    {
        static LocalizationSupport catalogue(L"en");
    }
};

[[maybe_unused]] const ::testing::Environment* const englishCatalogue =
    ::testing::AddGlobalTestEnvironment(new EnglishCatalogue());

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/installer-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = pattern;
}

TempDir::~TempDir()
{
    removeTree(dir);
}

std::wstring TempDir::wpath() const
{
    return std::wstring(dir.begin(), dir.end());
}

std::string TempDir::file(const std::string& relative) const
{
    return dir + "/" + relative;
}

EnvGuard::EnvGuard(const char* name, const char* value) : name(name)
{
    const char* old = std::getenv(name);
    wasSet = old != nullptr;
    if (wasSet) {
        saved = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

EnvGuard::~EnvGuard()
{
    if (wasSet) {
        setenv(name.c_str(), saved.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

CwdGuard::CwdGuard(const std::string& directory)
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr || chdir(directory.c_str()) != 0) {
        throw std::runtime_error("cannot change directory to " + directory);
    }
    saved = buffer;
}

CwdGuard::~CwdGuard()
{
    if (chdir(saved.c_str()) != 0) {
        ADD_FAILURE() << "cannot return to " << saved;
    }
}

void makeDirectories(const std::string& path)
{
    for (size_t position = 1; position != std::string::npos;) {
        position = path.find('/', position + 1);
        mkdir(path.substr(0, position).c_str(), 0755);
    }
}

void writeTextFile(const std::string& path, const std::string& content, unsigned mode)
{
    makeDirectories(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    chmod(path.c_str(), mode);
}

void makeSymlink(const std::string& target, const std::string& linkPath)
{
    makeDirectories(linkPath.substr(0, linkPath.rfind('/')));
    if (symlink(target.c_str(), linkPath.c_str()) != 0) {
        throw std::runtime_error("cannot link " + linkPath);
    }
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string realJdkHome()
{
    return INSTALLER_TEST_JDK_HOME;
}

std::string realLibJvm()
{
    return realJdkHome() + "/lib/server/libjvm.so";
}

void addRealLibJvm(const std::string& home, const std::string& subPath)
{
    // HotSpot refuses a copied libjvm.so: link to the real one.
    makeSymlink(realLibJvm(), home + "/" + subPath + "/libjvm.so");
}

void add32BitLibJvm(const std::string& home, const std::string& subPath)
{
    // The 16 bytes of a 32-bit ELF identification.
    const std::string header("\x7F" "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0", 16);
    writeTextFile(home + "/" + subPath + "/libjvm.so", header);
}

void addReleaseFile(const std::string& home, const std::string& content)
{
    writeTextFile(home + "/release", content);
}

void addJavaScript(const std::string& home, const std::string& output)
{
    std::string quoted;
    for (char c : output) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    writeTextFile(home + "/bin/java", "#!/bin/sh\nprintf '%s' '" + quoted + "' >&2\n", 0755);
}
