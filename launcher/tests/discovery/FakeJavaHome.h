// Builds throw-away Java homes for the discovery tests: a directory with a
// "release" file and, where wanted, libjvm.so as a symbolic link to the real
// library of the build's JDK (the JVM refuses to run from a copied library).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/Files.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace discovery_test {

// A temporary directory (see testsupport::TempDir) whose path is a
// std::filesystem::path, as the Java home builders below take it.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("discovery") {}
    std::filesystem::path path() const { return testsupport::TempDir::path(); }
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    testsupport::writeFile(path.string(), text);
}

// Where a Java home may keep libjvm.so.
enum class LibJvmPlace { None, LibServer, LibAmd64Server, JreLibAmd64Server };

inline std::filesystem::path libJvmSubPath(LibJvmPlace place) {
    switch (place) {
    case LibJvmPlace::LibServer:
        return "lib/server/libjvm.so";
    case LibJvmPlace::LibAmd64Server:
        return "lib/amd64/server/libjvm.so";
    case LibJvmPlace::JreLibAmd64Server:
        return "jre/lib/amd64/server/libjvm.so";
    case LibJvmPlace::None:
        break;
    }
    return {};
}

inline void linkLibJvm(const std::filesystem::path& home, LibJvmPlace place) {
    if (place == LibJvmPlace::None) {
        return;
    }
    std::filesystem::path link = home / libJvmSubPath(place);
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(TEST_LIBJVM, link);
}

// A home with the given release file content (none when releaseText is null).
inline std::filesystem::path makeJavaHome(const std::filesystem::path& home, const char* releaseText,
                                          LibJvmPlace place = LibJvmPlace::LibServer) {
    std::filesystem::create_directories(home);
    if (releaseText != nullptr) {
        writeText(home / "release", releaseText);
    }
    linkLibJvm(home, place);
    return home;
}

inline std::string releaseFor(const std::string& version, const std::string& arch = "x86_64") {
    return "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + version + "\"\nOS_ARCH=\"" + arch + "\"\nOS_NAME=\"Linux\"\n";
}

using testsupport::ScopedEnv;

} // namespace discovery_test
