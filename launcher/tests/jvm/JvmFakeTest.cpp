// The JVM manager, the method caller and the JNI wrappers against the
// stand-in libjvm, which gives results a real runtime does not give on demand
// and reports JNI misuse (calls made while an exception is pending, global
// references never deleted).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "JMethodCaller.h"
#include "JavaVmManager.h"
#include "JvmEnv.h"
#include "JvmTestSupport.h"
#include "LauncherJavaMethodInvocationException.h"
#include "StringUtils.h"

namespace {

const std::wstring FAKE = toWide(FAKE_LIBJVM);
// Dotted service name; the messages below show the manager turning it into the slash form, such as
// fixture/jvm/FakeService.
const wchar_t* const SERVICE = L"fixture.jvm.FakeService";

// An inspection function of the stand-in library (loaded by the manager).
template <typename F>
F fakeFunction(const char* name) {
    // RTLD_NOLOAD only returns a handle when the library is already mapped (by SetUp and the
    // manager), so this never loads a second copy; a null handle fails the test and yields a null
    // function.
    void* handle = dlopen(FAKE_LIBJVM, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    void* symbol = handle == nullptr ? nullptr : dlsym(handle, name);
    // This dlclose only drops the reference taken just above; the fixture's own handle keeps the
    // library mapped, so the symbol stays callable.
    if (handle != nullptr) {
        dlclose(handle);
    }
    // F must match the real signature of the named function, because the pointer is cast without
    // any check.
    return reinterpret_cast<F>(symbol);
}

int violations() {
    return fakeFunction<int (*)()>("fakejvm_violations")();
}

int globalRefs() {
    return fakeFunction<int (*)()>("fakejvm_global_refs")();
}

std::string threadNames() {
    char buffer[1024];
    fakeFunction<void (*)(char*, size_t)>("fakejvm_thread_names")(buffer, sizeof(buffer));
    return buffer;
}

// Last Java call, with the method and its arguments joined by '|', e.g. start("x", "y z") reads
// "start|x|y z".
std::string lastCall() {
    char buffer[1024];
    fakeFunction<void (*)(char*, size_t)>("fakejvm_last_call")(buffer, sizeof(buffer));
    return buffer;
}

// load() that is expected to fail: returns the exception.
LauncherException loadFailure(JavaVmManager& manager, const std::wstring& library,
                              const std::vector<std::wstring>& dependencies = {}) {
    try {
        manager.load({}, library, dependencies);
    } catch (const LauncherException& e) {
        return e;
    }
    // Reached only when load() returned normally; the empty code-0 exception only satisfies the
    // return type.
    ADD_FAILURE() << "load succeeded";
    return LauncherException(0, L"");
}

// get() rethrows whatever the call thread stored in the future, so failures reported
// asynchronously can be checked like synchronous ones.
template <typename Future>
LauncherException futureFailure(Future& future) {
    try {
        future.get();
    } catch (const LauncherException& e) {
        return e;
    }
    ADD_FAILURE() << "the call succeeded";
    return LauncherException(0, L"");
}

class FakeJvmTest : public ::testing::Test {
protected:
    // The test holds the library too, so its inspection functions stay
    // reachable after the manager has unloaded it.
    void SetUp() override {
        library = dlopen(FAKE_LIBJVM, RTLD_NOW);
        ASSERT_NE(library, nullptr);
        for (const char* name : {"FAKE_JVM_RESULT", "FAKE_JVM_MODE", "FAKE_JVM_FEATURE", "FAKE_JVM_JAVA_VERSION",
                                 "FAKE_JVM_START_SLEEP_MS", "FAKE_JVM_START_THROWS"}) {
            unsetenv(name);
        }
    }

    void TearDown() override {
        // Balances SetUp's dlopen; the handle is null only when SetUp's assertion already failed.
        if (library != nullptr) {
            dlclose(library);
        }
    }

    void* library = nullptr;
};

} // namespace

// Creation codes map to exit codes: -3 becomes 6 with the version text; every other code becomes 4
// with "Error N: " and a description, and an unknown code such as 7 gets "#bad code#"; no JVM
// exists, so nothing is destroyed.
TEST_F(FakeJvmTest, CreationResultsMapToExitCodesWithoutDestroyingAnything) {
    // result is the value given to FAKE_JVM_RESULT, code the expected exception code, text the
    // whole expected message.
    struct Case {
        const char* result;
        int code;
        std::wstring text;
    };
    // Shared tail of every message; the "9" in "JVM 9" is the minimum version passed to the
    // manager below.
    const std::wstring lib = L"library '" + FAKE + L"'.";
    const std::vector<Case> cases = {
        {"-3", 6,
         L"Cannot create JVM 9 instance with " + lib + L" Java version is not sufficient for the application."},
        {"-1", 4, L"Cannot create JVM 9 instance with " + lib + L" Error -1: unknown error"},
        {"-6", 4, L"Cannot create JVM 9 instance with " + lib + L" Error -6: invalid arguments"},
        {"7", 4, L"Cannot create JVM 9 instance with " + lib + L" Error 7: #bad code#"},
    };
    // Capture begins before the loop, so all four failures are in one log.
    const std::string log = startTestLog();
    for (const Case& c : cases) {
        setenv("FAKE_JVM_RESULT", c.result, 1);
        // A new manager per case, so one failed load cannot affect the next.
        JavaVmManager manager(SERVICE, 9);
        const LauncherException e = loadFailure(manager, FAKE);
        EXPECT_EQ(e.getCode(), c.code) << c.result;
        EXPECT_EQ(e.getMessage(), c.text);
        EXPECT_EQ(manager.getJavaVM(), nullptr);
    }
    const std::string text = readTestLog(log);
    // The raw creation result is logged as code=N, both for a known code (-3) and an unknown one
    // (7).
    EXPECT_NE(text.find("code=-3"), std::string::npos);
    EXPECT_NE(text.find("code=7"), std::string::npos);
    // No case reached JVM destruction, since creation itself failed.
    EXPECT_EQ(text.find("Destroying JVM."), std::string::npos);
}

// java8 mode gives the version only as the java.version property: "1.8.0_292" passes a minimum of
// 8 and fails 9, "11.0.2" passes 11, "17-ea" fails 18; unparseable "abc" and "1.x" are accepted
// even against 65535 and 100.
TEST_F(FakeJvmTest, Java8IsJudgedByTheVersionProperty) {
    struct Case {
        const char* version;
        int minimal;
        int code;
    };
    const std::vector<Case> cases = {
        {"1.8.0_292", 8, 0}, {"1.8.0_292", 9, 6}, {"1.7.0", 8, 6}, {"11.0.2", 11, 0},
        {"17-ea", 18, 6},    {"abc", 65535, 0},   {"1.x", 100, 0},
    };
    setenv("FAKE_JVM_MODE", "java8", 1);
    const std::string log = startTestLog();
    for (const Case& c : cases) {
        setenv("FAKE_JVM_JAVA_VERSION", c.version, 1);
        JavaVmManager manager(SERVICE, c.minimal);
        // An accepted version leaves a live JVM, so the case unloads it before the next manager
        // loads.
        if (c.code == 0) {
            EXPECT_NO_THROW(manager.load({}, FAKE, {})) << c.version;
            manager.unload();
        } else {
            const LauncherException e = loadFailure(manager, FAKE);
            EXPECT_EQ(e.getCode(), c.code) << c.version;
            EXPECT_EQ(manager.getJavaVM(), nullptr);
        }
    }
    const std::string text = readTestLog(log);
    // Only the two unparseable strings log the parse failure, and the raw value is logged too, as
    // in "Version=1.x".
    EXPECT_EQ(countOf(text, "Cannot parse java.lang.System.getProperty(java.version) result"), 2u);
    EXPECT_NE(text.find("Version=1.x"), std::string::npos);
}

// FAKE_JVM_FEATURE sets the value Runtime.version().feature() reports: 11 meets a minimum of 11,
// but not 12, where the created JVM is refused with code 6.
TEST_F(FakeJvmTest, FeatureVersionDecidesAndARefusedJvmIsDestroyed) {
    setenv("FAKE_JVM_FEATURE", "11", 1);
    {
        JavaVmManager manager(SERVICE, 11);
        manager.load({}, FAKE, {});
        EXPECT_NE(manager.getJavaVM(), nullptr);
        // Checking the version on an accepted JVM leaves no JNI misuse.
        EXPECT_EQ(violations(), 0);
    }
    JavaVmManager manager(SERVICE, 12);
    const LauncherException e = loadFailure(manager, FAKE);
    EXPECT_EQ(e.getCode(), 6);
    EXPECT_EQ(e.getMessage(), L"Cannot create JVM 12 instance with library '" + FAKE +
                                  L"'. Java version is not sufficient for the application.");
    EXPECT_EQ(manager.getJavaVM(), nullptr);
}

// nofeature mode drops Runtime$Version.feature, so the version check itself fails: code 5 and
// "Error 0" with the JNI lookup text.
TEST_F(FakeJvmTest, RuntimeVersionWithoutFeatureFailsWithCode5AfterDestroyingTheJvm) {
    setenv("FAKE_JVM_MODE", "nofeature", 1);
    JavaVmManager manager(SERVICE, 8);
    const LauncherException e = loadFailure(manager, FAKE);
    EXPECT_EQ(e.getCode(), 5);
    EXPECT_EQ(e.getMessage(), L"Cannot create JVM 8 instance with library '" + FAKE +
                                  L"'. Error 0: Cannot find function 'feature' in class 'java/lang/Runtime$Version'");
    EXPECT_EQ(manager.getJavaVM(), nullptr);
}

// Every case fails before a JVM is created: bad ELF class, missing entry point, unloadable file,
// missing dependency, absent file.
TEST_F(FakeJvmTest, LibraryProblemsBeforeCreation) {
    const std::string dir = makeTempDir();
    // A header from elfHeader(1) plus padding; the 64-bit check refuses it with code 2 before any
    // dlopen.
    writeFile(dir + "/lib32.so", elfHeader(1) + std::string(64, '\0'));
    {
        JavaVmManager manager(SERVICE, 8);
        const LauncherException e = loadFailure(manager, toWide(dir + "/lib32.so"));
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_EQ(e.getMessage(), toWide("'" + dir + "/lib32.so' is not a 64-bit library"));
    }
    {
        JavaVmManager manager(SERVICE, 8);
        // This library loads but has no JNI_CreateJavaVM, which gives code 4.
        const LauncherException e = loadFailure(manager, toWide(NOCREATE_LIBJVM));
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage(), L"JVM library '" + toWide(NOCREATE_LIBJVM) + L"' has no JNI_CreateJavaVM function");
    }
    {
        // elfHeader(2) passes the 64-bit check but is no loadable library; only the prefix is
        // compared, since the rest is the dynamic loader's error text.
        writeFile(dir + "/broken.so", elfHeader(2) + std::string(64, '\0'));
        JavaVmManager manager(SERVICE, 8);
        const LauncherException e = loadFailure(manager, toWide(dir + "/broken.so"));
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage().find(toWide("Cannot load JVM library from '" + dir + "/broken.so'. Error: ")), 0u);
    }
    {
        JavaVmManager manager(SERVICE, 8);
        // Dependencies are loaded before the JVM library, so the missing one fails with code 4 and
        // its own path.
        const LauncherException e = loadFailure(manager, FAKE, {toWide(dir + "/missing-dependency.so")});
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage().find(
                      toWide("Cannot load JVM library dependency " + dir + "/missing-dependency.so. Error: ")),
                  0u);
    }
    {
        // An unreadable path is the file check's own error.
        JavaVmManager manager(SERVICE, 8);
        const LauncherException e = loadFailure(manager, toWide(dir + "/absent.so"));
        EXPECT_EQ(e.getCode(), 20);
    }
}

// Once start() has run, start() and load() both throw code 21 on the calling thread; stop() runs
// once on its own named thread, and a second stop() throws code 21 too.
TEST_F(FakeJvmTest, StartRunsOnANamedThreadAndCleansUp) {
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    // Each argument reaches Java whole, so "y z" stays a single argument in "start|x|y z".
    std::future<void> started = manager.start({L"x", L"y z"}, {{L"daemon", false}}, {}, nullptr);
    // get() waits until the start thread has finished the call.
    started.get();
    for (const auto& again : std::vector<std::function<void()>>{
             [&manager] { manager.start({}, {}, {}, nullptr); },
             [&manager] { manager.load({}, FAKE, {}); },
         }) {
        try {
            again();
            ADD_FAILURE();
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), 21);
        }
    }
    EXPECT_EQ(lastCall(), "start|x|y z");
    EXPECT_EQ(threadNames(), "launcher-start-thread;");
    // false asks for the plain stop method, which the service has; true asks for stopFast, which
    // it lacks.
    EXPECT_TRUE(manager.isStopMethodExists({}, false));
    EXPECT_FALSE(manager.isStopMethodExists({}, true));
    std::future<void> stopped = manager.stop({L"s"}, nullptr, false);
    stopped.get();
    EXPECT_EQ(lastCall(), "stop|s");
    // Each call thread attaches under its own name, appended in run order.
    EXPECT_EQ(threadNames(), "launcher-start-thread;launcher-stop-thread;");
    try {
        // Refused with code 21 because stop() has already been called, whatever the fast flag.
        manager.stop({}, nullptr, true);
        ADD_FAILURE();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 21);
        EXPECT_EQ(e.getMessage(), L"Illegal Daemon state: stop() called twice");
    }
    // After unload, no call broke a JNI rule and every global reference taken by the callers has
    // been deleted.
    manager.unload();
    EXPECT_EQ(violations(), 0);
    EXPECT_EQ(globalRefs(), 0);
}

// An unknown service class fails start() synchronously with code 7, shows the name in slash form,
// and attaches no thread.
TEST_F(FakeJvmTest, MissingServiceClassIsCode7AndStartsNoThread) {
    JavaVmManager manager(L"fixture.jvm.Nope", 8);
    manager.load({}, FAKE, {});
    try {
        manager.start({}, {}, {}, nullptr);
        ADD_FAILURE();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_EQ(e.getMessage(), L"Cannot find Java class fixture/jvm/Nope");
    }
    // With the class missing, the stop check answers false instead of throwing.
    EXPECT_FALSE(manager.isStopMethodExists({}, false));
    EXPECT_EQ(threadNames(), "");
    EXPECT_EQ(violations(), 0);
}

TEST_F(FakeJvmTest, JavaExceptionArrivesAsInvocationExceptionWithItsText) {
    setenv("FAKE_JVM_START_THROWS", "1", 1);
    const std::string log = startTestLog();
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    std::future<void> started = manager.start({}, {}, {}, nullptr);
    try {
        started.get();
        ADD_FAILURE();
    } catch (const LauncherJavaMethodInvocationException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getMessage(), L"Java exception while invoking fixture/jvm/FakeService.start: "
                                  L"java.lang.RuntimeException: boom\n"
                                  L"    fixture.jvm.FakeService.start(FakeService.java:1)");
    }
    manager.unload();
    const std::string text = readTestLog(log);
    // The value begins with a line separator (the log may write it escaped).
    EXPECT_TRUE(hasRecordValue(text,
                               "JMethod thrown callingClassName=fixture/jvm/FakeService, callingMethodName=start, "
                               "javaExceptionMessage=",
                               "java.lang.RuntimeException: boom"));
    // The start thread also logs that it ended with an exception.
    EXPECT_NE(text.find("Thread finished exceptionally"), std::string::npos);
    // The Java exception was cleared before any further JNI call, and no global reference is left.
    EXPECT_EQ(violations(), 0);
    EXPECT_EQ(globalRefs(), 0);
}

// The outcome is published before the finished callback runs: the callback
// waits until the test has seen the future ready, which would never happen
// if the outcome came after it.
TEST_F(FakeJvmTest, FutureIsReadyBeforeTheFinishedCallbackRuns) {
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    // Promises sit in shared_ptr so the callback's copies keep them valid; the shared_future can
    // be copied into the lambda.
    auto futureSeen = std::make_shared<std::promise<void>>();
    std::shared_future<void> seen = futureSeen->get_future().share();
    auto callbackSawFuture = std::make_shared<std::promise<bool>>();
    std::future<bool> callbackResult = callbackSawFuture->get_future();
    // The callback blocks for up to 20 seconds until the test signals that the future was ready,
    // and reports whether that signal came.
    std::future<void> started = manager.start({}, {}, {}, [seen, callbackSawFuture] {
        callbackSawFuture->set_value(seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    });
    // Both waits stop after 20 seconds, so a wrong order fails the test instead of hanging it.
    ASSERT_EQ(started.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Sent only after the future is ready, which releases the callback.
    futureSeen->set_value();
    EXPECT_TRUE(callbackResult.get());
}

// The call thread owns what it uses: the caller may go while it runs.
TEST_F(FakeJvmTest, CallerDestroyedWhileItsThreadRuns) {
    setenv("FAKE_JVM_START_SLEEP_MS", "300", 1);
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    variants.emplace_back(new SingleArgumentMethodVariant(L"start", {L"a", L"b"}));
    auto callbackRan = std::make_shared<std::promise<void>>();
    std::future<void> callbackDone = callbackRan->get_future();
    // The final flag is true for start calls and false for stop calls throughout these tests.
    auto caller = std::make_unique<JMethodCaller>(
        manager.getJavaVM(), L"fixture/jvm/FakeService", "launcher-start-thread", std::move(variants),
        [callbackRan] { callbackRan->set_value(); }, true);
    std::future<void> done = caller->start();
    // Reset before get(), while the thread is still asleep in start.
    caller.reset();
    done.get();
    EXPECT_EQ(lastCall(), "start|a|b");
    // The finished callback still runs after its caller is gone.
    EXPECT_EQ(callbackDone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    manager.unload();
    EXPECT_EQ(globalRefs(), 0);
}

// A caller runs once: the second start() throws code 21 on the calling thread, and the first
// future still completes normally.
TEST_F(FakeJvmTest, SecondStartOfACallerIsCode21AndTheFirstFutureIsUnaffected) {
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    variants.emplace_back(new SingleArgumentMethodVariant(L"stop", {}));
    JMethodCaller caller(manager.getJavaVM(), L"fixture/jvm/FakeService", "launcher-stop-thread", std::move(variants),
                         nullptr, false);
    std::future<void> first = caller.start();
    try {
        caller.start();
        ADD_FAILURE();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 21);
        EXPECT_EQ(e.getMessage(), L"Cannot run JMethodCaller twice");
    }
    first.get();
}

// Variants are tried in order; when none exists the future fails with code 8, listing each
// variant's name separated by ", " (here "begin, begin"); a missing stop method is code 9.
TEST_F(FakeJvmTest, MissingMethodsAreCode8ForStartAnd9ForStop) {
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    {
        std::vector<std::unique_ptr<IMethodVariant>> variants;
        variants.emplace_back(new TwoArgumentsMethodVariant(L"begin", {}, {}, {}));
        variants.emplace_back(new SingleArgumentMethodVariant(L"begin", {}));
        JMethodCaller caller(manager.getJavaVM(), L"fixture/jvm/FakeService", "launcher-start-thread",
                             std::move(variants), nullptr, true);
        std::future<void> done = caller.start();
        const LauncherException e = futureFailure(done);
        EXPECT_EQ(e.getCode(), 8);
        EXPECT_EQ(e.getMessage(), L"Cannot find any method of: begin, begin");
    }
    // A normal start on the manager still works after the failed caller.
    std::future<void> started = manager.start({}, {}, {}, nullptr);
    started.get();
    EXPECT_FALSE(manager.isStopMethodExists({}, true));
    std::future<void> stopped = manager.stop({}, nullptr, true);
    const LauncherException e = futureFailure(stopped);
    EXPECT_EQ(e.getCode(), 9);
    EXPECT_EQ(e.getMessage(), L"Cannot find method stopFast");
    manager.unload();
    EXPECT_EQ(violations(), 0);
    EXPECT_EQ(globalRefs(), 0);
}

namespace {
// Counts exit-callback calls from both hooks; read only by the hook test below.
std::atomic<int> exitCallbacks{0};
void countExit() {
    ++exitCallbacks;
}
} // namespace

// setExitHook is static and outlives the manager, so the test resets it to nullptr at the end.
TEST_F(FakeJvmTest, ExitAndAbortHooksLogCallTheCallbackAndCloseTheLog) {
    const std::string log = startTestLog();
    JavaVmManager::setExitHook(&countExit);
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    ASSERT_EQ(fakeFunction<int (*)(jint)>("fakejvm_run_exit_hook")(3), 1);
    EXPECT_EQ(exitCallbacks.load(), 1);
    const std::string text = readFile(log);
    EXPECT_NE(text.find("func=JvmSystemExitHook,message=JVM exited with nonzero exit code pid="), std::string::npos);
    // The exit code follows the pid and ends the record.
    EXPECT_NE(text.find(", exitCode=3\n"), std::string::npos);
    // The log is shut down: later records are discarded.
    ASSERT_EQ(fakeFunction<int (*)()>("fakejvm_run_abort_hook")(), 1);
    EXPECT_EQ(exitCallbacks.load(), 2);
    // The log is unchanged, so the abort record was dropped after the exit hook closed the log,
    // while the callback still ran (count 2).
    EXPECT_EQ(readFile(log), text);
    JavaVmManager::setExitHook(nullptr);
}

// With the log still open, the abort hook logs "JVM halted" and has no exit-code field.
TEST_F(FakeJvmTest, AbortHookLogsJvmHalted) {
    const std::string log = startTestLog();
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    ASSERT_EQ(fakeFunction<int (*)()>("fakejvm_run_abort_hook")(), 1);
    const std::string text = readFile(log);
    EXPECT_NE(text.find("func=JvmAbortHook,message=JVM halted pid="), std::string::npos);
    EXPECT_EQ(text.find("exitCode"), std::string::npos);
}

// Options are logged one per record, with the keyStorePassword property's value replaced by ***; a
// second unload does nothing, so the destroy records appear once.
TEST_F(FakeJvmTest, LogShowsOptionsWithSecretsMaskedAndTheUnloadRecordsOnce) {
    const std::string log = startTestLog();
    JavaVmManager manager(SERVICE, 8);
    manager.load({L"-Xmx64m", L"-Djavax.net.ssl.keyStorePassword=hunter2"}, FAKE, {});
    manager.unload();
    manager.unload();
    const std::string text = readTestLog(log);
    // A plain option is logged as is; the masked one below appears in quotes.
    EXPECT_NE(text.find("message=JVM argument JVM argument=-Xmx64m\n"), std::string::npos);
    EXPECT_NE(text.find("JVM argument='-Djavax.net.ssl.keyStorePassword=***'"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(countOf(text, "Destroying JVM."), 1u);
    EXPECT_EQ(countOf(text, "JVM destroyed"), 1u);
}

// With _JAVA_SR_SIGNUM unset, load() sets it to 40 before creating the JVM, so the JVM's
// suspend/resume signal is not SIGUSR2.
TEST_F(FakeJvmTest, SuspendResumeSignalMovesOffSigusr2UnlessSet) {
    unsetenv("_JAVA_SR_SIGNUM");
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    // The variable stays in this process's environment after the test.
    ASSERT_NE(std::getenv("_JAVA_SR_SIGNUM"), nullptr);
    EXPECT_STREQ(std::getenv("_JAVA_SR_SIGNUM"), "40");
}

TEST_F(FakeJvmTest, SuspendResumeSignalSetByTheUserIsKept) {
    // A value the user set is left unchanged by load().
    setenv("_JAVA_SR_SIGNUM", "45", 1);
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    EXPECT_STREQ(std::getenv("_JAVA_SR_SIGNUM"), "45");
}

TEST_F(FakeJvmTest, JvmEnvAttachRules) {
    JavaVmManager manager(SERVICE, 8);
    manager.load({}, FAKE, {});
    JavaVM* jvm = manager.getJavaVM();
    // The creating thread is attached: a new-thread env is refused, the
    // existing attachment is used and never detached.
    try {
        // JNI_CreateJavaVM attached the creating thread, so attaching it again under a new name is
        // refused with code 21.
        JvmEnv::createNewThread(jvm, "again");
        ADD_FAILURE();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 21);
    }
    // This env only borrows the existing attachment, so destroying it does not detach the thread.
    EXPECT_FALSE(JvmEnv::attachToExistingThread(jvm)->isAttachedHere());
    EXPECT_NE(JvmEnv::attachToExistingThread(jvm)->getEnv(), nullptr);

    // On a thread that is not attached, attachToExistingThread throws code 21, while
    // createNewThread attaches under the given name and detaches when destroyed.
    std::thread other([jvm] {
        try {
            JvmEnv::attachToExistingThread(jvm);
            ADD_FAILURE();
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), 21);
        }
        std::unique_ptr<JvmEnv> env = JvmEnv::createNewThread(jvm, "worker-thread");
        EXPECT_TRUE(env->isAttachedHere());
        // tryFindClass returns a null JniClass and leaves the Java exception pending for the
        // caller to check and clear.
        JniClass missing = env->tryFindClass("no/Such");
        EXPECT_TRUE(missing.isNull());
        EXPECT_TRUE(env->exceptionCheck());
        env->exceptionClear();
        // findClass turns the failure into code 5 and clears the pending exception, as the next
        // check shows.
        try {
            env->findClass("no/Such");
            ADD_FAILURE();
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), 5);
            EXPECT_EQ(e.getMessage(), L"Cannot find Java class no/Such");
        }
        EXPECT_FALSE(env->exceptionCheck());
        JniClass service = env->findClass("fixture/jvm/FakeService");
        // A missing static method gives false without leaving an exception pending.
        EXPECT_FALSE(service.hasStaticMethod(L"nothing", "()V"));
        EXPECT_FALSE(env->exceptionCheck());
        // The global reference is queued on the env and deleted when the env is destroyed, which
        // the globalRefs() check after join confirms.
        env->deleteGlobalRefLater(service.newGlobalRef());
        JniEntity moved = env->newString(L"x");
        // Moving leaves the source null, so one owner alone releases the reference.
        JniEntity target(std::move(moved));
        EXPECT_TRUE(moved.isNull());
        EXPECT_FALSE(target.isNull());
    });
    other.join();
    // The worker thread's env deleted its global reference and detached on destruction.
    EXPECT_EQ(globalRefs(), 0);
    // Only the worker appears: the main thread was attached at creation, not through a named
    // attach.
    EXPECT_EQ(threadNames(), "worker-thread;");
    manager.unload();
    EXPECT_EQ(violations(), 0);
}
