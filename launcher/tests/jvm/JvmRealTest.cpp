// The JVM manager and the method caller with the real JDK 17 libjvm.so and
// the fixture classes of package fixture.jvm. A JVM can be created once per
// process; every test case runs in its own process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "JMethodCaller.h"
#include "JavaVmManager.h"
#include "JvmEnv.h"
#include "JvmTestSupport.h"
#include "LauncherJavaMethodInvocationException.h"
#include "Logger.h"
#include "StringUtils.h"

namespace {

// Path of the real libjvm used by every test here.
const std::wstring LIBJVM = toWide(TEST_LIBJVM);

// Every JVM here gets the fixture classpath and a 128 MB heap cap.
std::vector<std::wstring> fixtureOptions() {
    return {L"-Djava.class.path=" + toWide(JVM_FIXTURE_CLASSPATH), L"-Xmx128m"};
}

// What the fixture services recorded, one line per call.
std::wstring recorderEvents(JavaVM* jvm) {
    // The calling thread must already be attached; attachToExistingThread throws code 21
    // otherwise. In these tests it is the thread that created the JVM.
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(jvm);
    JniClass recorder = env->findClass("fixture/jvm/Recorder");
    JniEntity events = recorder.callStaticObjectMethod("events", "()Ljava/lang/String;");
    std::wstring text;
    // getString returns false on failure, which fails the test while still returning the text
    // read.
    EXPECT_TRUE(env->getString(static_cast<jstring>(events.get()), text));
    return text;
}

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

// A one-variant caller named like the manager's threads; it is destroyed on return, while the call
// thread keeps running, and synchronous failures such as a missing class leave through
// caller.start().
std::future<void> startCaller(JavaVM* jvm, const wchar_t* className, const wchar_t* method, bool isStart,
                              std::vector<std::wstring> args = {}) {
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    variants.emplace_back(new SingleArgumentMethodVariant(method, std::move(args)));
    JMethodCaller caller(jvm, className, isStart ? "launcher-start-thread" : "launcher-stop-thread",
                         std::move(variants), nullptr, isStart);
    return caller.start();
}

} // namespace

// A two-argument start gets the arguments and a map with Boolean values for boolean properties and
// Path values for path properties, with non-ASCII text intact.
TEST(RealJvm, TwoArgumentStartGetsTheMapAndTheArguments) {
    const std::string log = startTestLog();
    // Dotted name; a minimum of 17 passes on this JDK.
    JavaVmManager manager(L"fixture.jvm.TwoArgService", 17);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({L"a", L"b c", L"a\U0001F600z"}, {{L"quiet", true}, {L"daemon", false}},
                                              {{L"instance.root", L"/srv/inst x"}}, nullptr);
    started.get();
    EXPECT_EQ(recorderEvents(manager.getJavaVM()),
              L"start2|thread=launcher-start-thread|daemon=false|loader=service|args=3[a:1][b c:3][a\U0001F600z:3]"
              L"|map=java.util.HashMap{daemon=Boolean:false}{instance.root=Path:/srv/inst x}{quiet=Boolean:true}\n");
    manager.unload();
    const std::string text = readTestLog(log);
    // The log lists booleans sorted with TRUE/FALSE, paths as "name = value;", and arguments
    // joined by ';', non-ASCII written as UTF-8 bytes.
    EXPECT_NE(
        text.find(
            "Do call JMethod class=fixture/jvm/TwoArgService, method=start, booleanProperties='daemon = "
            "FALSE;quiet = TRUE;', pathProperties='instance.root = /srv/inst x;', args=a;b c;a\xF0\x9F\x98\x80z;"),
        std::string::npos);
    EXPECT_NE(text.find("JMethod called successfully class=fixture/jvm/TwoArgService, jmethod=start"),
              std::string::npos);
}

TEST(RealJvm, OneArgumentStartGetsTheArgumentsAlone) {
    const std::string log = startTestLog();
    // The slash form of the class name is accepted too.
    JavaVmManager manager(L"fixture/jvm/OneArgService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({}, {{L"daemon", true}}, {{L"instance.root", L"/x"}}, nullptr);
    started.get();
    // A one-argument start gets no properties; the recorded daemon field stays false although the
    // daemon property is true.
    EXPECT_EQ(recorderEvents(manager.getJavaVM()),
              L"start1|thread=launcher-start-thread|daemon=false|loader=service|args=0\n");
    EXPECT_TRUE(manager.isStopMethodExists({}, false));
    EXPECT_FALSE(manager.isStopMethodExists({}, true));
    manager.unload();
    const std::string text = readTestLog(log);
    // The two-argument variant is tried and refused before the single-argument one is called, as
    // the order checks show.
    const size_t tried = text.find("Try to use variant of jmethod variant=TwoArgumentsMethodVariant(start)");
    const size_t refused = text.find("Unable to use variant of jmethod variant=TwoArgumentsMethodVariant(start)");
    const size_t called = text.find("Going to call JMethod in a separate thread class=fixture/jvm/OneArgService, "
                                    "variant=SingleArgumentMethodVariant(start)");
    ASSERT_NE(tried, std::string::npos);
    ASSERT_NE(refused, std::string::npos);
    ASSERT_NE(called, std::string::npos);
    EXPECT_LT(tried, refused);
    EXPECT_LT(refused, called);
    EXPECT_NE(text.find("Do call JMethod class=fixture/jvm/OneArgService, method=start, args=\n"), std::string::npos);
}

// Each load failure is code 7 from start(): missing class, failing static initialiser and bad
// class format each get their own message.
TEST(RealJvm, ServiceClassLoadFailuresAreCode7) {
    JavaVmManager manager(L"fixture.jvm.OneArgService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"fixture/jvm/Missing", L"Cannot find Java class fixture/jvm/Missing"},
        {L"fixture/jvm/BadInitService", L"Cannot load Java class fixture/jvm/BadInitService."},
        {L"fixture/jvm/BadFormatService",
         L"Cannot load Java class fixture/jvm/BadFormatService. Incorrect class format."},
    };
    for (const auto& c : cases) {
        try {
            startCaller(manager.getJavaVM(), c.first.c_str(), L"start", true);
            ADD_FAILURE() << toUtf8(c.first);
        } catch (const LauncherException& e) {
            EXPECT_EQ(e.getCode(), 7);
            EXPECT_EQ(e.getMessage(), c.second);
        }
        // After each case the main thread has no Java exception pending.
        std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(manager.getJavaVM());
        EXPECT_FALSE(env->exceptionCheck());
    }
}

// With neither method present, start fails through its future with code 8 listing both variants,
// and stop with code 9.
TEST(RealJvm, MissingStartAndStopMethods) {
    JavaVmManager manager(L"fixture.jvm.NoMethodsService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({}, {}, {}, nullptr);
    const LauncherException startError = futureFailure(started);
    EXPECT_EQ(startError.getCode(), 8);
    EXPECT_EQ(startError.getMessage(), L"Cannot find any method of: start, start");
    EXPECT_FALSE(manager.isStopMethodExists({}, false));
    std::future<void> stopped = manager.stop({}, nullptr, false);
    const LauncherException stopError = futureFailure(stopped);
    EXPECT_EQ(stopError.getCode(), 9);
    EXPECT_EQ(stopError.getMessage(), L"Cannot find method stop");
}

// The description gives the exception, its frames indented by four spaces, then "Caused by: " for
// each cause, with no trailing newline.
TEST(RealJvm, JavaExceptionsCarryTheirCauseChain) {
    const std::string log = startTestLog();
    JavaVmManager manager(L"fixture.jvm.ThrowingService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({}, {}, {}, nullptr);
    try {
        started.get();
        ADD_FAILURE();
    } catch (const LauncherJavaMethodInvocationException& e) {
        const std::wstring& text = e.getMessage();
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(text.find(L"Java exception while invoking fixture/jvm/ThrowingService.start: "
                            L"java.lang.IllegalStateException: outer\n"
                            L"    fixture.jvm.ThrowingService.start(ThrowingService.java:"),
                  0u)
            << toUtf8(text);
        EXPECT_NE(text.find(L"\nCaused by: java.io.IOException: inner\n"
                            L"    fixture.jvm.ThrowingService.fail(ThrowingService.java:"),
                  std::wstring::npos);
        EXPECT_NE(text.back(), L'\n');
    }

    // Non-ASCII exception text survives; a cause chain that loops ends.
    std::future<void> stopped = startCaller(manager.getJavaVM(), L"fixture/jvm/ThrowingService", L"stop", false);
    const LauncherException stopError = futureFailure(stopped);
    EXPECT_EQ(stopError.getCode(), 5);
    EXPECT_NE(stopError.getMessage().find(L": java.lang.UnsupportedOperationException: no stop \u00e9\U0001F600\n"),
              std::wstring::npos);
    // stopFast's chain loops back to its first exception; a and b are each printed once, so
    // exactly one "Caused by: " appears.
    std::future<void> looped = startCaller(manager.getJavaVM(), L"fixture/jvm/ThrowingService", L"stopFast", false);
    const LauncherException e = futureFailure(looped);
    EXPECT_NE(e.getMessage().find(L"java.lang.RuntimeException: a\n"), std::wstring::npos);
    EXPECT_EQ(countOf(toUtf8(e.getMessage()), "Caused by: "), 1u);
    EXPECT_NE(e.getMessage().find(L"\nCaused by: java.lang.RuntimeException: b\n"), std::wstring::npos);

    manager.unload();
    const std::string text = readTestLog(log);
    // The value begins with a line separator (the log may write it escaped).
    EXPECT_TRUE(hasRecordValue(text,
                               "JMethod thrown callingClassName=fixture/jvm/ThrowingService, callingMethodName=start, "
                               "javaExceptionMessage=",
                               "java.lang.IllegalStateException: outer"));
}

// When Java fails to describe the exception, the text stops there: start's description is empty
// after ": ", while stop shows a null message with its frames.
TEST(RealJvm, ExceptionDescriptionStopsWhereJavaFailsToDescribe) {
    JavaVmManager manager(L"fixture.jvm.BrokenTraceService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({}, {}, {}, nullptr);
    const LauncherException startError = futureFailure(started);
    EXPECT_EQ(startError.getCode(), 5);
    EXPECT_EQ(startError.getMessage(), L"Java exception while invoking fixture/jvm/BrokenTraceService.start: ");
    std::future<void> stopped = manager.stop({}, nullptr, false);
    const LauncherException stopError = futureFailure(stopped);
    EXPECT_EQ(stopError.getMessage().find(L"Java exception while invoking fixture/jvm/BrokenTraceService.stop: null\n"
                                          L"    fixture.jvm.BrokenTraceService.stop(BrokenTraceService.java:"),
              0u)
        << toUtf8(stopError.getMessage());
    // Neither failure leaves a Java exception pending on the main thread.
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(manager.getJavaVM());
    EXPECT_FALSE(env->exceptionCheck());
}

// start blocks until stopFast, on the stop thread, releases it; the recorder order start1,
// stopFast, start-end shows stop ran during start.
TEST(RealJvm, StopRunsOnTheStopThreadWhileStartBlocks) {
    JavaVmManager manager(L"fixture.jvm.BlockingService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    auto startFinished = std::make_shared<std::promise<void>>();
    std::future<void> callbackDone = startFinished->get_future();
    std::future<void> started = manager.start({L"s"}, {}, {}, [startFinished] { startFinished->set_value(); });
    // Still not done after 300 ms, so start is blocked.
    EXPECT_EQ(started.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(manager.isStopMethodExists({}, true));
    std::future<void> stopped = manager.stop({L"f"}, nullptr, true);
    stopped.get();
    started.get();
    EXPECT_EQ(recorderEvents(manager.getJavaVM()),
              L"start1|thread=launcher-start-thread|daemon=false|loader=service|args=1[s:1]\n"
              L"stopFast|thread=launcher-stop-thread|daemon=false|loader=service|args=1[f:1]\n"
              L"start-end|thread=launcher-start-thread|daemon=false|loader=service|args=1[s:1]\n");
    // The finished callback runs once start has returned.
    EXPECT_EQ(callbackDone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    manager.unload();
    // unload clears the JVM pointer, and the second unload does nothing.
    EXPECT_EQ(manager.getJavaVM(), nullptr);
    manager.unload();
}

TEST(RealJvm, VersionBelowTheMinimumIsCode6) {
    // The real runtime is below the minimum of 18: code 6, and no JVM pointer is kept.
    JavaVmManager manager(L"fixture.jvm.OneArgService", 18);
    try {
        manager.load(fixtureOptions(), LIBJVM, {});
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 6);
        EXPECT_EQ(e.getMessage(), L"Cannot create JVM 18 instance with library '" + LIBJVM +
                                      L"'. Java version is not sufficient for the application.");
    }
    EXPECT_EQ(manager.getJavaVM(), nullptr);
}

TEST(RealJvm, InvalidOptionFailsTheCreationWithCode4) {
    JavaVmManager manager(L"fixture.jvm.OneArgService", 8);
    try {
        // The JVM refuses -Xss1, so creation fails with code 4 and a negative error; only the
        // prefix is compared.
        manager.load({L"-Xss1"}, LIBJVM, {});
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_EQ(e.getMessage().find(L"Cannot create JVM 8 instance with library '" + LIBJVM + L"'. Error -"), 0u)
            << toUtf8(e.getMessage());
    }
    EXPECT_EQ(manager.getJavaVM(), nullptr);
}

// A supplementary character, non-ASCII BMP characters and an embedded NUL round-trip; the Java
// length is 11 UTF-16 units: a(1) + surrogate pair(2) + z(1) + space(1) + é(1) + 中(1) + NUL(1) +
// end(3).
TEST(RealJvm, StringsCrossJniLosslessly) {
    JavaVmManager manager(L"fixture.jvm.OneArgService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(manager.getJavaVM());
    JniClass recorder = env->findClass("fixture/jvm/Recorder");
    std::wstring text = L"a\U0001F600z \u00e9\u4e2d";
    text.push_back(L'\0');
    text += L"end";
    JniEntity input = env->newString(text);
    JniEntity output = recorder.callStaticObjectMethod("echo", "(Ljava/lang/String;)Ljava/lang/String;", input.get());
    std::wstring back;
    ASSERT_TRUE(env->getString(static_cast<jstring>(output.get()), back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(env->getEnv()->GetStringLength(static_cast<jstring>(output.get())), 11);
}

// A path with an embedded NUL is refused by Paths.get: code 5 with a fixed message, start is never
// called (empty recorder), and no exception stays pending.
TEST(RealJvm, PathRejectedByJavaIsCode5WithNothingLeftPending) {
    JavaVmManager manager(L"fixture.jvm.TwoArgService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::wstring badPath = L"/srv/a";
    badPath.push_back(L'\0');
    badPath += L"b";
    std::future<void> started = manager.start({}, {}, {{L"instance.root", badPath}}, nullptr);
    const LauncherException e = futureFailure(started);
    EXPECT_EQ(e.getCode(), 5);
    EXPECT_EQ(e.getMessage(), L"Cannot call java.nio.file.Paths.get().");
    EXPECT_EQ(recorderEvents(manager.getJavaVM()), L"");
}

// The password property reaches Java unchanged, but the log shows only *** in its place.
TEST(RealJvm, SecretOptionReachesJavaButNotTheLog) {
    const std::string log = startTestLog();
    JavaVmManager manager(L"fixture.jvm.OneArgService", 8);
    std::vector<std::wstring> options = fixtureOptions();
    options.push_back(L"-Dapp.db.Password=hunter2");
    manager.load(options, LIBJVM, {});
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(manager.getJavaVM());
    JniClass system = env->findClass("java/lang/System");
    JniEntity name = env->newString(L"app.db.Password");
    JniEntity value =
        system.callStaticObjectMethod("getProperty", "(Ljava/lang/String;)Ljava/lang/String;", name.get());
    std::wstring text;
    ASSERT_TRUE(env->getString(static_cast<jstring>(value.get()), text));
    EXPECT_EQ(text, L"hunter2");
    const std::string logText = readTestLog(log);
    EXPECT_NE(logText.find("JVM argument='-Dapp.db.Password=***'"), std::string::npos);
    EXPECT_EQ(logText.find("hunter2"), std::string::npos);
}

namespace {
// Changed from a signal handler, so it is atomic.
std::atomic<int> sigusr2Count{0};
void countSigusr2(int) {
    ++sigusr2Count;
}
} // namespace

// HotSpot suspends threads with a signal of its own (JFR's sampler does so
// constantly); it must not be the launcher's fast-stop signal SIGUSR2.
TEST(RealJvm, JvmInternalSignalsDoNotReachTheSigusr2Handler) {
    // Unset so load() chooses the suspend/resume signal itself.
    unsetenv("_JAVA_SR_SIGNUM");
    JavaVmManager manager(L"fixture.jvm.OneArgService", 8);
    std::vector<std::wstring> options = fixtureOptions();
    options.push_back(L"-XX:StartFlightRecording:settings=profile");
    // Turns off the JVM's own log output.
    options.push_back(L"-Xlog:disable");
    manager.load(options, LIBJVM, {});
    // Installed after load(), replacing any SIGUSR2 handler present.
    struct sigaction action {};
    action.sa_handler = countSigusr2;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, nullptr), 0);
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(manager.getJavaVM());
    JniClass recorder = env->findClass("fixture/jvm/Recorder");
    jmethodID spin = env->getEnv()->GetStaticMethodID(recorder.get(), "spin", "(J)J");
    ASSERT_NE(spin, nullptr);
    // Keeps a Java thread busy while recording runs, so suspension signals are sent; none may
    // reach the SIGUSR2 handler.
    env->getEnv()->CallStaticLongMethod(recorder.get(), spin, static_cast<jlong>(1500));
    EXPECT_EQ(sigusr2Count.load(), 0);
    // Shows the handler works: a real SIGUSR2 is counted, polled up to 100 × 10 ms.
    kill(getpid(), SIGUSR2);
    for (int i = 0; i < 100 && sigusr2Count.load() == 0; ++i) {
        usleep(10000);
    }
    EXPECT_EQ(sigusr2Count.load(), 1);
}

namespace {
void reportExit() {
    // The death tests match this stderr text.
    std::fputs("exit callback ran\n", stderr);
}

// Runs in the death-test child: System.exit inside the service should end the process through the
// exit hook; if it has not after 30 seconds, exit code 99 and the message fail the check.
void runExitingService(const std::string& log, const wchar_t* code) {
    Logger::init(toWide(log));
    JavaVmManager::setExitHook(&reportExit);
    JavaVmManager manager(L"fixture.jvm.ExitService", 8);
    manager.load(fixtureOptions(), LIBJVM, {});
    std::future<void> started = manager.start({code}, {}, {}, nullptr);
    started.wait_for(std::chrono::seconds(30));
    std::fputs("the JVM did not exit\n", stderr);
    std::exit(99);
}
} // namespace

TEST(RealJvmDeathTest, SystemExitGoesThroughTheExitHook) {
    // The fast style forks the child without re-running the test binary.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string dir = makeTempDir();
    // Each child logs to its own file; the process exit code equals the code the service passed to
    // System.exit.
    EXPECT_EXIT(runExitingService(dir + "/three.log", L"3"), ::testing::ExitedWithCode(3), "exit callback ran");
    EXPECT_EXIT(runExitingService(dir + "/zero.log", L"0"), ::testing::ExitedWithCode(0), "exit callback ran");
    const std::string three = readFile(dir + "/three.log");
    EXPECT_NE(three.find("func=JvmSystemExitHook,message=JVM exited with nonzero exit code pid="), std::string::npos);
    EXPECT_NE(three.find(", exitCode=3\n"), std::string::npos);
    // Exit code 0 is logged with its exitCode field as well.
    EXPECT_NE(readFile(dir + "/zero.log").find(", exitCode=0\n"), std::string::npos);
}
