// Black-box runs of the graphical zvk-installer. The test command runs these
// under xvfb-run; the error dialog is found, photographed and closed with the
// X tools, and the texts the program gives GTK are recorded by a preloaded
// spy library.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ProgramRun.h"

namespace fs = std::filesystem;
using namespace installer_test;

namespace {

// A headless Wayland compositor (weston) with its socket in a private
// runtime directory: beside the X display of xvfb-run it makes the desktop
// that GNOME or KDE sessions give, where WAYLAND_DISPLAY and DISPLAY are both
// set.
class WaylandCompositor {
public:
    static constexpr const char* SOCKET = "wayland-zvk";

    // The compositor's output goes to files in logDirectory.
    explicit WaylandCompositor(const std::string& logDirectory) : logDir(logDirectory) {
        fs::create_directories(logDir);
        // A short path: a socket address holds little more than 100 bytes.
        char pattern[] = "/tmp/zvk-wayland-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        runtimeDir = pattern; // mode 0700, as a runtime directory must be
        // The kiosk shell and no input method: weston starts no clients of
        // its own, so nothing outlives it.
        std::string config = runtimeDir + "/weston.ini";
        writeFile(config, "[core]\nshell=kiosk-shell.so\n[input-method]\npath=\n");
        process = std::make_unique<Process>(
            INSTALLER_WESTON,
            std::vector<std::string>{"--backend=headless-backend.so", std::string("--socket=") + SOCKET,
                                     "--idle-time=0", "--config=" + config},
            Environment{{"PATH", "/usr/bin:/bin"}, {"XDG_RUNTIME_DIR", runtimeDir}}, logDir);
        for (int i = 0; i < 200 && !accepting; ++i) {
            if (waitpid(process->pid(), nullptr, WNOHANG | WNOWAIT | __WALL) == process->pid()) {
                break;
            }
            accepting = connects();
            if (!accepting) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    ~WaylandCompositor() {
        kill(process->pid(), SIGTERM);
        process->wait(10);
        std::error_code ignored;
        fs::remove_all(runtimeDir, ignored);
    }

    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // true once a client could connect to the compositor's socket.
    bool ready() const { return accepting; }
    const std::string& runtimeDirectory() const { return runtimeDir; }

    std::string log() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(logDir)) {
            text += readFile(entry.path().string());
        }
        return text;
    }

private:
    bool connects() const {
        std::string path = runtimeDir + "/" + SOCKET;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    std::string logDir;
    std::string runtimeDir;
    std::unique_ptr<Process> process;
    bool accepting = false;
};

// An X server of the test's own (Xvfb), which the test ends while the
// program uses it, as when a remote session drops.
class OwnXServer {
public:
    explicit OwnXServer(const std::string& logDirectory) {
        fs::create_directories(logDirectory);
        const std::string displayFile = logDirectory + "/display";
        // -displayfd: the server picks a free display and writes its number.
        // -noreset: the test's own probes for the window, which come and go
        // while the program connects, never make the server start over.
        server = testsupport::Process::start(
            {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"},
            displayFile, logDirectory + "/xvfb.log", {{"PATH", "/usr/bin:/bin"}}, "", testsupport::EnvMode::Replace);
        for (int i = 0; i < 200 && number.empty(); ++i) {
            std::string text = readFile(displayFile);
            if (!text.empty() && text.back() == '\n') {
                number = text.substr(0, text.size() - 1);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    // ":N", or "" when the server did not start.
    std::string display() const { return number.empty() ? "" : ":" + number; }

    void kill() { server.kill(); }

private:
    testsupport::Process server;
    std::string number;
};

class GuiInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        makeJavaHome(dir / "jdk11", "11.0.2");
        env = {{"PATH", "/usr/bin:/bin"}, {"JAVA_HOME", dir / "jdk11"}, {"QVX_INSTALLER_LOGS", dir / "logs"}};
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr) {
            env["DISPLAY"] = display;
        }
        const char* xauthority = std::getenv("XAUTHORITY");
        if (xauthority != nullptr) {
            env["XAUTHORITY"] = xauthority;
        }
    }

    void makeApp(const std::vector<std::string>& jars) {
        program = makeApplication(dir.path(), INSTALLER_GUI_PROGRAM, &jars);
    }

    void requireDisplay() {
        if (env.count("DISPLAY") == 0) {
            GTEST_SKIP() << "no X display (run through ctest, which starts xvfb-run)";
        }
    }

    // Preloads the spy that records the dialog's texts.
    std::string spyOn() {
        std::string log = dir / "dialog-spy.log";
        env["LD_PRELOAD"] = INSTALLER_DIALOG_SPY;
        env["DIALOG_SPY_LOG"] = log;
        return log;
    }

    // The visible window of the process; "" when none appears in time or the
    // process ends first.
    std::string waitForWindow(pid_t pid) {
        for (int i = 0; i < 300; ++i) {
            std::string id =
                shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null | head -n1");
            if (!id.empty()) {
                id.erase(id.find_last_not_of("\n") + 1);
                // Give GTK a moment to draw before anyone looks at it.
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                return id;
            }
            if (waitpid(pid, nullptr, WNOHANG | WNOWAIT | __WALL) == pid) {
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    void screenshot(const std::string& name) {
        fs::create_directories(INSTALLER_TEST_ARTIFACTS);
        std::string file = std::string(INSTALLER_TEST_ARTIFACTS) + "/" + name + ".png";
        shell("import -window root '" + file + "' 2>/dev/null");
        EXPECT_TRUE(fs::exists(file) && fs::file_size(file) > 0) << "no screenshot " << file;
    }

    bool isVisible(pid_t pid, const std::string& window) {
        std::string ids = shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
        return contains("\n" + ids, "\n" + window + "\n");
    }

    // Closes the dialog: "Return" presses its default button (Close),
    // "Escape" uses its close binding, "wm" asks it to close as a window
    // manager does. Repeated while the dialog stays open, in case a busy X
    // server loses the first request.
    void closeDialog(pid_t pid, const std::string& window, const std::string& how) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (how == "wm") {
                shell(std::string(INSTALLER_CLOSE_WINDOW) + " " + window);
            } else {
                shell("xdotool windowfocus --sync " + window + " key --clearmodifiers " + how + " 2>/dev/null");
            }
            for (int i = 0; i < 20; ++i) {
                if (!isVisible(pid, window)) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ADD_FAILURE() << "the dialog did not close";
    }

    // Without a usable display the program ends with 2 before it looks for
    // Java; the message goes to standard error only, no dialog is built.
    void expectNoWindowSystem() {
        makeApp({INSTALLER_STUB_JAR, INSTALLER_FAKE_FX_JAR});
        env["JAVA_HOME"] = dir / "no-such-java";
        std::string log = spyOn();
        RunResult r = run(program, {"arg"}, env, 30);
        EXPECT_EQ(2, r.exitCode);
        EXPECT_EQ("Window manager not started.\nYou can use CLI version of Velmora Installer.\n", r.err);
        EXPECT_EQ("", r.out);
        EXPECT_FALSE(fs::exists(dir / "logs"));
        EXPECT_FALSE(fs::exists(log)) << readFile(log);
    }

    // Puts the run on a Wayland desktop: a compositor beside the X display.
    void startWaylandCompositor() {
        ASSERT_TRUE(fs::exists(INSTALLER_WESTON))
            << "weston not found when the build was configured; install it (scripts/install-deps.sh)";
        compositor = std::make_unique<WaylandCompositor>(dir / "weston");
        ASSERT_TRUE(compositor->ready()) << "weston did not start:\n" << compositor->log();
        env["WAYLAND_DISPLAY"] = WaylandCompositor::SOCKET;
        env["XDG_RUNTIME_DIR"] = compositor->runtimeDirectory();
    }

    TempDir dir;
    std::string program;
    Environment env;
    std::unique_ptr<WaylandCompositor> compositor; // stopped before dir goes
};

TEST_F(GuiInstaller, NoDisplayGivesTwoWithoutTouchingJava) {
    env.erase("DISPLAY");
    env.erase("XAUTHORITY");
    expectNoWindowSystem();
}

struct DialogCase {
    const char* name;
    const char* options;
    const char* title;
    const char* label;
    const char* message; // followed by the Java home
    const char* closeBy; // see closeDialog
    bool onWayland;      // a Wayland compositor beside the X display
};

class GuiInstallerJavaFxMissing : public GuiInstaller, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(GuiInstallerJavaFxMissing, ShowsTheErrorDialogThenExitsWithFour) {
    requireDisplay();
    const DialogCase& c = GetParam();
    if (c.onWayland) {
        // The dialog must still open on the X display.
        ASSERT_NO_FATAL_FAILURE(startWaylandCompositor());
    }
    makeApp({INSTALLER_STUB_JAR});
    env["QVX_INSTALLER_OPTS"] = c.options;
    std::string log = spyOn();
    Process process(program, {}, env, dir.path());
    std::string window = waitForWindow(process.pid());
    if (window.empty()) {
        RunResult r = process.wait(5);
        FAIL() << "no dialog; exit " << r.exitCode << "\n" << r.err;
    }
    EXPECT_EQ(std::string(c.title) + "\n", shell("xdotool getwindowname " + window));
    screenshot(std::string("javafx-missing-") + c.name);
    closeDialog(process.pid(), window, c.closeBy);
    RunResult r = process.wait(30);
    EXPECT_EQ(4, r.exitCode) << r.err;
    std::string message = std::string(c.message) + "'" + fs::canonical(dir / "jdk11").string() + "'";
    EXPECT_TRUE(contains(r.err, message)) << r.err;
    std::string spy = readFile(log);
    EXPECT_TRUE(contains(spy, std::string("title=") + c.title + "\n--\n")) << spy;
    EXPECT_TRUE(contains(spy, std::string("label=") + c.label + "\n--\n")) << spy;
    // The dialog holds exactly the message written to standard error.
    std::string errorLine = r.err.substr(0, r.err.size() - 1);
    EXPECT_TRUE(contains(spy, "text=" + errorLine + "\n--\n")) << spy;
    EXPECT_TRUE(values(r.out, "main").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuiInstallerJavaFxMissing,
    ::testing::Values(DialogCase{"english", "", "Velmora Installer", "Cannot start Velmora Installer",
                                 "Installed Java ", "Return", false},
                      DialogCase{"russian", "-Duser.language=ru", "Установщик Velmora",
                                 "Не удалось запустить Установщик Velmora", "Установленная Java ", "Escape", false},
                      DialogCase{"english_wayland", "", "Velmora Installer", "Cannot start Velmora Installer",
                                 "Installed Java ", "Return", true}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(GuiInstaller, JavaFxOnTheClassPathPassesTheProbe) {
    requireDisplay();
    makeApp({INSTALLER_STUB_JAR, INSTALLER_FAKE_FX_JAR});
    std::string log = spyOn();
    RunResult r = run(program, {"--mode", "gui"}, env);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::vector<std::string>{"InstallerFxApp"}, values(r.out, "main"));
    EXPECT_EQ(std::vector<std::string>{"--mode"}, values(r.out, "arg[0]"));
    EXPECT_EQ(std::vector<std::string>{"gui"}, values(r.out, "arg[1]"));
    EXPECT_EQ("", r.err);
    EXPECT_FALSE(fs::exists(log)) << readFile(log);
}

TEST_F(GuiInstaller, VersionWarningDialogThenTheRunGoesOn) {
    requireDisplay();
    makeApp({INSTALLER_STUB_JAR, INSTALLER_FAKE_FX_JAR});
    env["JAVA_HOME"] = INSTALLER_TEST_JDK_HOME;
    std::string log = spyOn();
    Process process(program, {}, env, dir.path());
    std::string window = waitForWindow(process.pid());
    if (window.empty()) {
        RunResult r = process.wait(5);
        FAIL() << "no dialog; exit " << r.exitCode << "\n" << r.err;
    }
    screenshot("java-version-warning");
    closeDialog(process.pid(), window, "wm");
    RunResult r = process.wait(60);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Java version more than 11 is not fully supported.\n", r.err);
    EXPECT_EQ(std::vector<std::string>{"InstallerFxApp"}, values(r.out, "main"));
    EXPECT_TRUE(contains(readFile(log), "text=Java version more than 11 is not fully supported.\n--\n"));
}

// The X connection is lost before or while a dialog shows: the program ends
// with the code of the error it reports (GDK alone would end it with 1), or
// with 2, the code for no usable window system, when the dialog is the Java
// version warning, after which the run would have gone on. The message stays
// on standard error.
struct DisplayLostCase {
    const char* name;
    bool whileShown;     // the X server ends while the dialog shows; else before it shows
    bool versionWarning; // the dialog is the Java version warning; else JavaFX is missing (4)
    int exitCode;
    const char* message; // on standard error
};

void PrintTo(const DisplayLostCase& c, std::ostream* os) {
    *os << c.name;
}

class GuiInstallerDisplayLost : public GuiInstaller, public ::testing::WithParamInterface<DisplayLostCase> {};

TEST_P(GuiInstallerDisplayLost, EndsWithTheCodeOfTheReport) {
    const DisplayLostCase& c = GetParam();
    OwnXServer xserver(dir / "xvfb");
    ASSERT_FALSE(xserver.display().empty()) << readFile(dir / "xvfb/xvfb.log");
    env["DISPLAY"] = xserver.display();
    env.erase("XAUTHORITY");
    if (c.versionWarning) {
        // JavaFX is there; Java 17 is warned about.
        makeApp({INSTALLER_STUB_JAR, INSTALLER_FAKE_FX_JAR});
        env["JAVA_HOME"] = INSTALLER_TEST_JDK_HOME;
    } else {
        // No JavaFX on the class path: the run ends with code 4 and its dialog.
        makeApp({INSTALLER_STUB_JAR});
    }
    const std::string paused = dir / "paused";
    const std::string resume = dir / "resume";
    if (!c.whileShown) {
        // The version probe holds the run after the window-system test,
        // while the test ends the X server.
        const std::string home = dir / "held-java";
        makeJavaHome(home, "");
        fs::create_directories(home + "/bin");
        writeFile(home + "/bin/java",
                  "#!/bin/sh\ntouch '" + paused + "'\nwhile [ ! -e '" + resume +
                      "' ]; do sleep 0.05; done\necho 'openjdk version \"11.0.2\"' >&2\n",
                  0755);
        env["JAVA_HOME"] = home;
    }
    Process process(program, {}, env, dir.path());
    if (c.whileShown) {
        std::string window;
        for (int i = 0; i < 300 && window.empty(); ++i) {
            window = shell("DISPLAY=" + xserver.display() + " xdotool search --onlyvisible --pid " +
                           std::to_string(process.pid()) + " 2>/dev/null | head -n1");
            if (window.empty()) {
                if (waitpid(process.pid(), nullptr, WNOHANG | WNOWAIT | __WALL) == process.pid()) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (window.empty()) {
            RunResult r = process.wait(5);
            FAIL() << "no dialog; exit " << r.exitCode << "\n" << r.err;
        }
    } else {
        for (int i = 0; i < 600 && !fs::exists(paused); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(paused)) << "the version probe did not run";
    }
    xserver.kill();
    if (!c.whileShown) {
        writeFile(resume, "");
    }
    RunResult r = process.wait(60);
    // The X server's own account, for a run that could not use it.
    EXPECT_EQ(c.exitCode, r.exitCode) << r.err << "X server " << xserver.display() << ":\n"
                                      << readFile(dir / "xvfb/xvfb.log");
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(values(r.out, "main").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GuiInstallerDisplayLost,
                         ::testing::Values(DisplayLostCase{"whileShown", true, false, 4, "Installed Java '"},
                                           DisplayLostCase{"beforeShown", false, false, 4, "Installed Java '"},
                                           DisplayLostCase{"whileWarningShown", true, true, 2,
                                                           "Java version more than 11 is not fully supported.\n"}),
                         [](const ::testing::TestParamInfo<DisplayLostCase>& info) {
                             return std::string(info.param.name);
                         });

// The graphical installer on a Wayland desktop. GTK must stay on the X
// display, where the in-process JavaFX toolkit (X11 only) works too.
class GuiInstallerOnWayland : public GuiInstaller {
protected:
    void SetUp() override {
        GuiInstaller::SetUp();
        startWaylandCompositor();
    }
};

TEST_F(GuiInstallerOnWayland, RealJavaFxRunsOnTheXDisplay) {
    requireDisplay();
    std::string jniDir = INSTALLER_OPENJFX_JNI_DIR;
    std::vector<std::string> fxJars;
    std::istringstream jarList(INSTALLER_OPENJFX_JARS);
    for (std::string jar; std::getline(jarList, jar, ':');) {
        fxJars.push_back(jar);
    }
    ASSERT_TRUE(fs::exists(INSTALLER_REAL_FX_JAR) && !fxJars.empty() && fs::exists(jniDir + "/libglassgtk3.so"))
        << "Debian's JavaFX not found when the build was configured; install libopenjfx-java and libopenjfx-jni "
           "(scripts/install-deps.sh)";
    makeApp({INSTALLER_REAL_FX_JAR});
    // The JavaFX jars are linked into lib, as a packaged installer would carry them.
    for (const std::string& jar : fxJars) {
        fs::create_symlink(jar, dir / "app/lib/" + fs::path(jar).filename().string());
    }
    env["QVX_INSTALLER_OPTS"] = "-Djava.library.path=" + jniDir;
    RunResult r = run(program, {"--mode", "gui"}, env, 120);
    ASSERT_EQ(0, r.exitCode) << r.err << "\ncompositor:\n" << compositor->log();
    EXPECT_EQ(std::vector<std::string>{"InstallerFxApp"}, values(r.out, "main"));
    EXPECT_EQ(std::vector<std::string>{"--mode"}, values(r.out, "arg[0]"));
    EXPECT_EQ(std::vector<std::string>{"gui"}, values(r.out, "arg[1]"));
    EXPECT_EQ(std::vector<std::string>{"true"}, values(r.out, "shown")) << r.out;
    EXPECT_EQ(1u, values(r.out, "done").size()) << r.out;
    // GTK on the Wayland display would complain here before JavaFX crashed.
    EXPECT_EQ("", r.err);
}

TEST_F(GuiInstallerOnWayland, WithoutAnXDisplayGivesTwoWithoutTouchingJava) {
    env.erase("DISPLAY");
    env.erase("XAUTHORITY");
    expectNoWindowSystem();
}

} // namespace
