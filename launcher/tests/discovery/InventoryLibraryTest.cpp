// The inventory library on its own: its entry points, the scan of the Java
// roots and the choice among the homes found there.
#include "FakeJavaHome.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using namespace discovery_test;
namespace fs = std::filesystem;

namespace {

using CreateIsolate = int (*)(void*, void**, void**);
using TearDownIsolate = int (*)(void*);
using FindJavaComponent = const char* (*)(void*, int, const char*, const char*, int);
using GetLastError = const char* (*)(void*);

// Opens the shipped library by itself, resolves its four entry points and creates one isolate for
// each test. TearDown tears that isolate down and closes the library.
class InventoryLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(INVENTORY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        createIsolate = reinterpret_cast<CreateIsolate>(dlsym(handle, "graal_create_isolate"));
        tearDownIsolate = reinterpret_cast<TearDownIsolate>(dlsym(handle, "graal_tear_down_isolate"));
        findJavaComponent = reinterpret_cast<FindJavaComponent>(dlsym(handle, "findJavaComponent"));
        getLastError = reinterpret_cast<GetLastError>(dlsym(handle, "getLastError"));
        ASSERT_TRUE(createIsolate && tearDownIsolate && findJavaComponent && getLastError);
        void* isolate = nullptr;
        // Creation parameters are null; only the thread is used after this, and the isolate
        // pointer stays local.
        ASSERT_EQ(createIsolate(nullptr, &isolate, &thread), 0);
        ASSERT_NE(thread, nullptr);
    }

    void TearDown() override {
        // The thread stays null when SetUp stopped before the isolate was created, and then there
        // is nothing to tear down.
        if (thread != nullptr) {
            EXPECT_EQ(tearDownIsolate(thread), 0);
        }
        if (handle != nullptr) {
            dlclose(handle);
        }
    }

    // The home found with the given roots, or "" when none.
    std::string find(const std::string& roots, int minimalVersion, const char* arch = "x86_64") {
        // The roots variable is set only for the duration of this call; the architecture defaults
        // to x86_64, and the launcher path and the last argument are fixed.
        ScopedEnv env("INVENTORY_JAVA_ROOTS", roots.c_str());
        const char* home = findJavaComponent(thread, minimalVersion, arch, "/opt/app/launcher", 0);
        // A null answer becomes "", so the tests compare a found home with a path and "no home"
        // with an empty string.
        return home == nullptr ? std::string() : std::string(home);
    }

    std::string lastError() {
        const char* error = getLastError(thread);
        // A null error maps to "<null>", which keeps "no error" apart from an empty error text.
        return error == nullptr ? std::string("<null>") : std::string(error);
    }

    void* handle = nullptr;
    void* thread = nullptr;
    CreateIsolate createIsolate = nullptr;
    TearDownIsolate tearDownIsolate = nullptr;
    FindJavaComponent findJavaComponent = nullptr;
    GetLastError getLastError = nullptr;
};

// Returns the raw text after "JAVA_VERSION=", quotes included: the line JAVA_VERSION="17.0.2"
// gives "\"17.0.2\"". The 13 skipped characters are the length of that prefix.
std::string releaseVersionOf(const std::string& home) {
    std::ifstream in(fs::path(home) / "release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("JAVA_VERSION=", 0) == 0) {
            return line.substr(13);
        }
    }
    return {};
}

} // namespace

TEST_F(InventoryLibrary, FindsTheBuildJdkThroughAFakeRoot) {
    TempDir root;
    // A symbolic link to the build JDK; the answer is the link's path, not its target.
    fs::create_directory_symlink(TEST_JDK_HOME, root.path() / "jdk-17");
    EXPECT_EQ(find(root.path().string(), 17), (root.path() / "jdk-17").string());
    EXPECT_EQ(lastError(), "<null>");
    EXPECT_EQ(find(root.path().string(), 8), (root.path() / "jdk-17").string());
    EXPECT_EQ(find(root.path().string(), 18), "");
    EXPECT_EQ(lastError(), "<null>");
}

// Holds on every machine with the build JDK, whatever else is installed there.
TEST_F(InventoryLibrary, DefaultRootHoldsAJdkOfAtLeast17) {
    // A null value unsets the variable, so the library scans its default root, which the assertion
    // below requires to be /usr/lib/jvm.
    ScopedEnv noRoots("INVENTORY_JAVA_ROOTS", nullptr);
    const char* home = findJavaComponent(thread, 17, "x86_64", "/opt/app/launcher", 0);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(fs::path(home).parent_path(), fs::path("/usr/lib/jvm"));
    std::string version = releaseVersionOf(home);
    // A leading quote is skipped before stoi, and stoi stops at the first dot: "\"17.0.2\"" gives
    // 17.
    EXPECT_GE(std::stoi(version.substr(version[0] == '"' ? 1 : 0)), 17) << version;
    EXPECT_TRUE(fs::exists(fs::path(home) / "lib/server/libjvm.so"));

    // An unmet minimum is "not found", not an error.
    EXPECT_EQ(findJavaComponent(thread, 999, "x86_64", "/opt/app/launcher", 0), nullptr);
    EXPECT_EQ(getLastError(thread), nullptr);
}

TEST_F(InventoryLibrary, ChoosesTheHighestVersionAtLeastTheMinimum) {
    TempDir root;
    // The homes are created out of order. The highest version that reaches the minimum wins, and
    // "1.8.0_292" counts as 8.
    makeJavaHome(root.path() / "jdk-11", releaseFor("11.0.2").c_str());
    makeJavaHome(root.path() / "jdk-21", releaseFor("21.0.1").c_str());
    makeJavaHome(root.path() / "jdk-17", releaseFor("17.0.15").c_str());
    makeJavaHome(root.path() / "jdk-8", releaseFor("1.8.0_292", "amd64").c_str());
    std::string r = root.path().string();

    EXPECT_EQ(find(r, 8), r + "/jdk-21");
    EXPECT_EQ(find(r, 21), r + "/jdk-21");
    EXPECT_EQ(find(r, 22), "");
    EXPECT_EQ(lastError(), "<null>");
}

TEST_F(InventoryLibrary, OldNumberingAndAmd64AreUnderstood) {
    TempDir root;
    // The old layout keeps libjvm.so under jre/lib/amd64/server and reports its architecture as
    // amd64; both are accepted for x86_64.
    makeJavaHome(root.path() / "jre8", releaseFor("1.8.0_292", "amd64").c_str(), LibJvmPlace::JreLibAmd64Server);
    std::string r = root.path().string();
    EXPECT_EQ(find(r, 8), r + "/jre8");
    EXPECT_EQ(find(r, 9), "");
}

TEST_F(InventoryLibrary, TiesGoToTheFirstNameInByteOrder) {
    TempDir root;
    // All three homes count as version 17, since only the first number is compared. The name
    // "B-jdk" wins because 'B' sorts before 'a' and 'b' in byte order.
    makeJavaHome(root.path() / "b-jdk", releaseFor("17.0.2").c_str());
    makeJavaHome(root.path() / "a-jdk", releaseFor("17.0.1").c_str());
    makeJavaHome(root.path() / "B-jdk", releaseFor("17").c_str());
    std::string r = root.path().string();
    EXPECT_EQ(find(r, 17), r + "/B-jdk");
}

TEST_F(InventoryLibrary, HomesThatDoNotFitAreSkipped) {
    TempDir root;
    const fs::path& p = root.path();
    // Each home but the last fails exactly one requirement, and a plain file or hidden directory
    // is skipped. z-usable wins at version 11 although the others claim 30.
    makeJavaHome(p / "a-i386", releaseFor("30", "i386").c_str());
    makeJavaHome(p / "b-aarch64", releaseFor("30", "aarch64").c_str());
    makeJavaHome(p / "c-no-libjvm", releaseFor("30").c_str(), LibJvmPlace::None);
    makeJavaHome(p / "d-no-release", nullptr);
    makeJavaHome(p / "e-no-arch", "JAVA_VERSION=\"30\"\n");
    makeJavaHome(p / "f-no-version", "OS_ARCH=\"x86_64\"\n");
    makeJavaHome(p / "g-garbage-version", releaseFor("thirty").c_str());
    makeJavaHome(p / ".hidden", releaseFor("30").c_str());
    writeText(p / "h-plain-file", releaseFor("30"));
    makeJavaHome(p / "z-usable", releaseFor("11").c_str(), LibJvmPlace::LibAmd64Server);
    std::string r = p.string();

    EXPECT_EQ(find(r, 8), r + "/z-usable");
    EXPECT_EQ(lastError(), "<null>");
    // Asked for aarch64, the home that failed only on architecture becomes the one fit.
    EXPECT_EQ(find(r, 8, "aarch64"), r + "/b-aarch64");
}

TEST_F(InventoryLibrary, ScansEveryRootOfTheList) {
    TempDir one;
    TempDir two;
    makeJavaHome(one.path() / "jdk", releaseFor("11").c_str());
    makeJavaHome(two.path() / "jdk", releaseFor("17").c_str());
    // The empty entries from the leading, doubled and trailing colons, and the missing root, are
    // all skipped.
    std::string roots = ":" + one.path().string() + "::/no/such/root:" + two.path().string() + ":";

    // Version 17 in the second root beats version 11 in the first.
    EXPECT_EQ(find(roots, 11), two.path().string() + "/jdk");
    EXPECT_EQ(lastError(), "<null>") << "a missing root is not an error";
    // On equal versions the earlier root wins.
    makeJavaHome(one.path() / "jdk2", releaseFor("17").c_str());
    // jdk2 ties with two/jdk at version 17, so its root, listed earlier, decides.
    EXPECT_EQ(find(roots, 11), one.path().string() + "/jdk2");
}

TEST_F(InventoryLibrary, AnUnreadableRootIsAnErrorOnlyWhenNoHomeIsFound) {
    TempDir root;
    makeJavaHome(root.path() / "jdk", releaseFor("17").c_str());
    writeText(root.path() / "not-a-dir", "x");
    const std::string home = root.path().string() + "/jdk";
    const std::string notADir = (root.path() / "not-a-dir").string();
    const std::string notADirError = "Cannot read Java root directory '" + notADir + "': Not a directory";
    // /etc/passwd is a regular file, so it is read as an unreadable root like not-a-dir.
    const std::string otherError = "Cannot read Java root directory '/etc/passwd': Not a directory";

    struct Case {
        std::string roots;
        int minimalVersion;
        std::string home;
        std::string error;
    };
    // A home found anywhere in the list wins over unreadable roots. When no home is found, the
    // first unreadable root is the error, even when it comes after a readable root.
    const Case cases[] = {
        // A home found anywhere in the list makes the call a success.
        {root.path().string() + ":" + notADir, 17, home, "<null>"},
        {notADir + ":" + root.path().string(), 17, home, "<null>"},
        {"/etc/passwd:" + root.path().string() + ":" + notADir, 17, home, "<null>"},
        // Nothing found: the first root that could not be read is the error.
        {notADir, 17, "", notADirError},
        {notADir + ":/etc/passwd", 17, "", notADirError},
        {root.path().string() + ":/etc/passwd", 18, "", otherError},
        // Missing roots are empty, not unreadable.
        {"/no/such/root", 17, "", "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(c.roots, c.minimalVersion), c.home) << c.roots;
        EXPECT_EQ(lastError(), c.error) << c.roots;
    }

    // Each call starts without the previous call's error.
    EXPECT_EQ(find(notADir, 17), "");
    // After a failed call that set an error, a successful call reports no error.
    EXPECT_EQ(find(root.path().string(), 17), home);
    EXPECT_EQ(lastError(), "<null>");
}

TEST_F(InventoryLibrary, MissingArchitectureIsAnError) {
    // A null architecture fails the query with its own message.
    EXPECT_EQ(findJavaComponent(thread, 8, nullptr, "/opt/app/launcher", 0), nullptr);
    EXPECT_EQ(lastError(), "No architecture given");
}

TEST_F(InventoryLibrary, NullThreadIsRefusedWithoutCrash) {
    // Every entry point refuses a null thread or null out-pointers: queries and errors answer
    // null, and teardown and creation answer non-zero.
    EXPECT_EQ(findJavaComponent(nullptr, 8, "x86_64", "/opt/app/launcher", 0), nullptr);
    EXPECT_EQ(getLastError(nullptr), nullptr);
    EXPECT_NE(tearDownIsolate(nullptr), 0);
    EXPECT_NE(createIsolate(nullptr, nullptr, nullptr), 0);
}

TEST_F(InventoryLibrary, IsolatesAreIndependent) {
    TempDir root;
    makeJavaHome(root.path() / "jdk", releaseFor("17").c_str());
    void* other = nullptr;
    // A second isolate in the same library gets a thread distinct from the fixture's.
    ASSERT_EQ(createIsolate(nullptr, nullptr, &other), 0);
    ASSERT_NE(other, thread);
    ScopedEnv env("INVENTORY_JAVA_ROOTS", root.path().string().c_str());
    const char* first = findJavaComponent(thread, 17, "x86_64", "", 0);
    // A query on the other isolate leaves the first isolate's answer readable afterwards.
    EXPECT_EQ(findJavaComponent(other, 18, "x86_64", "", 0), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), root.path().string() + "/jdk");
    // Only the second isolate is torn down here; TearDown handles the fixture's isolate.
    EXPECT_EQ(tearDownIsolate(other), 0);
}
