// The Java finder: inventory first, JAVA_HOME only when the inventory loaded
// and found nothing.
#include "DiscoveryTestSupport.h"
#include "FakeJavaHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GraalAdapter.h"
#include "IInventory.h"
#include "IProcessUtils.h"
#include "Inventory.h"
#include "InventoryAndEnvJavaFinder.h"
#include "JavaLibResolver.h"
#include "LauncherException.h"
#include "RelativeJavaPath.h"
#include "ReleaseFileJavaChecker.h"
#include "StdoutErrorPrinter.h"

using namespace discovery_test;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::ReturnRef;
using ::testing::StrEq;

namespace {

// Stands in for the inventory so each test scripts load, the answer and the last error.
class MockInventory : public IInventory {
public:
    MOCK_METHOD(void, load, (), (override));
    MOCK_METHOD(std::wstring, findJava, (int, IInventoryErrorConsumer*), (override));
    MOCK_METHOD(const std::wstring&, getLastError, (), (const, override));
};

// Only getStrictEnv is given expectations. As a plain mock, any other call is reported as
// uninteresting.
class MockProcessUtils : public IProcessUtils {
public:
    MOCK_METHOD(std::vector<std::wstring>, getCommandLineArgs, (), (override));
    MOCK_METHOD(std::vector<std::wstring>, convertArgs, (int, char**), (override));
    MOCK_METHOD(std::vector<std::wstring>, convertArgs, (int, wchar_t**), (override));
    MOCK_METHOD(int, getPid, (), (override));
    MOCK_METHOD(std::wstring, getExecutablePath, (), (override));
    MOCK_METHOD(std::wstring, getExecutableDirectory, (), (override));
    MOCK_METHOD(void, changeCurrentDirectory, (const std::wstring&), (override));
    MOCK_METHOD(void, changeCurrentDirectory, (const std::wstring&, int), (override));
    MOCK_METHOD(void, sleepMilliseconds, (int64_t), (override));
    MOCK_METHOD(std::wstring, getEnv, (const wchar_t*), (override));
    MOCK_METHOD(std::wstring, getStrictEnv, (const wchar_t*), (override));
};

class JavaFinder : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCatalogue();
        // The default answer is a reference to inventoryError, so a text that a scripted action
        // stores later shows through getLastError.
        ON_CALL(inventory, getLastError()).WillByDefault(ReturnRef(inventoryError));
    }

    // The inventory answers with a home and, when given, an error text that it
    // also hands to the consumer, as the real one does.
    void inventoryAnswers(const std::wstring& home, const char* error) {
        // Expects exactly one query, always for minimum 11, which find() asks for. The error is
        // stored before it goes to the consumer, so both routes give the same text.
        EXPECT_CALL(inventory, findJava(11, _)).WillOnce(Invoke([this, home, error](int, IInventoryErrorConsumer* c) {
            if (error != nullptr) {
                inventoryError = toWide(error);
                c->consume(error);
            }
            return home;
        }));
    }

    void javaHomeIs(const std::wstring& value) {
        // JAVA_HOME must be read exactly once, through getStrictEnv.
        EXPECT_CALL(processUtils, getStrictEnv(StrEq(L"JAVA_HOME"))).WillOnce(Return(value));
    }

    JavaFinderResult find() {
        // A real release-file checker and a fresh finder for each call. The finder's last error is
        // copied out before the finder goes out of scope.
        ReleaseFileJavaChecker checker(IOsUtilsFactory::getInstance()->getFileUtils());
        InventoryAndEnvJavaFinder finder(&inventory, &checker, &console, &processUtils);
        JavaFinderResult result = finder.find(11);
        lastError = finder.getLastError();
        return result;
    }

    // Declared before the mock, so it outlives the mock that holds references to it.
    std::wstring inventoryError;
    // NiceMock, so calls to load that a test leaves unscripted pass without warnings.
    NiceMock<MockInventory> inventory;
    MockProcessUtils processUtils;
    RecordingConsole console;
    std::wstring lastError;
};

} // namespace

TEST_F(JavaFinder, InventoryThatDoesNotLoadEndsTheSearch) {
    // A load that leaves an error ends the search: there is no query, JAVA_HOME is never read, and
    // the inventory's text becomes the finder's error.
    EXPECT_CALL(inventory, load()).WillOnce(Invoke([this] { inventoryError = L"library is absent"; }));
    EXPECT_CALL(inventory, findJava(_, _)).Times(0);
    EXPECT_CALL(processUtils, getStrictEnv(_)).Times(0);

    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, L"");
    EXPECT_FALSE(result.fromJavaHomeEnv);
    EXPECT_EQ(lastError, L"library is absent");
    EXPECT_TRUE(console.out.empty());
}

TEST_F(JavaFinder, HomeFromTheInventory) {
    // A home from the inventory is final; JAVA_HOME is never read and nothing is printed.
    inventoryAnswers(L"/opt/jdk-17", nullptr);
    EXPECT_CALL(processUtils, getStrictEnv(_)).Times(0);

    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, L"/opt/jdk-17");
    EXPECT_FALSE(result.fromJavaHomeEnv);
    EXPECT_EQ(lastError, L"");
    EXPECT_TRUE(console.out.empty());
}

TEST_F(JavaFinder, HomeWithAnErrorKeepsBothAndPrintsTheError) {
    // The home is used, the error is kept as the last error and printed once through the console.
    inventoryAnswers(L"/opt/jdk-17", "disk hiccup");
    EXPECT_CALL(processUtils, getStrictEnv(_)).Times(0);

    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, L"/opt/jdk-17");
    EXPECT_FALSE(result.fromJavaHomeEnv);
    EXPECT_EQ(lastError, L"disk hiccup");
    // The message key has no text, so the bare key is printed.
    ASSERT_EQ(console.out.size(), 1u);
    EXPECT_EQ(console.out[0], L"IDS_INVENTORY_CALL_ERROR\n");
}

TEST_F(JavaFinder, NoHomeFallsBackToAFittingJavaHome) {
    TempDir dir;
    // Version 17.0.2 reaches the minimum 11, and the architecture given by releaseFor is x86_64.
    std::filesystem::path home = makeJavaHome(dir.path() / "jdk", releaseFor("17.0.2").c_str());
    // Returned exactly as set: not made absolute, not trimmed of its slash.
    std::wstring value = toWide(home.string() + "/");
    inventoryAnswers(L"", nullptr);
    javaHomeIs(value);

    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, value);
    EXPECT_TRUE(result.fromJavaHomeEnv);
    EXPECT_EQ(lastError, L"");
}

TEST_F(JavaFinder, NoHomeAndAnUnfitJavaHomeFindNothing) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* release;
    };
    // Each case fails on its own: version 8 is below 11, i386 is 32-bit, the arch or version line
    // is missing, or there is no release file. None of them is an error, only "not found".
    const Case cases[] = {
        {"too-old", "JAVA_VERSION=\"1.8.0_292\"\nOS_ARCH=\"amd64\"\n"},
        {"32-bit", "JAVA_VERSION=\"17.0.2\"\nOS_ARCH=\"i386\"\n"},
        {"no-arch", "JAVA_VERSION=\"17.0.2\"\n"},
        {"no-version", "OS_ARCH=\"x86_64\"\n"},
        {"no-release", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path home = makeJavaHome(dir.path() / c.name, c.release);
        inventoryAnswers(L"", nullptr);
        javaHomeIs(toWide(home.string()));
        JavaFinderResult result = find();
        EXPECT_EQ(result.javaHome, L"");
        EXPECT_FALSE(result.fromJavaHomeEnv);
        EXPECT_EQ(lastError, L"");
        ::testing::Mock::VerifyAndClearExpectations(&processUtils);
    }
}

TEST_F(JavaFinder, NoHomeWithAnErrorStillTriesJavaHome) {
    TempDir dir;
    std::filesystem::path home = makeJavaHome(dir.path() / "jdk", releaseFor("11").c_str());
    // An inventory error without a home does not stop the fallback. The result comes from
    // JAVA_HOME, while the last error keeps the inventory's text.
    inventoryAnswers(L"", "scan failed");
    javaHomeIs(toWide(home.string()));

    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, toWide(home.string()));
    EXPECT_TRUE(result.fromJavaHomeEnv);
    EXPECT_EQ(lastError, L"scan failed");
}

TEST_F(JavaFinder, UnsetJavaHomeFindsNothing) {
    inventoryAnswers(L"", nullptr);
    // An empty JAVA_HOME counts as unset.
    javaHomeIs(L"");
    JavaFinderResult result = find();
    EXPECT_EQ(result.javaHome, L"");
    EXPECT_FALSE(result.fromJavaHomeEnv);
}

// A relative JAVA_HOME is looked up in the start directory: as root, one of
// another user's is refused before the Java home's release file there is
// read; an absolute value, and a relative one in root's own directory, are
// judged by their release file as before.
TEST_F(JavaFinder, RelativeJavaHomeHoldsTheStartDirectoryToItsRuleAsRoot) {
    // The test needs an effective uid of 0 and fails outright otherwise.
    ASSERT_EQ(0u, geteuid()) << "judges a directory of another user as root";
    TempDir dir;
    const std::filesystem::path own = dir.path() / "own";
    const std::filesystem::path others = dir.path() / "others";
    makeJavaHome(own / "jdk", releaseFor("17.0.2").c_str());
    makeJavaHome(others / "jdk", releaseFor("17.0.2").c_str());
    // Hands "others" to an owner other than root, which makes it another user's directory.
    ASSERT_EQ(0, chown(others.c_str(), 65534, 65534));
    // The expected message names the resolved start directory, so the canonical path is used in
    // case the temporary directory itself goes through a link.
    const std::string othersReal = std::filesystem::canonical(others).string();
    const struct {
        const char* name;
        std::filesystem::path startDir;
        std::string value;
        bool refused;
    } cases[] = {
        {"relative, another user's directory", others, "jdk", true},
        {"absolute, another user's directory", others, (others / "jdk").string(), false},
        {"relative, root's own directory", own, "jdk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current directory changes only for this case and is restored at the end of the
        // iteration.
        testsupport::ScopedCurrentDirectory here(c.startDir.string());
        inventoryAnswers(L"", nullptr);
        javaHomeIs(toWide(c.value));
        // A case either returns the value unchanged or throws the refusal, with code 20 and the
        // full message; each branch checks that this is the outcome the case expects.
        try {
            JavaFinderResult result = find();
            EXPECT_FALSE(c.refused) << "found " << toUtf8(result.javaHome);
            EXPECT_EQ(result.javaHome, toWide(c.value));
        } catch (const RelativeJavaPathRefused& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.getCode(), 20);
            EXPECT_EQ(e.getMessage(), L"The Java home 'jdk' is a relative path, taken from the start directory '" +
                                          toWide(othersReal) +
                                          L"', which root cannot use. Error: Directory of another user. Give the "
                                          L"Java home by its absolute path, or start the launcher in a directory of "
                                          L"root's whose every directory above is root's too.");
        }
    }
}

// A JAVA_HOME cut at an invalid byte could name another, existing Java home:
// the real process utilities refuse it, and the refusal reaches the caller.
TEST_F(JavaFinder, JavaHomeThatIsNotUtf8IsRefused) {
    TempDir dir;
    std::filesystem::path home = makeJavaHome(dir.path() / "jdk", releaseFor("17.0.2").c_str());
    inventoryAnswers(L"", nullptr);
    // The real environment gets the home's path followed by byte 0xFF, which is not valid UTF-8.
    // The real process utilities are used here, not the mock.
    testsupport::ScopedEnv javaHome("JAVA_HOME", (home.string() + "\xFF-does-not-exist").c_str());
    ReleaseFileJavaChecker checker(IOsUtilsFactory::getInstance()->getFileUtils());
    InventoryAndEnvJavaFinder finder(&inventory, &checker, &console, IOsUtilsFactory::getInstance()->getProcessUtils());
    try {
        finder.find(11);
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        // The refusal comes from reading the variable, so it carries code 1 rather than a verdict
        // on the release file.
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(e.getMessage(), L"Environment variable JAVA_HOME is not valid UTF-8 text");
    }
}

TEST_F(JavaFinder, UnreadableReleaseFileIsAnError) {
    TempDir dir;
    std::filesystem::path home = dir.path() / "jdk";
    // "release" is a directory, so reading it fails. This is an OS error with code 20 whose
    // message names the path, not a quiet "not found".
    std::filesystem::create_directories(home / "release");
    inventoryAnswers(L"", nullptr);
    javaHomeIs(toWide(home.string()));
    try {
        find();
        FAIL() << "no exception";
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(e.getCode(), 20);
        EXPECT_NE(e.getMessage().find(toWide((home / "release").string())), std::wstring::npos);
    }
}

// The whole chain with the shipped inventory library and the real process
// utilities.
class JavaFinderWithLibrary : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalogue(); }

    // Builds the whole chain for each call, so the library is loaded and unloaded once per find.
    JavaFinderResult find(int minimalVersion, std::wstring& lastError) {
        IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
        GraalAdapter adapter(toWide(INVENTORY_LIBRARY), factory->getSystemUtils());
        Inventory inventory(&adapter, factory);
        ReleaseFileJavaChecker checker(factory->getFileUtils());
        InventoryAndEnvJavaFinder finder(&inventory, &checker, &console, factory->getProcessUtils());
        JavaFinderResult result = finder.find(minimalVersion);
        lastError = finder.getLastError();
        return result;
    }

    RecordingConsole console;
};

TEST_F(JavaFinderWithLibrary, FindsAJdkUnderTheDefaultRootAndItsLibrary) {
    // Both variables are unset, so the inventory's default root is the only source.
    ScopedEnv roots("INVENTORY_JAVA_ROOTS", nullptr);
    ScopedEnv javaHome("JAVA_HOME", nullptr);
    std::wstring lastError;
    JavaFinderResult result = find(17, lastError);
    EXPECT_EQ(lastError, L"");
    ASSERT_NE(result.javaHome, L"");
    EXPECT_FALSE(result.fromJavaHomeEnv);
    ReleaseFileJavaChecker checker(IOsUtilsFactory::getInstance()->getFileUtils());
    // The home found passes the same release-file check used for JAVA_HOME, and its libjvm.so
    // resolves to lib/server.
    EXPECT_TRUE(checker.check(result.javaHome, 17));
    JavaLibResolver resolver;
    EXPECT_EQ(resolver.resolve(result.javaHome), result.javaHome + L"/lib/server/libjvm.so");
}

TEST_F(JavaFinderWithLibrary, RespectsTheMinimumAndThenJudgesJavaHome) {
    ScopedEnv roots("INVENTORY_JAVA_ROOTS", nullptr);
    ScopedEnv javaHome("JAVA_HOME", TEST_JDK_HOME);
    std::wstring lastError;
    // At minimum 999, neither the default root nor the build JDK in JAVA_HOME qualifies, and that
    // is no error.
    JavaFinderResult result = find(999, lastError);
    EXPECT_EQ(result.javaHome, L"");
    EXPECT_EQ(lastError, L"");

    TempDir root;
    makeJavaHome(root.path() / "jdk", releaseFor("11").c_str());
    // The only root now holds a Java 11 home, so at minimum 17 the inventory finds nothing and the
    // build JDK in JAVA_HOME is accepted.
    ScopedEnv fakeRoots("INVENTORY_JAVA_ROOTS", root.path().c_str());
    result = find(17, lastError);
    EXPECT_EQ(result.javaHome, toWide(TEST_JDK_HOME));
    EXPECT_TRUE(result.fromJavaHomeEnv);
}

TEST_F(JavaFinderWithLibrary, LibraryAbsentLeavesJavaHomeAlone) {
    TempDir dir;
    ScopedEnv javaHome("JAVA_HOME", TEST_JDK_HOME);
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    // No library exists at this path, so loading fails and the valid JAVA_HOME is never consulted.
    GraalAdapter adapter(toWide((dir.path() / "libinventory.so").string()), factory->getSystemUtils());
    Inventory inventory(&adapter, factory);
    ReleaseFileJavaChecker checker(factory->getFileUtils());
    InventoryAndEnvJavaFinder finder(&inventory, &checker, &console, factory->getProcessUtils());
    JavaFinderResult result = finder.find(8);
    EXPECT_EQ(result.javaHome, L"");
    EXPECT_EQ(finder.getLastError().rfind(L"Cannot load Tessaly inventory library looking at path ", 0), 0u)
        << toUtf8(finder.getLastError());
}

// The same Java home, offered once by the inventory library and once through
// JAVA_HOME, must be accepted or refused alike.
class BothPaths : public JavaFinderWithLibrary {
protected:
    struct Verdicts {
        bool byInventory;
        bool byJavaHome;
    };

    // Judges one home twice: first as the only home under the roots with JAVA_HOME unset, then
    // through JAVA_HOME with an empty root. The home gets libjvm.so under lib/server, and the last
    // error is ignored.
    Verdicts judge(const std::string& release, int minimalVersion) {
        TempDir root;
        TempDir noRoot;
        const std::filesystem::path home = makeJavaHome(root.path() / "jdk", nullptr);
        writeText(home / "release", release);
        Verdicts verdicts{};
        std::wstring lastError;
        {
            ScopedEnv roots("INVENTORY_JAVA_ROOTS", root.path().c_str());
            ScopedEnv javaHome("JAVA_HOME", nullptr);
            JavaFinderResult result = find(minimalVersion, lastError);
            // Accepted only when this exact home comes back, and from the matching source.
            verdicts.byInventory = result.javaHome == toWide(home.string()) && !result.fromJavaHomeEnv;
        }
        {
            ScopedEnv roots("INVENTORY_JAVA_ROOTS", noRoot.path().c_str());
            ScopedEnv javaHome("JAVA_HOME", home.c_str());
            JavaFinderResult result = find(minimalVersion, lastError);
            verdicts.byJavaHome = result.javaHome == toWide(home.string()) && result.fromJavaHomeEnv;
        }
        return verdicts;
    }
};

TEST_F(BothPaths, JudgeAReleaseFileAlike) {
    struct Case {
        const char* version; // the text after "JAVA_VERSION=", or null for a whole file in "file"
        int minimal;
        bool accepted;
        const char* file;
    };
    // Worked rules: "1.8.0_392" counts as 8, "1-9" as 9, "2147483647" is accepted but "2147483648"
    // is not, and a leading blank or plus inside the quotes is allowed. Text after the closing
    // quote, or a lone quote, is refused.
    const Case cases[] = {
        {"\"9\"", 8, false, nullptr}, // one character is not a version
        {"9", 8, false, nullptr},
        {"\"1.8.0_392\"", 8, true, nullptr},
        {"\"1.8.0_392\"", 9, false, nullptr},
        {"1-9", 9, true, nullptr},
        {"\"17\"", 17, true, nullptr},
        {"\"17\"", 18, false, nullptr},
        {"\"17.0.2\"", 17, true, nullptr},
        {"17.0.2", 11, true, nullptr},
        {"\"21-ea\"", 21, true, nullptr},
        {"\"21-ea\"", 22, false, nullptr},
        {"\"9-ea\"", 9, true, nullptr},
        {"\" 17\"", 17, true, nullptr},
        {"\"+17\"", 17, true, nullptr},
        {"\"2147483647\"", 8, true, nullptr},
        {"\"2147483648\"", 8, false, nullptr},
        {"\"21+35\"", 8, false, nullptr},
        {"\"17a\"", 8, false, nullptr},
        {"\"x17\"", 8, false, nullptr},
        {"\"1.x\"", 1, false, nullptr},
        {"\"1.\"", 1, false, nullptr},
        {"\"\"", 1, false, nullptr},
        {"\"", 1, false, nullptr},
        {"", 1, false, nullptr},
        {"\"17", 8, false, nullptr},
        {"'17'", 8, false, nullptr},
        {"\"17\" ", 8, false, nullptr},
        {"\"\xc2\xa0"
         "17\"",
         8, false, nullptr}, // a no-break space is no blank
        {nullptr, 8, false, "JAVA_VERSION=\"17\"\n"},
        {nullptr, 8, false, "OS_ARCH=\"x86_64\"\n"},
        {nullptr, 8, true, "OS_ARCH=\"amd64\"\rJAVA_VERSION=\"17\"\r"},
        {nullptr, 8, true, "OS_ARCH=\"x86_64\"\r\n\r\nJAVA_VERSION=\"17\"\r\n"},
        {nullptr, 8, false, "OS_ARCH=\"i386\"\nJAVA_VERSION=\"17\"\n"},
        {nullptr, 8, false, "OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"17\"\nJAVA_VERSION=\"1.7.0\"\n"},
        {nullptr, 11, true, "OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"17\"\nJAVA_VERSION=\"11\"\n"},
        {nullptr, 17, false, "OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"17\"\nJAVA_VERSION=\"11\"\n"},
        {nullptr, 8, false, "OS_ARCH=\"x86_64\"\nJAVA_VERSION=\"9\"\nJAVA_VERSION=\"17\"\n"},
        {nullptr, 8, false, "OS_ARCH=\"x86_64\"\n JAVA_VERSION=\"17\"\n"},
        {nullptr, 8, true, "OS_ARCH=\"x86_64\"\nJAVA_VERSION_DATE=\"2025\"\nJAVA_VERSION=\"17\"\n"},
    };
    for (const Case& c : cases) {
        // Unless a whole file is given, the version text is wrapped in a release file with an
        // x86_64 architecture.
        const std::string release = c.file != nullptr ? std::string(c.file)
                                                      : std::string("IMPLEMENTOR=\"Test\"\nJAVA_VERSION=") + c.version +
                                                            "\nOS_ARCH=\"x86_64\"\n";
        Verdicts verdicts = judge(release, c.minimal);
        EXPECT_EQ(verdicts.byInventory, c.accepted) << "inventory, minimal " << c.minimal << ":\n" << release;
        EXPECT_EQ(verdicts.byJavaHome, c.accepted) << "JAVA_HOME, minimal " << c.minimal << ":\n" << release;
    }
}

TEST_F(BothPaths, ZeroByteEndsTheFileOnBothPaths) {
    // sizeof minus one keeps the embedded zero byte but drops the terminator. The version after
    // the zero is never seen, so both paths find no version.
    const char raw[] = "OS_ARCH=\"x86_64\"\n\0JAVA_VERSION=\"17\"\n";
    Verdicts verdicts = judge(std::string(raw, sizeof(raw) - 1), 8);
    EXPECT_FALSE(verdicts.byInventory);
    EXPECT_FALSE(verdicts.byJavaHome);
}

// The one difference left: JAVA_HOME only needs a 64-bit runtime, the
// inventory one for the architecture the launcher asks for.
TEST_F(BothPaths, ArchitectureIsMatchedOnlyByTheInventory) {
    // Both judges read the same aarch64 release file; only the inventory compares the
    // architecture.
    Verdicts verdicts = judge(releaseFor("17", "aarch64"), 8);
    EXPECT_FALSE(verdicts.byInventory);
    EXPECT_TRUE(verdicts.byJavaHome);
}

TEST(InventoryErrorPrinter, PrintsOneLinePerTextAndNothingForNull) {
    ensureCatalogue();
    RecordingConsole console;
    StdoutErrorPrinter printer(&console);
    // A null text prints nothing. The empty text and the non-empty one each print the same
    // one-line message, and nothing goes to the error stream.
    printer.consume(nullptr);
    EXPECT_TRUE(console.out.empty());
    printer.consume("");
    printer.consume("some error");
    EXPECT_EQ(console.out, (std::vector<std::wstring>{L"IDS_INVENTORY_CALL_ERROR\n", L"IDS_INVENTORY_CALL_ERROR\n"}));
    EXPECT_TRUE(console.err.empty());
}
