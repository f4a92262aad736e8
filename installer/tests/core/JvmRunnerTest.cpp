// Every case runs in its own process (a JVM can be created only once per
// process).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "IOsUtilsFactory.h"
#include "JvmRunner.h"
#include "LauncherException.h"
#include "StringUtils.h"
#include "TestSupport.h"

namespace {

// The real JDK home and library, with an empty dependency list.
JavaInfo realJava() {
    return JavaInfo{toWide(realJdkHome()), toWide(realLibJvm()), {}};
}

// The home '/fake/java' never has to exist; it only shows up in creation error texts, as
// CreationErrorCarriesCodeAndText expects.
JavaInfo fakeJava(const std::string& library) {
    return JavaInfo{L"/fake/java", toWide(library), {}};
}

std::unique_ptr<JvmRunner> createRealJvm(std::vector<std::wstring> options = {}) {
    // -Xshare:auto always goes after the caller's options.
    options.push_back(L"-Xshare:auto");
    return JvmRunner::create(realJava(), options, toWide(INSTALLER_TEST_JAR));
}

// Runs JvmRunner::create and returns the LauncherException it must throw.
LauncherException expectCreateError(const JavaInfo& java, const std::wstring& classPath = L"") {
    try {
        JvmRunner::create(java, {}, classPath);
    } catch (const LauncherException& e) {
        return e;
    }
    // The test is marked failed but keeps running; the code-0, empty-text placeholder then fails
    // the caller's code and message checks as well.
    ADD_FAILURE() << "JvmRunner::create did not fail";
    return LauncherException(0, L"");
}

} // namespace

TEST(InstallerJvmRunnerTest, ProbesClassesAndRunsMain) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    EXPECT_TRUE(runner->isClassExists("installertest/Quiet"));
    // The JDK in use must not have this class, so the probe gives false just as for a missing
    // class.
    EXPECT_FALSE(runner->isClassExists("javafx/application/Application"));
    EXPECT_FALSE(runner->isClassExists("installertest/Missing"));
    // start returns true when main returns normally.
    EXPECT_TRUE(runner->start("installertest/Quiet", {}));
}

TEST(InstallerJvmRunnerTest, ArgumentsArriveLosslessly) {
    TempDir dir;
    const std::string dump = dir.file("args.txt");
    std::unique_ptr<JvmRunner> runner = createRealJvm({toWide("-Ddump.file=" + dump)});
    // There are seven arguments: an empty one, an option-like one, one with a blank, Cyrillic, a
    // character outside the BMP, and accented and euro text. The last is '--jvmopt', which must
    // reach main as a plain argument rather than a JVM option.
    const std::vector<std::wstring> arguments = {L"",   L"-x",      L"a b", L"Привет", L"\U0001F600 smile",
                                                 L"é€", L"--jvmopt"};
    EXPECT_TRUE(runner->start("installertest/ArgsDump", arguments));
    // ArgsDump writes the count and then each argument on its own line in UTF-8, so a lost empty
    // argument or a wrong encoding changes the file.
    std::string expected = "7\n";
    for (const std::wstring& argument : arguments) {
        expected += toUtf8(argument) + "\n";
    }
    EXPECT_EQ(readFile(dump), expected);
}

TEST(InstallerJvmRunnerTest, NoArgumentsGiveAnEmptyArray) {
    TempDir dir;
    const std::string dump = dir.file("args.txt");
    std::unique_ptr<JvmRunner> runner = createRealJvm({toWide("-Ddump.file=" + dump)});
    EXPECT_TRUE(runner->start("installertest/ArgsDump", {}));
    EXPECT_EQ(readFile(dump), "0\n");
}

TEST(InstallerJvmRunnerTest, ExceptionFromMainIsDescribedAndFails) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    testing::internal::CaptureStderr();
    // A main that throws makes start return false, and the exception with its stack trace is
    // written to stderr.
    const bool result = runner->start("installertest/Thrower", {L"x"});
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_NE(errors.find("java.lang.IllegalStateException: installer main failed on purpose"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("at installertest.Thrower.main"), std::string::npos) << errors;
}

TEST(InstallerJvmRunnerTest, ExceptionWithEmptyTextStillFails) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    // Reporting the failure must not depend on the exception having text; start still returns
    // false.
    EXPECT_FALSE(runner->start("installertest/SilentThrower", {}));
}

TEST(InstallerJvmRunnerTest, ExceptionWhoseToStringThrowsStillFails) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    // Even when the exception's toString throws, start still returns false.
    EXPECT_FALSE(runner->start("installertest/ToStringThrower", {}));
}

TEST(InstallerJvmRunnerTest, MissingClassOrMainMethod) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    try {
        // A class without main and a missing class both throw code 5 from start instead of
        // returning false.
        runner->start("installertest/NoMain", {L"a"});
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getMessage(), L"Cannot find function 'main' in class 'installertest/NoMain'");
    }
    try {
        runner->start("installertest/Missing", {});
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(e.getCode(), 5);
        EXPECT_EQ(e.getMessage(), L"Cannot find Java class installertest/Missing");
    }
    // The JVM is still usable after both failures.
    EXPECT_TRUE(runner->start("installertest/Quiet", {}));
}

TEST(InstallerJvmRunnerTest, UnrecognizedOptionIsIgnored) {
    // An unknown -X option does not stop creation, matching ignoreUnrecognized=1 in the option
    // dump further below.
    std::unique_ptr<JvmRunner> runner = createRealJvm({L"-Xinstaller-test-unknown", L"-Dsome.property=1"});
    EXPECT_TRUE(runner->start("installertest/Quiet", {}));
}

TEST(InstallerJvmRunnerTest, SystemExitEndsTheProcessWithItsStatus) {
    // The threadsafe death-test style runs the statement in a fresh run of the test program, so
    // this JVM is created in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::unique_ptr<JvmRunner> runner = createRealJvm();
            runner->start("installertest/Exiter", {L"3"});
            std::exit(99);
        },
        testing::ExitedWithCode(3), "");
}

TEST(InstallerJvmRunnerTest, ObjectToStringAndReferences) {
    std::unique_ptr<JvmRunner> runner = createRealJvm();
    JavaVM* jvm = nullptr;
    jsize count = 0;
    // libjvm.so was loaded with RTLD_GLOBAL by the runner.
    typedef jint(JNICALL * GetCreatedJavaVms)(JavaVM**, jsize, jsize*);
    // RTLD_DEFAULT finds JNI_GetCreatedJavaVMs only because the runner loaded libjvm.so globally;
    // the single JVM it reports is the one created above.
    auto getCreated = reinterpret_cast<GetCreatedJavaVms>(dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs"));
    ASSERT_NE(getCreated, nullptr);
    ASSERT_EQ(getCreated(&jvm, 1, &count), JNI_OK);
    ASSERT_EQ(count, 1);
    JNIEnv* jni = nullptr;
    // This thread created the JVM, so GetEnv returns its JNIEnv without attaching it.
    ASSERT_EQ(jvm->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_8), JNI_OK);
    JniEnvWrapper wrapper(jni);

    // NewStringUTF takes modified UTF-8, so the character outside the BMP goes in as a surrogate
    // pair, and objectToString must give it back as one wide character.
    JniRef text(jni, jni->NewStringUTF(toModifiedUtf8(L"Привет \U0001F600").c_str()));
    EXPECT_EQ(wrapper.objectToString(text), L"Привет \U0001F600");
    // An empty JniRef converts to an empty string.
    EXPECT_EQ(wrapper.objectToString(JniRef()), L"");

    JniRef global(jni, jni->NewGlobalRef(text.get()));
    // release clears the wrapper; the second release of text on an already cleared JniRef is
    // exercised and must not fail.
    global.release();
    EXPECT_FALSE(global.isSet());
    text.release();
    EXPECT_FALSE(text.isSet());
    text.release();
}

TEST(InstallerJvmRunnerTest, CreationErrorCarriesCodeAndText) {
    TempDir dir;
    const std::string optionsFile = dir.file("options.txt");
    ScopedEnv out("FAKE_JVM_OPTIONS_OUT", optionsFile.c_str());
    struct Case {
        const char* result;
        std::wstring text;
    };
    // The fake library's create call returns FAKE_JVM_RESULT. The JNI results -6, -1 and -5 get
    // their own texts, while 7 and -7 get '#bad code#'. Every case throws code 5 and names both
    // the home and the library.
    const Case cases[] = {{"-6", L"Error -6: invalid arguments"},
                          {"-1", L"Error -1: unknown error"},
                          {"-5", L"Error -5: VM already created"},
                          {"7", L"Error 7: #bad code#"},
                          {"-7", L"Error -7: #bad code#"}};
    for (const Case& c : cases) {
        ScopedEnv result("FAKE_JVM_RESULT", c.result);
        const LauncherException error = expectCreateError(fakeJava(INSTALLER_TEST_FAKE_LIBJVM));
        EXPECT_EQ(error.getCode(), 5);
        EXPECT_EQ(error.getMessage(), L"Cannot create JVM /fake/java instance with library '" +
                                          toWide(INSTALLER_TEST_FAKE_LIBJVM) + L"'. " + c.text);
    }
}

TEST(InstallerJvmRunnerTest, OptionArrayStartsWithExitHookAndEndsWithClassPath) {
    TempDir dir;
    const std::string optionsFile = dir.file("options.txt");
    ScopedEnv out("FAKE_JVM_OPTIONS_OUT", optionsFile.c_str());
    // Result -1 makes creation fail after the fake has written the options it received.
    ScopedEnv result("FAKE_JVM_RESULT", "-1");
    try {
        JvmRunner::create(fakeJava(INSTALLER_TEST_FAKE_LIBJVM), {L"-Xmx64m", L"-Dname=a b", L"-Dru=Привет"},
                          L"/a.jar:/b.jar");
        FAIL() << "no exception";
    } catch (const LauncherException&) {
    }
    // The first line holds the requested version and the ignore flag. Then comes one option per
    // line as text|extra: the exit hook first, the caller's options in order with blanks and
    // Cyrillic kept, and the class path last.
    EXPECT_EQ(readFile(optionsFile), "version=10008 ignoreUnrecognized=1\n"
                                     "exit|hook\n"
                                     "-Xmx64m|-\n"
                                     "-Dname=a b|-\n"
                                     "-Dru=Привет|-\n"
                                     "-Djava.class.path=/a.jar:/b.jar|-\n");
    try {
        JvmRunner::create(fakeJava(INSTALLER_TEST_FAKE_LIBJVM), {}, L"");
        FAIL() << "no exception";
    } catch (const LauncherException&) {
    }
    // The file holds only the latest call's options; an empty class path still yields
    // '-Djava.class.path=' with an empty value.
    EXPECT_EQ(readFile(optionsFile), "version=10008 ignoreUnrecognized=1\nexit|hook\n-Djava.class.path=|-\n");
}

TEST(InstallerJvmRunnerTest, LibraryProblemsAreJavaNotFoundErrors) {
    TempDir dir;
    writeTextFile(dir.file("libjvm.so"), "this file exists but is no library");

    // A regular file that is no library fails to load with code 4, and the text after 'Error: '
    // must be the loader's own explanation.
    const LauncherException broken = expectCreateError(fakeJava(dir.file("libjvm.so")));
    EXPECT_EQ(broken.getCode(), 4);
    const std::wstring prefix = L"Cannot load JVM library from '" + toWide(dir.file("libjvm.so")) + L"'. Error: ";
    EXPECT_EQ(broken.getMessage().rfind(prefix, 0), 0u) << toUtf8(broken.getMessage());
    // The loader's explanation, not a stale errno about a missing file.
    EXPECT_EQ(broken.getMessage().find(L"No such file or directory"), std::wstring::npos)
        << toUtf8(broken.getMessage());
    EXPECT_GT(broken.getMessage().size(), prefix.size());

    // A library that loads but lacks JNI_CreateJavaVM is also code 4.
    const LauncherException noFunction = expectCreateError(fakeJava(INSTALLER_TEST_NO_CREATE_FN));
    EXPECT_EQ(noFunction.getCode(), 4);
    EXPECT_EQ(noFunction.getMessage(),
              L"JVM library '" + toWide(INSTALLER_TEST_NO_CREATE_FN) + L"' has no JNI_CreateJavaVM function");

    JavaInfo withDependency = fakeJava(INSTALLER_TEST_FAKE_LIBJVM);
    // Dependencies are loaded in list order: the first is a loadable library, so the error names
    // the second, missing one.
    withDependency.dependencies = {toWide(INSTALLER_TEST_NO_CREATE_FN), toWide(dir.file("missing-dep.so"))};
    const LauncherException dependency = expectCreateError(withDependency);
    EXPECT_EQ(dependency.getCode(), 4);
    EXPECT_EQ(dependency.getMessage().rfind(
                  L"Cannot load JVM library dependency " + toWide(dir.file("missing-dep.so")) + L". Error: ", 0),
              0u)
        << toUtf8(dependency.getMessage());
}
