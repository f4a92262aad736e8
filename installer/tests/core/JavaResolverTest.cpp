/*
 * Drives the Linux Java lookup through its public entry points. Each case builds fake Java homes
 * in temporary directories and sets JAVA_HOME and PATH through scoped overrides that are restored
 * at scope end. It then checks either the JavaInfo that resolveJava returns or the code and text
 * of the LauncherException it throws. JAVA_HOME is searched first, then the java found on PATH. A
 * JAVA_HOME whose only library is 32-bit lets the search go on, while a missing or library-less
 * JAVA_HOME ends it. The lower-level helpers findLibJvm, getLibJvmSubPaths, the candidate list and
 * joinWithSeparator are checked directly at the end.
 */
#include <gtest/gtest.h>

#include "IOsUtilsFactory.h"
#include "JvmRunner.h"
#include "LauncherException.h"
#include "LinuxJavaResolver.h"
#include "StringUtils.h"
#include "TestSupport.h"

namespace {

// Builds expected paths with the same file utilities singleton, so comparisons use the absolute
// wide form rather than the raw temporary path string.
std::wstring absolute(const std::string& path) {
    return IOsUtilsFactory::getInstance()->getFileUtils()->getAbsolutePath(toWide(path));
}

// Runs resolveJava and returns the LauncherException it must throw.
LauncherException expectResolveError() {
    try {
        resolveJava();
    } catch (const LauncherException& e) {
        return e;
    }
    // The test is marked failed but keeps running; the placeholder with code 0 and empty text then
    // also fails every code and message check the caller makes, so none of them passes by
    // accident.
    ADD_FAILURE() << "resolveJava did not fail";
    return LauncherException(0, L"");
}

} // namespace

TEST(InstallerJavaResolverTest, NoJavaHomeAndNoJavaOnPath) {
    TempDir dir;
    makeDirectories(dir.file("bin"));
    // nullptr removes the variable, which differs from the empty value used in
    // EmptyJavaHomeCountsAsUnset; PATH holds only an empty bin directory, so no java can be found
    // there either.
    ScopedEnv home("JAVA_HOME", nullptr);
    ScopedEnv path("PATH", dir.file("bin").c_str());
    const LauncherException error = expectResolveError();
    EXPECT_EQ(error.getCode(), 4);
    EXPECT_EQ(error.getMessage(), L"JAVA_HOME environment variable is not set and Java is not found in PATH.\n"
                                  L"Please set the JAVA_HOME environment variable to the location of your Java "
                                  L"installation.");
}

TEST(InstallerJavaResolverTest, JavaHomeWithRealLibraryIsChosen) {
    TempDir home;
    addRealLibJvm(home.path());
    ScopedEnv javaHome("JAVA_HOME", home.path().c_str());
    // An empty PATH means the result can only come from JAVA_HOME.
    ScopedEnv path("PATH", "");
    const JavaInfo info = resolveJava();
    EXPECT_EQ(info.javaHome, absolute(home.path()));
    EXPECT_EQ(info.libJvmPath, absolute(home.path()) + L"/lib/server/libjvm.so");
    EXPECT_TRUE(info.dependencies.empty());
}

TEST(InstallerJavaResolverTest, MissingJavaHomeDirectoryIsAnErrorEvenWithJavaOnPath) {
    TempDir good;
    addRealLibJvm(good.path());
    addJavaScript(good.path(), "");
    // The good Java on PATH is never consulted: a JAVA_HOME naming no directory fails with code 4
    // at once, and the message quotes the path as given, blank included, not an absolute form.
    ScopedEnv javaHome("JAVA_HOME", "/nonexistent/java home");
    ScopedEnv path("PATH", good.file("bin").c_str());
    const LauncherException error = expectResolveError();
    EXPECT_EQ(error.getCode(), 4);
    EXPECT_EQ(error.getMessage().rfind(L"Directory '/nonexistent/java home' does not exist.\n", 0), 0u);
}

TEST(InstallerJavaResolverTest, EmptyJavaHomeCountsAsUnset) {
    TempDir good;
    addRealLibJvm(good.path());
    addJavaScript(good.path(), "");
    // An empty JAVA_HOME behaves like an unset one, so the search goes straight to the PATH entry.
    ScopedEnv javaHome("JAVA_HOME", "");
    ScopedEnv path("PATH", good.file("bin").c_str());
    EXPECT_EQ(resolveJava().javaHome, absolute(good.path()));
}

TEST(InstallerJavaResolverTest, ThirtyTwoBitJavaHomeFallsBackToPath) {
    TempDir old;
    add32BitLibJvm(old.path());
    TempDir good;
    // old holds only a 32-bit library, so the search moves on to PATH; good uses the
    // jre/lib/amd64/server layout, which the returned library path must keep.
    addRealLibJvm(good.path(), "jre/lib/amd64/server");
    addJavaScript(good.path(), "");
    ScopedEnv javaHome("JAVA_HOME", old.path().c_str());
    ScopedEnv path("PATH", good.file("bin").c_str());
    const JavaInfo info = resolveJava();
    EXPECT_EQ(info.javaHome, absolute(good.path()));
    EXPECT_EQ(info.libJvmPath, absolute(good.path()) + L"/jre/lib/amd64/server/libjvm.so");
}

TEST(InstallerJavaResolverTest, OnlyThirtyTwoBitLibrariesAreListed) {
    TempDir first;
    add32BitLibJvm(first.path());
    TempDir second;
    add32BitLibJvm(second.path(), "lib/i386/server");
    addJavaScript(second.path(), "");
    ScopedEnv javaHome("JAVA_HOME", first.path().c_str());
    ScopedEnv path("PATH", second.file("bin").c_str());
    const LauncherException error = expectResolveError();
    EXPECT_EQ(error.getCode(), 4);
    // Both homes hold only 32-bit libraries, so the error quotes every rejected library in one
    // text, JAVA_HOME's first, joined by ';', e.g.
    // '<first>/lib/server/libjvm.so;<second>/lib/i386/server/libjvm.so'.
    const std::wstring expected = L"'" + absolute(first.path()) + L"/lib/server/libjvm.so;" + absolute(second.path()) +
                                  L"/lib/i386/server/libjvm.so' is a 32-bit library, but expected 64-bit library.\n";
    // rfind from position 0 only checks that the message begins with the expected text; the whole
    // message is printed if it does not.
    EXPECT_EQ(error.getMessage().rfind(expected, 0), 0u) << toUtf8(error.getMessage());
}

TEST(InstallerJavaResolverTest, JavaHomeWithoutLibraryEndsTheSearch) {
    TempDir empty;
    TempDir good;
    addRealLibJvm(good.path());
    addJavaScript(good.path(), "");
    // JAVA_HOME names an existing directory with no library at all; unlike the 32-bit case this
    // ends the search with code 4, even though PATH would lead to a good Java.
    ScopedEnv javaHome("JAVA_HOME", empty.path().c_str());
    ScopedEnv path("PATH", good.file("bin").c_str());
    const LauncherException error = expectResolveError();
    EXPECT_EQ(error.getCode(), 4);
    EXPECT_EQ(error.getMessage(), L"Cannot find JVM library in '" + absolute(empty.path()) +
                                      L"'\nPlease set the JAVA_HOME environment variable to the location of your "
                                      L"Java installation.");
}

TEST(InstallerJavaResolverTest, PathLinkLeadsToTheRealJavaHome) {
    TempDir jvmRoot;
    const std::string home = jvmRoot.file("jvm/x");
    addRealLibJvm(home);
    addJavaScript(home, "");
    TempDir usr;
    // PATH only holds a link to the real home's bin/java; the resolved home must be the real
    // installation under jvm/x, not the directory holding the link.
    makeSymlink(home + "/bin/java", usr.file("bin/java"));
    ScopedEnv javaHome("JAVA_HOME", nullptr);
    ScopedEnv path("PATH", usr.file("bin").c_str());
    EXPECT_EQ(resolveJava().javaHome, absolute(home));
}

TEST(InstallerJavaResolverTest, PathSearchSkipsEntriesThatAreNotUsable) {
    TempDir dir;
    writeTextFile(dir.file("a-file"), "not a directory");
    makeDirectories(dir.file("dir-named/java"));
    writeTextFile(dir.file("not-executable/java"), "#!/bin/sh\n", 0644);
    const std::string home = dir.file("good");
    addRealLibJvm(home);
    addJavaScript(home, "");
    // In order: a regular file, an empty entry from '::', a missing directory, a directory whose
    // java is itself a directory, a java without execute permission, then the real bin and a
    // trailing empty entry; every entry before the real bin must be passed over without an error.
    const std::string path = dir.file("a-file") + "::" + dir.file("missing") + ":" + dir.file("dir-named") + ":" +
                             dir.file("not-executable") + ":" + home + "/bin:";
    ScopedEnv javaHome("JAVA_HOME", nullptr);
    ScopedEnv pathVar("PATH", path.c_str());
    EXPECT_EQ(resolveJava().javaHome, absolute(home));
}

TEST(InstallerJavaResolverTest, CandidatesListJavaHomeFirst) {
    TempDir first;
    TempDir second;
    // Neither home has a library, only second has a java script: getJavaHomeCandidates lists homes
    // without checking libraries, JAVA_HOME first and then the one found on PATH, both absolute.
    addJavaScript(second.path(), "");
    ScopedEnv javaHome("JAVA_HOME", first.path().c_str());
    ScopedEnv path("PATH", second.file("bin").c_str());
    LinuxJavaResolver resolver;
    EXPECT_EQ(resolver.getJavaHomeCandidates(),
              (std::vector<std::wstring>{absolute(first.path()), absolute(second.path())}));
    EXPECT_EQ(resolver.getJavaExecutableName(), L"java");
}

// PATH is read where the search comes to it: after a JAVA_HOME that gives no
// 64-bit Java, or without JAVA_HOME. A PATH that is not valid UTF-8 ends the
// run there, and only there.
TEST(InstallerJavaResolverTest, PathThatIsNotUtf8IsRefusedOnlyWhenTheSearchComesToIt) {
    TempDir good;
    addRealLibJvm(good.path());
    TempDir old;
    add32BitLibJvm(old.path());
    // The byte 0xFF never occurs in UTF-8, so this PATH is invalid as a whole even though its
    // first entry is the good bin directory.
    const std::string badPath = good.file("bin") + "\xFF:/usr/bin";
    struct Case {
        const char* name;
        const char* javaHome; // nullptr: unset
        bool refused;
    };
    const std::string goodHome = good.path();
    const std::string oldHome = old.path();
    // Only a 64-bit JAVA_HOME stops the search before PATH is read; the 32-bit, unset and empty
    // cases all reach PATH and must fail with code 2.
    const Case cases[] = {
        {"64-bit JAVA_HOME", goodHome.c_str(), false},
        {"32-bit JAVA_HOME", oldHome.c_str(), true},
        {"no JAVA_HOME", nullptr, true},
        {"empty JAVA_HOME", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv javaHome("JAVA_HOME", c.javaHome);
        ScopedEnv path("PATH", badPath.c_str());
        if (!c.refused) {
            EXPECT_EQ(resolveJava().javaHome, absolute(goodHome));
            continue;
        }
        const LauncherException error = expectResolveError();
        EXPECT_EQ(error.getCode(), 2);
        EXPECT_EQ(error.getMessage().rfind(L"PATH environment variable has invalid value: '", 0), 0u)
            << toUtf8(error.getMessage());
    }
}

TEST(InstallerJavaResolverTest, LibJvmSearchOrder) {
    TempDir both;
    // With both layouts present, jre/lib/amd64/server wins, matching its first place in
    // getLibJvmSubPaths below.
    addRealLibJvm(both.path(), "jre/lib/amd64/server");
    addRealLibJvm(both.path(), "lib/server");
    EXPECT_EQ(findLibJvm(both.wpath()), both.wpath() + L"/jre/lib/amd64/server/libjvm.so");

    TempDir i386;
    // findLibJvm only locates a library: a 32-bit one in lib/i386/server is still returned here,
    // while resolveJava rejects it as the tests above show.
    add32BitLibJvm(i386.path(), "lib/i386/server");
    EXPECT_EQ(findLibJvm(i386.wpath()), i386.wpath() + L"/lib/i386/server/libjvm.so");

    // Each result above equals the home plus one of these sub paths plus libjvm.so, tried in this
    // order; each sub path starts and ends with '/'.
    EXPECT_EQ(getLibJvmSubPaths(),
              (std::vector<std::wstring>{L"/jre/lib/amd64/server/", L"/lib/amd64/server/", L"/jre/lib/i386/server/",
                                         L"/lib/i386/server/", L"/lib/server/"}));
    TempDir none;
    try {
        // A directory with none of the five layouts throws code 4.
        findLibJvm(none.wpath());
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 4);
    }
}

TEST(InstallerJavaResolverTest, JoinWithSeparator) {
    // An empty list gives an empty string, and empty elements still get their separators, so {a,
    // '', b} gives 'a;;b'.
    EXPECT_EQ(joinWithSeparator({}, L";"), L"");
    EXPECT_EQ(joinWithSeparator({L"a"}, L";"), L"a");
    EXPECT_EQ(joinWithSeparator({L"a", L"", L"b"}, L";"), L"a;;b");
}
