// The inventory adapter against real builds of the inventory library: the
// shipped one and the broken variants.
#include "DiscoveryTestSupport.h"
#include "FakeJavaHome.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "GraalAdapter.h"
#include "GraalIsolateThreadGuard.h"
#include "Inventory.h"

using namespace discovery_test;

namespace {

// Converts the char paths given by build macros and std::filesystem into the wide strings the
// adapter and the inventory take.
std::wstring wide(const char* text) {
    return toWide(text);
}

// Every test starts with the catalogue loaded and a fresh log mark, so recordsSinceMark shows only
// the records written by that test.
class InventoryAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCatalogue();
        LogCapture::instance().mark();
    }

    // The process-wide factory; each adapter gets its system utilities and each Inventory gets the
    // factory itself.
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
};

// Counters of the counting build, read through a handle of our own; the
// library stays loaded while it is held.
class IsolateCounters {
public:
    // RTLD_NOW resolves every symbol at open time. Because this opens the same path the adapter
    // loads, both handles refer to one loaded copy, so these counters count the isolates that the
    // adapter makes.
    IsolateCounters() : handle(dlopen(INVENTORY_COUNTING, RTLD_NOW | RTLD_LOCAL)) {
        // dlsym yields null for a symbol the build lacks; tests check the pointers before they
        // call them.
        created = reinterpret_cast<int (*)()>(dlsym(handle, "inventoryIsolatesCreated"));
        tornDown = reinterpret_cast<int (*)()>(dlsym(handle, "inventoryIsolatesTornDown"));
        tearDown = reinterpret_cast<int (*)(GraalIsolateThread*)>(dlsym(handle, "graal_tear_down_isolate"));
    }
    // Drops only this handle's reference; the library stays loaded while another handle still
    // holds it.
    ~IsolateCounters() { dlclose(handle); }
    // Copying is deleted so that each dlopen is matched by exactly one dlclose.
    IsolateCounters(const IsolateCounters&) = delete;
    IsolateCounters& operator=(const IsolateCounters&) = delete;

    void* handle;
    int (*created)() = nullptr;
    int (*tornDown)() = nullptr;
    int (*tearDown)(GraalIsolateThread*) = nullptr;
};

} // namespace

// A library path in an empty temporary directory, so loading it always fails.
TEST_F(InventoryAdapter, AbsentLibraryReportsTheLoaderText) {
    TempDir dir;
    std::wstring path = wide((dir.path() / "libinventory.so").c_str());
    std::wstring loaderText;
    {
        // A probe loads the same path to capture the loader's own error text. The inner scope
        // releases the probe before the adapter tries the same path.
        std::shared_ptr<ILibraryHandle> probe = factory->getSystemUtils()->loadLibrary(path);
        ASSERT_TRUE(probe->isNull());
        loaderText = probe->getLoadError();
    }
    // A non-empty loader text keeps the expected message from matching by accident.
    ASSERT_FALSE(loaderText.empty());
    {
        GraalAdapter adapter(path, factory->getSystemUtils());
        Inventory inventory(&adapter, factory);
        // load records the failure instead of throwing; the adapter and the inventory then report
        // the same text.
        inventory.load();
        std::wstring expected =
            L"Cannot load Tessaly inventory library looking at path " + path + L". Error: " + loaderText;
        EXPECT_EQ(adapter.getLastError(), expected);
        EXPECT_EQ(inventory.getLastError(), expected);
        // No entry point can be resolved from a library that never loaded.
        EXPECT_EQ(adapter.getSymbol("findJavaComponent"), nullptr);

        RecordingConsumer consumer;
        // A query on an unloaded library answers "" and hands nothing to the consumer.
        EXPECT_EQ(inventory.findJava(8, &consumer), L"");
        EXPECT_TRUE(consumer.texts.empty());
    }
    // Nothing was loaded, so the adapter's destruction logs neither an unload nor an isolate
    // teardown.
    std::string log = LogCapture::instance().recordsSinceMark();
    EXPECT_EQ(log.find("unloaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("Graal"), std::string::npos) << log;
}

// Each broken build lacks the one function named beside it, and the load error ends with that
// function's name.
TEST_F(InventoryAdapter, EachMissingEntryPointIsNamedInLoadOrder) {
    struct Case {
        const char* library;
        const wchar_t* missing;
    };
    const Case cases[] = {
        {INVENTORY_NO_CREATE_ISOLATE, L"graal_create_isolate"},
        {INVENTORY_NO_TEAR_DOWN_ISOLATE, L"graal_tear_down_isolate"},
        {INVENTORY_NO_FIND_JAVA_COMPONENT, L"findJavaComponent"},
        {INVENTORY_NO_GET_LAST_ERROR, L"getLastError"},
    };
    for (const Case& c : cases) {
        // Names the library in any failure message from this iteration.
        SCOPED_TRACE(c.library);
        GraalAdapter adapter(wide(c.library), factory->getSystemUtils());
        Inventory inventory(&adapter, factory);
        inventory.load();
        EXPECT_EQ(inventory.getLastError(), L"Cannot load function from Tessaly Inventory library at path " +
                                                wide(c.library) + L". Function: " + c.missing);
        RecordingConsumer consumer;
        EXPECT_EQ(inventory.findJava(8, &consumer), L"");
        EXPECT_TRUE(consumer.texts.empty());
    }
}

// With this build, loading succeeds, so the failure appears only when a query tries to create an
// isolate.
TEST_F(InventoryAdapter, FailedIsolateCreationIsReportedAndNothingIsTornDown) {
    {
        GraalAdapter adapter(wide(INVENTORY_FAILING_ISOLATE), factory->getSystemUtils());
        Inventory inventory(&adapter, factory);
        inventory.load();
        ASSERT_EQ(inventory.getLastError(), L"");

        RecordingConsumer consumer;
        EXPECT_EQ(inventory.findJava(8, &consumer), L"");
        // The adapter's error text is handed once, in narrow form, to the consumer and kept as the
        // last error by both objects.
        const std::wstring expected = L"Cannot initialize Tessaly Inventory library. Error: 7";
        EXPECT_EQ(adapter.getLastError(), expected);
        EXPECT_EQ(inventory.getLastError(), expected);
        ASSERT_EQ(consumer.texts.size(), 1u);
        EXPECT_EQ(consumer.texts[0], "Cannot initialize Tessaly Inventory library. Error: 7");
    }
    // The log is read after the adapter is gone: it holds the error code, no teardown message
    // because no isolate exists, no count mismatch, and the unload.
    std::string log = LogCapture::instance().recordsSinceMark();
    EXPECT_NE(log.find("level=ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("func=createIsolateAndAttache,message=Cannot initialize Graal VM. Code %d. 7\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Uninitializing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Inconsistent"), std::string::npos) << log;
    EXPECT_NE(log.find("Inventory library unloaded"), std::string::npos) << log;
}

TEST_F(InventoryAdapter, EveryQueryCreatesAndTearsDownOneIsolate) {
    TempDir root;
    makeJavaHome(root.path() / "jdk", releaseFor("17.0.15").c_str());
    // One root that holds one Java 17 home, so the first query finds it and the second (for 18)
    // finds nothing.
    ScopedEnv roots("INVENTORY_JAVA_ROOTS", root.path().c_str());
    IsolateCounters counters;
    ASSERT_TRUE(counters.created && counters.tornDown);
    // Baselines are read because the counters belong to the loaded library and may already hold
    // counts from earlier tests; only the differences are checked.
    const int created = counters.created();
    const int tornDown = counters.tornDown();
    {
        GraalAdapter adapter(wide(INVENTORY_COUNTING), factory->getSystemUtils());
        Inventory inventory(&adapter, factory);
        inventory.load();
        ASSERT_EQ(inventory.getLastError(), L"");
        // Loading alone creates no isolate.
        EXPECT_EQ(counters.created(), created);

        RecordingConsumer consumer;
        EXPECT_EQ(inventory.findJava(17, &consumer), wide((root.path() / "jdk").c_str()));
        // Each query creates and tears down exactly one isolate, whether it finds a home or not.
        EXPECT_EQ(counters.created(), created + 1);
        EXPECT_EQ(counters.tornDown(), tornDown + 1);
        EXPECT_EQ(inventory.findJava(18, &consumer), L"");
        EXPECT_EQ(counters.created(), created + 2);
        EXPECT_EQ(counters.tornDown(), tornDown + 2);
        EXPECT_TRUE(consumer.texts.empty()) << "no error text, nothing consumed";
        EXPECT_EQ(inventory.getLastError(), L"");
    }
    std::string log = LogCapture::instance().recordsSinceMark();
    EXPECT_EQ(log.find("Inconsistent"), std::string::npos) << log;
    // The "uninitialized" message must come after the "Uninitializing" message, so the search for
    // it starts at the first one's position.
    size_t first = log.find("message=Uninitializing Graal VM library\n");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("message=Graal VM library uninitialized\n", first), std::string::npos) << log;
    EXPECT_NE(log.find("message=Inventory library unloaded\n"), std::string::npos) << log;
}

// The shipped library answers a found home without an error; a build that
// keeps the unreadable root's text next to the home shows that the adapter
// passes both on.
TEST_F(InventoryAdapter, AHomeWithAnErrorTextPassesBoth) {
    TempDir root;
    makeJavaHome(root.path() / "jdk", releaseFor("17").c_str());
    writeText(root.path() / "plain-file", "x");
    // The roots list joins two entries with a colon: the directory with the home, then a plain
    // file that cannot be read as a directory.
    std::string roots = root.path().string() + ":" + (root.path() / "plain-file").string();
    ScopedEnv env("INVENTORY_JAVA_ROOTS", roots.c_str());

    GraalAdapter adapter(wide(INVENTORY_KEEP_ROOT_ERRORS), factory->getSystemUtils());
    Inventory inventory(&adapter, factory);
    inventory.load();
    RecordingConsumer consumer;
    EXPECT_EQ(inventory.findJava(11, &consumer), wide((root.path() / "jdk").c_str()));
    // The library gives this error in narrow form; the consumer gets it unchanged and the
    // inventory keeps it as wide text.
    std::string error =
        "Cannot read Java root directory '" + (root.path() / "plain-file").string() + "': Not a directory";
    ASSERT_EQ(consumer.texts.size(), 1u);
    EXPECT_EQ(consumer.texts[0], error);
    EXPECT_EQ(inventory.getLastError(), toWide(error));
}

// The shipped library reports no home together with one error text; the exact wording is not
// pinned here.
TEST_F(InventoryAdapter, NoHomeWithAnErrorText) {
    TempDir root;
    writeText(root.path() / "plain-file", "x");
    ScopedEnv env("INVENTORY_JAVA_ROOTS", (root.path() / "plain-file").c_str());

    GraalAdapter adapter(wide(INVENTORY_LIBRARY), factory->getSystemUtils());
    Inventory inventory(&adapter, factory);
    inventory.load();
    RecordingConsumer consumer;
    EXPECT_EQ(inventory.findJava(11, &consumer), L"");
    ASSERT_EQ(consumer.texts.size(), 1u);
    EXPECT_NE(inventory.getLastError(), L"");
}

TEST_F(InventoryAdapter, IsolateLeftOpenIsLoggedAtDestruction) {
    IsolateCounters counters;
    GraalIsolateThread* leftOpen = nullptr;
    {
        GraalAdapter adapter(wide(INVENTORY_COUNTING), factory->getSystemUtils());
        adapter.load();
        // Creates an isolate directly and never tears it down, so the adapter's destructor sees a
        // count of one.
        leftOpen = adapter.createIsolateAndAttache();
        ASSERT_NE(leftOpen, nullptr);
    }
    std::string log = LogCapture::instance().recordsSinceMark();
    EXPECT_NE(log.find("level=ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("func=~GraalAdapter,message=Inconsistent Graal isolates count createdIsolatesCounter=1\n"),
              std::string::npos)
        << log;
    // The adapter is gone, but the counters' handle keeps the library loaded, so the open isolate
    // can still be torn down through it.
    counters.tearDown(leftOpen);
}

TEST_F(InventoryAdapter, GuardTearsDownAlsoANullThreadSafely) {
    IsolateCounters counters;
    GraalAdapter adapter(wide(INVENTORY_COUNTING), factory->getSystemUtils());
    adapter.load();
    {
        // The guard creates an isolate when it is built and tears it down at the end of the scope,
        // which returns the balance to zero.
        GraalIsolateThreadGuard guard(&adapter);
        EXPECT_NE(guard.getThread(), nullptr);
        EXPECT_EQ(counters.created() - counters.tornDown(), 1);
    }
    EXPECT_EQ(counters.created() - counters.tornDown(), 0);
    // A null thread passed to tearDownIsolate must not crash.
    adapter.tearDownIsolate(nullptr);

    // This adapter is never loaded, so the guard gets no thread; its destructor then runs at the
    // end of the test with a null thread.
    GraalAdapter notLoaded(wide(INVENTORY_COUNTING), factory->getSystemUtils());
    GraalIsolateThreadGuard guard(&notLoaded);
    EXPECT_EQ(guard.getThread(), nullptr);
}
