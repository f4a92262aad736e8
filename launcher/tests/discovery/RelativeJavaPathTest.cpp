// The rule a root launcher holds its start directory to when a relative path
// is taken from it: each kind of path is named in its refusal, with what
// helps, and a start without a work directory is told that an absolute path
// needs one as well.
#include "DiscoveryTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "RelativeJavaPath.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace discovery_test;

namespace {

TEST(RelativeJavaPath, EachKindIsRefusedByNameWithWhatHelps) {
    ensureCatalogue();
    // The test must run as root, because the chown below needs root and the rule judges
    // directories from root's point of view.
    ASSERT_EQ(0u, geteuid()) << "judges a directory of another user as root";
    testsupport::TempDir dir;
    const std::string others = dir.file("others");
    const std::string own = dir.file("own");
    ASSERT_EQ(0, mkdir(others.c_str(), 0755));
    // Giving "others" to uid/gid 65534 makes it another user's directory, while "own" stays
    // root's.
    ASSERT_EQ(0, chown(others.c_str(), 65534, 65534));
    ASSERT_EQ(0, mkdir(own.c_str(), 0755));
    char real[PATH_MAX];
    // The refusal quotes the start directory with symlinks resolved, so the expected text uses
    // realpath rather than the raw temporary path.
    ASSERT_NE(nullptr, realpath(others.c_str(), real));
    // This is the middle shared by every refusal; the kind's name is inserted between it and the
    // shared tail below.
    const std::wstring taken = L"' is a relative path, taken from the start directory '" + toWide(real) +
                               L"', which root cannot use. Error: Directory of another user. Give the ";
    const std::wstring elsewhere =
        L" by its absolute path, or start the launcher in a directory of root's whose every directory above is "
        L"root's too.";
    const struct {
        const char* name;
        std::string startDir;
        std::wstring path;
        JavaPathKind kind;
        // Each refusal repeats the path exactly as given, so "../blue" is not resolved against the
        // start directory.
        std::wstring refusal; // empty: not refused
    } cases[] = {
        {"instance root", others, L"blue", JavaPathKind::InstanceRoot,
         L"The instance root 'blue" + taken + L"instance root" + elsewhere},
        {"instance root above the start directory", others, L"../blue", JavaPathKind::InstanceRoot,
         L"The instance root '../blue" + taken + L"instance root" + elsewhere},
        {"Java home", others, L"jre", JavaPathKind::JavaHome, L"The Java home 'jre" + taken + L"Java home" + elsewhere},
        {"JVM library", others, L"jre/libjvm.so", JavaPathKind::JvmLibrary,
         L"The JVM library 'jre/libjvm.so" + taken + L"JVM library" + elsewhere},
        {"absolute instance root", others, toWide(others + "/blue"), JavaPathKind::InstanceRoot, L""},
        {"relative instance root, root's own directory", own, L"blue", JavaPathKind::InstanceRoot, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check reads the current directory, so each case runs with its start directory as the
        // current one.
        testsupport::ScopedCurrentDirectory here(c.startDir);
        try {
            requireStartDirectoryForRelativePath(c.path, c.kind);
            // This line is reached only when nothing was thrown, which is expected only for the
            // absolute path and for the relative path from root's own directory.
            EXPECT_EQ(L"", c.refusal);
        } catch (const RelativeJavaPathRefused& e) {
            EXPECT_EQ(20, e.getCode());
            EXPECT_EQ(c.refusal, e.getMessage());
            // withoutWorkDirectory keeps the code and the message and appends one fixed sentence
            // about the missing work directory.
            const RelativeJavaPathRefused without = withoutWorkDirectory(e);
            EXPECT_EQ(20, without.getCode());
            EXPECT_EQ(c.refusal +
                          L" The service has no work directory and would run in that directory too, so an absolute "
                          L"path also needs a work directory of root's whose every directory above is root's too, "
                          L"given by its absolute path (--workdir or work-dir).",
                      without.getMessage());
        }
    }
}

} // namespace
