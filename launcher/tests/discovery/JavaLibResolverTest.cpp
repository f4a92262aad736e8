// Finding libjvm.so under a Java home.
#include "DiscoveryTestSupport.h"
#include "FakeJavaHome.h"

#include <gtest/gtest.h>

#include "JavaLibResolver.h"
#include "LauncherException.h"

using namespace discovery_test;

namespace {

// Each test gets a fresh temporary directory as the Java home and its own resolver, and SetUp
// calls ensureCatalogue before every test.
class LibResolver : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalogue(); }

    // The home path is given without a trailing slash, because the resolver appends sub-paths that
    // begin with '/'.
    std::wstring home() const { return toWide(dir.path().string()); }

    TempDir dir;
    JavaLibResolver resolver;
};

} // namespace

// Each link adds a library at a sub-path earlier in the search order while the earlier links stay
// in place, so each resolve must switch to the newest one; this shows that the first match in list
// order wins.
TEST_F(LibResolver, TriesTheSubPathsInOrder) {
    linkLibJvm(dir.path(), LibJvmPlace::LibServer);
    EXPECT_EQ(resolver.resolve(home()), home() + L"/lib/server/libjvm.so");
    linkLibJvm(dir.path(), LibJvmPlace::LibAmd64Server);
    EXPECT_EQ(resolver.resolve(home()), home() + L"/lib/amd64/server/libjvm.so");
    linkLibJvm(dir.path(), LibJvmPlace::JreLibAmd64Server);
    EXPECT_EQ(resolver.resolve(home()), home() + L"/jre/lib/amd64/server/libjvm.so");
}

TEST_F(LibResolver, JoinsTheHomeAsText) {
    linkLibJvm(dir.path(), LibJvmPlace::LibServer);
    // The home is not normalised: "/lib/server/libjvm.so" is appended to the text as given, so a
    // trailing slash produces a double slash.
    EXPECT_EQ(resolver.resolve(home() + L"/"), home() + L"//lib/server/libjvm.so");
}

TEST_F(LibResolver, NoLibraryInAKnownPlaceIsCode4) {
    // These are near misses: a wrong architecture directory, a missing server directory and a
    // wrong file name, and none of them counts as a match.
    for (const char* elsewhere : {"lib/i386/server/libjvm.so", "lib/libjvm.so", "lib/server/libjvm.so.bak"}) {
        writeText(dir.path() / elsewhere, "");
    }
    try {
        resolver.resolve(home());
        FAIL() << "no exception";
    } catch (const LauncherOsException&) {
        FAIL() << "not an operating-system error";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage(), L"Cannot find JVM library");
    }
}

// When the home is a regular file, checking the first candidate fails with an OS error of code 20
// instead of a "not found" answer, and the message names that first sub-path, so the search stops
// there.
TEST_F(LibResolver, AFailingTestStopsTheSearch) {
    // A home that is a plain file: the first candidate cannot even be tested.
    writeText(dir.path() / "file", "");
    try {
        resolver.resolve(toWide((dir.path() / "file").string()));
        FAIL() << "no exception";
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(e.getCode(), 20);
        EXPECT_NE(e.getMessage().find(L"/jre/lib/amd64/server/libjvm.so"), std::wstring::npos);
    }
}

TEST_F(LibResolver, NoDependenciesAndNoError) {
    // resolveDependencies returns an empty list even for an empty path, and it sets no error.
    EXPECT_TRUE(resolver.resolveDependencies(home() + L"/lib/server/libjvm.so").empty());
    EXPECT_TRUE(resolver.resolveDependencies(L"").empty());
    EXPECT_FALSE(resolver.hasError());
    EXPECT_EQ(resolver.getLastError(), L"");
    // This pins the search order that TriesTheSubPathsInOrder depends on.
    EXPECT_EQ(JavaLibResolver::getLibJvmSubPaths(),
              (std::vector<std::wstring>{L"/jre/lib/amd64/server/", L"/lib/amd64/server/", L"/lib/server/"}));
}
