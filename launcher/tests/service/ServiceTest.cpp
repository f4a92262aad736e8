// Unit tests of the service object's path resolution and of the service
// host's state handling (no JVM involved).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConfigTestSupport.h"
#include "DaemonHarness.h"
#include "LinuxService.h"
#include "Logger.h"
#include "support/Files.h"

namespace {

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A Daemon over parameters made from a start command line.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCatalog();
        char buffer[4096];
        ASSERT_NE(nullptr, getcwd(buffer, sizeof buffer));
        savedDirectory = buffer;
        // The parameters of a start without a work directory judge the
        // directory it runs in: the test's own (root's), not the one the test
        // command was started in.
        ASSERT_EQ(0, chdir(dir.path().c_str()));
        dir.write("home/lib/server/libjvm.so", "");
    }
    void TearDown() override {
        if (chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedDirectory;
    }

    Daemon& daemonFor(std::vector<std::wstring> arguments) {
        arguments.insert(arguments.begin(),
                         {L"launcher", L"start", L"--javahome", widen(dir.file("home")), L"--jifaceclass", L"a.B"});
        return harness.build(arguments);
    }

    TempDir dir;
    std::string savedDirectory;
    DaemonHarness harness;
};

TEST_F(DaemonTest, ResolveWildcardsTable) {
    dir.write("lib/a.jar", "");
    dir.write("lib/notes.txt", "");
    dir.write("ext/c.jar", "");
    dir.write("ext/readme", "");
    const std::string root = dir.path();
    Daemon& d = daemonFor({L"--jclasspath", L"x.jar"});
    struct Case {
        std::string masks;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Matches of each mask in mask order, joined with the separator.
        {root + "/lib/*.jar", root + "/lib/a.jar"},
        {root + "/lib/*.jar:" + root + "/ext/*.jar", root + "/lib/a.jar:" + root + "/ext/c.jar"},
        {root + "/ext/*.jar:" + root + "/lib/*.jar", root + "/ext/c.jar:" + root + "/lib/a.jar"},
        // An empty piece is skipped.
        {root + "/lib/a.jar::" + root + "/ext/c.jar", root + "/lib/a.jar:" + root + "/ext/c.jar"},
        // Backslashes separate directories too; a trailing one is dropped.
        {root + "\\lib\\a.jar", root + "/lib/a.jar"},
        {root + "/ext/", root + "/ext/c.jar:" + root + "/ext/readme"},
        // Nothing to match.
        {root + "/missing/*.jar", ""},
        {root + "/lib/*.war", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::wstring result = d.resolveWildcards(widen(c.masks));
        if (c.masks == root + "/ext/") {
            // A whole directory lists in directory order.
            EXPECT_TRUE(result == widen(c.expected) || result == widen(root + "/ext/readme:" + root + "/ext/c.jar"))
                << c.masks;
        } else {
            EXPECT_EQ(widen(c.expected), result) << c.masks;
        }
    }
}

TEST_F(DaemonTest, FilesWhosePathHoldsThePathListSeparatorAreLeftOut) {
    // The class path is a ':'-separated list: such a path would turn into
    // two entries, the second one relative to the working directory.
    dir.write("lib/a.jar", "");
    dir.write("lib/col:on.jar", "");
    dir.write("weird:dir/w.jar", "");
    ASSERT_EQ(0, symlink("weird:dir", dir.file("colonlink").c_str()));
    const std::string root = dir.path();
    Daemon& d = daemonFor({L"--jclasspath", L"x.jar"});
    EXPECT_EQ(widen(root + "/lib/a.jar"), d.resolveWildcards(widen(root + "/lib/*.jar")));
    EXPECT_EQ(widen(root + "/lib/a.jar"), d.resolveWildcards(widen(root + "/lib/*on.jar:" + root + "/lib/a.jar")));
    EXPECT_EQ(L"", d.resolveWildcards(widen(root + "/colonlink/*.jar")));
}

TEST_F(DaemonTest, MaskWithoutSlashIsLookedUpInTheCurrentDirectory) {
    dir.write("lib/a.jar", "");
    Daemon& d = daemonFor({L"--jclasspath", L"x.jar"});
    ASSERT_EQ(0, chdir(dir.file("lib").c_str()));
    std::wstring result = d.resolveWildcards(L"*.jar");
    EXPECT_EQ(L"/a.jar", result.substr(result.size() - 6)) << std::string(result.begin(), result.end());
}

TEST_F(DaemonTest, WildcardInTheDirectoryPartIsAConfigurationError) {
    Daemon& d = daemonFor({L"--jclasspath", L"x.jar"});
    try {
        d.resolveWildcards(L"lib*/a.jar");
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(2, e.getCode());
        EXPECT_EQ(L"Only file names can contain wildcards, directory paths must not: 'lib*/a.jar'", e.getMessage());
    }
}

TEST_F(DaemonTest, BuildJvmOptionsOrdersModulePathClassPathThenOptions) {
    dir.write("lib/a.jar", "");
    dir.write("mods/m.jar", "");
    Daemon& d = daemonFor({L"--jclasspath", widen(dir.file("lib/*.jar")), L"--jmodulepath", widen(dir.file("mods")),
                           L"--jvmopt", L"-Xmx32m", L"--jvmopt", L"-Da=b"});
    std::vector<std::wstring> options = d.buildJvmOptions();
    ASSERT_EQ(4u, options.size());
    EXPECT_EQ(L"--module-path=" + widen(dir.file("mods/m.jar")), options[0]);
    EXPECT_EQ(L"-Djava.class.path=" + widen(dir.file("lib/a.jar")), options[1]);
    EXPECT_EQ(L"-Xmx32m", options[2]);
    EXPECT_EQ(L"-Da=b", options[3]);
}

TEST_F(DaemonTest, BuildJvmOptionsReportsPathsThatMatchNothing) {
    struct Case {
        const wchar_t* option;
        const wchar_t* text;
    };
    for (const Case& c : {Case{L"--jclasspath", L"Classpath was set but no files meet the mask. Search path: "},
                          Case{L"--jmodulepath", L"Modulepath was set but no files meet the mask. Search path: "}}) {
        const std::wstring mask = widen(dir.file("empty/*.jar"));
        Daemon& d = daemonFor({c.option, mask});
        try {
            d.buildJvmOptions();
            ADD_FAILURE() << "no exception";
        } catch (const LauncherException& e) {
            EXPECT_EQ(2, e.getCode());
            EXPECT_EQ(c.text + mask, e.getMessage());
        }
    }
}

TEST_F(DaemonTest, DestructionRemovesThePidFile) {
    const std::string pid = dir.file("launcher.pid");
    dir.write("launcher.pid", "12345");
    daemonFor({L"--jclasspath", L"x.jar", L"--pidfile", widen(pid)});
    harness.destroyDaemon();
    EXPECT_NE(0, access(pid.c_str(), F_OK));
}

// A host that only answers the service object's questions.
class QuietHost : public IService {
public:
    int init() override { return 0; }
    void reportStartPending(int64_t) override {}
    void reportRunning() override {}
    void reportStopPending(int64_t) override {}
    void reportStopped() override {}
    bool isDaemon() override { return false; }
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The JVM's exit hook (a service that calls System.exit) may run while main
// destroys the Daemon: the PID file is removed once, and the hook never
// touches the file object of a Daemon that is gone.
TEST_F(DaemonTest, ExitHookDuringDestructionRemovesThePidFileOnce) {
    const std::string log = dir.file("launcher.log");
    Logger::init(widen(log));
    dir.write("x.jar", "");
    QuietHost host;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string pid = dir.file("launcher-" + std::to_string(round) + ".pid");
        Daemon& d = daemonFor({L"--jclasspath", widen(dir.file("x.jar")), L"--pidfile", widen(pid)});
        // The PID file is written and handed to the hook; the JVM library
        // (an empty file) then fails to load.
        EXPECT_THROW(d.run(&host), LauncherException);
        ASSERT_EQ(0, access(pid.c_str(), F_OK));
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        std::thread hook([&ready, &go]() {
            ready = true;
            while (!go) {
            }
            Daemon::jvmStopCallback();
        });
        while (!ready) {
        }
        go = true;
        // Each round lets the hook get a little further before the
        // destruction begins, so that they meet at every step.
        for (volatile int spin = 0; spin < (round % 60) * 200; ++spin) {
        }
        harness.destroyDaemon();
        hook.join();
        EXPECT_NE(0, access(pid.c_str(), F_OK));
    }
    Logger::get()->flush();
    const std::string text = testsupport::readFile(log);
    for (int round = 0; round < kRounds; ++round) {
        const std::string pid = dir.file("launcher-" + std::to_string(round) + ".pid");
        EXPECT_EQ(1u, occurrences(text, "message=PID file was removed path=" + pid + "\n")) << pid;
        EXPECT_EQ(0u, occurrences(text, "nothing to remove path=" + pid + "\n")) << pid << ": removed twice";
    }
    Logger::shutdown();
}

// A routine that records what the host did with it.
class RecordingServiceObject : public IServiceObject {
public:
    void printStartupHeaderIfNeeded(IService*) override { calls += "header;"; }
    int run(IService* service) override {
        calls += "run;";
        stateDuringRun = static_cast<LinuxService*>(service)->getState();
        if (failWith != 0)
            throw LauncherException(failWith, L"failed on purpose");
        return result;
    }
    int stop(IService*) override {
        calls += "stop;";
        return 0;
    }
    void exceptionHandler(const LauncherException&) override { calls += "handler;"; }

    std::string calls;
    int result = 0;
    int failWith = 0;
    int32_t stateDuringRun = -1;
};

TEST(LinuxServiceTest, ForegroundRunReportsTheRoutinesCodeAndEndsStopped) {
    ensureCatalog();
    RecordingServiceObject routine;
    routine.result = 7;
    LinuxService service(&routine, false);
    EXPECT_EQ(SERVICE_NOT_INITIALIZED, service.getState());
    EXPECT_EQ(7, service.start());
    EXPECT_EQ("header;run;", routine.calls);
    EXPECT_EQ(SERVICE_RUNNING, routine.stateDuringRun);
    EXPECT_EQ(SERVICE_STOPPED, service.getState());
}

TEST(LinuxServiceTest, SecondStartIsAnInternalError) {
    ensureCatalog();
    RecordingServiceObject routine;
    LinuxService service(&routine, false);
    service.start();
    EXPECT_EQ(21, service.start());
    EXPECT_EQ("header;run;", routine.calls) << "the routine must not run twice";
}

TEST(LinuxServiceTest, ForegroundFailureIsRethrownWithoutTheHandler) {
    ensureCatalog();
    RecordingServiceObject routine;
    routine.failWith = 3;
    LinuxService service(&routine, false);
    try {
        service.start();
        FAIL() << "no exception";
    } catch (const LauncherException& e) {
        EXPECT_EQ(3, e.getCode());
        EXPECT_EQ(L"failed on purpose", e.getMessage());
    }
    EXPECT_EQ("header;run;", routine.calls);
}

TEST(LinuxServiceTest, StopDependsOnTheState) {
    ensureCatalog();
    RecordingServiceObject routine;
    LinuxService service(&routine, false);
    service.stop(); // not initialized: only logged
    EXPECT_EQ("", routine.calls);
    service.reportRunning();
    EXPECT_EQ(SERVICE_RUNNING, service.getState());
    service.stop();
    EXPECT_EQ("stop;", routine.calls);
    EXPECT_EQ(SERVICE_STOPPING, service.getState());
    service.stop(); // already stopping: nothing
    EXPECT_EQ("stop;", routine.calls);
}

TEST(LinuxServiceTest, CreatePublishesTheCurrentService) {
    RecordingServiceObject routine;
    IService* service = IService::create(&routine, true);
    EXPECT_EQ(service, LinuxService::getCurrent());
    EXPECT_TRUE(service->isDaemon());
}

} // namespace
