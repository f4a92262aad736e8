// The fixture of the end-to-end tests of the files the launcher writes: a
// temporary directory other users can enter, the start and stop commands of
// the e2e service, links and a launcher.yml made for a test.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "E2eSupport.h"

namespace e2e {

using namespace std::chrono_literals;

// The unprivileged local user that places links and files in its own
// directory.
inline const char* const kOtherUser = "65534";
constexpr uid_t kOtherUid = 65534;

inline const std::regex& recordForm() {
    static const std::regex form(R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{3},SYSTEM,0,level=(INFO|WARN|ERROR),)"
                                 R"(pid=\d+,tid=\d+,component=launcher,class=.*)");
    return form;
}

// Runs a shell command; its exit code (-1 for a death by signal).
inline int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in a directory with their contents (directories as "<dir>").
inline std::map<std::string, std::string> contentsOf(const std::string& directory) {
    std::map<std::string, std::string> result;
    DIR* d = opendir(directory.c_str());
    if (d == nullptr)
        return result;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = directory + "/" + name;
        result[name] = testsupport::isDirectory(full) ? "<dir>" : readFile(full);
    }
    closedir(d);
    return result;
}

// The text with every "%s" replaced by the path.
inline std::string withPath(std::string text, const std::string& path) {
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + path.size()))
        text.replace(at, 2, path);
    return text;
}

// The command that runs what follows it as the other user.
inline std::string asOtherUser() {
    return std::string("setpriv --reuid=") + kOtherUser + " --regid=" + kOtherUser + " --clear-groups ";
}

class LauncherFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { becomeSubreaper(); }

    void SetUp() override {
        // The other user must reach its own directory inside ours.
        ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
    }

    void TearDown() override {
        for (auto& p : processes_)
            p.kill();
        for (pid_t pid : detached_) {
            if (isAlive(pid))
                ::kill(pid, SIGKILL);
        }
        reapZombies();
    }

    std::string path(const std::string& name) const { return dir_.file(name); }

    // A stop command that ends at its missing PID file (exit 0) after the
    // command line, the console and the technical log are set up.
    std::vector<std::string> stopArgs(const std::vector<std::string>& extra) const {
        std::vector<std::string> args{kLauncher, "stop", "--pidfile", path("absent.pid")};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The start command for the e2e service class, with the PID file l.pid
    // unless extra names another.
    std::vector<std::string> startArgs(const std::vector<std::string>& behaviour,
                                       const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{
            kLauncher,   "start",         "--javahome",  kJdk,          "--jclasspath",
            kServiceJar, "--jifaceclass", "e2e.Service", "--jifacearg", "trace=" + path("trace.txt")};
        for (const auto& b : behaviour) {
            args.push_back("--jifacearg");
            args.push_back(b);
        }
        bool pidFileGiven = false;
        for (const auto& e : extra)
            pidFileGiven = pidFileGiven || e == "--pidfile";
        if (!pidFileGiven) {
            args.push_back("--pidfile");
            args.push_back(path("l.pid"));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // A directory of the other user (made when missing), holding a link of
    // that user (made by that user) named name that points to target.
    std::string otherUsersLink(const std::string& name, const std::string& target, const std::string& in = "svc") {
        const std::string own = path(in);
        if (!testsupport::isDirectory(own)) {
            EXPECT_EQ(0, mkdir(own.c_str(), 0755));
            EXPECT_EQ(0, chown(own.c_str(), kOtherUid, kOtherUid));
        }
        const std::string link = own + "/" + name;
        EXPECT_EQ(0, shell(asOtherUser() + "ln -s '" + target + "' '" + link + "'"));
        struct stat info {};
        EXPECT_EQ(0, lstat(link.c_str(), &info));
        EXPECT_EQ(kOtherUid, info.st_uid);
        return link;
    }

    // The command run as the other user. The build tree may lie under a
    // directory that user cannot enter, so the program it starts, the
    // launcher's inventory library and the service jar are run from copies
    // in the test's directory.
    std::vector<std::string> otherUsersCommand(std::vector<std::string> command) {
        const std::string copies = path("other-users-copies");
        if (!testsupport::isDirectory(copies)) {
            EXPECT_EQ(0, mkdir(copies.c_str(), 0755));
            testsupport::copyInto({kLauncher, kInventory, kServiceJar}, copies);
        }
        for (auto& arg : command) {
            if (arg == kLauncher || arg == kServiceJar)
                arg = copies + arg.substr(arg.find_last_of('/'));
        }
        if (!command.empty() && command[0].rfind(copies + "/", 0) != 0)
            command[0] = testsupport::copyInto({command[0]}, copies)[0];
        std::vector<std::string> args{"/usr/bin/setpriv", "--reuid",  kOtherUser,
                                      "--regid",          kOtherUser, "--clear-groups"};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    // A private copy of the program beside a launcher.yml with the content,
    // in the test's directory named directory.
    std::string programWithYml(const std::string& yml, const std::string& directory = "bin") {
        const std::string bin = path(directory);
        EXPECT_EQ(0, shell("mkdir -p '" + bin + "' && cp '" + kLauncher + "' '" + kInventory + "' '" + bin + "/'"));
        writeFile(bin + "/launcher.yml", yml);
        return bin + "/launcher";
    }

    Process& start(const std::vector<std::string>& args, const std::string& cwd = "") {
        processes_.push_back(Process::start(args, path("out.txt"), path("err.txt"), {}, cwd));
        return processes_.back();
    }

    // Waits until the service's start method runs; the PID in pidFile.
    pid_t waitForServiceStart(const std::string& pidFile = "") {
        EXPECT_TRUE(waitForFileContaining(path("trace.txt"), "start thread=", 60s)) << readFile(path("err.txt"));
        std::string pid = readFile(pidFile.empty() ? path("l.pid") : pidFile);
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }

    TempDir dir_;
    // Launchers started by the test run in its own directory, one of root's,
    // never in the one the test command was started in (an ordinary user's
    // clone, where a root launcher refuses to run a service).
    testsupport::ScopedCurrentDirectory inDir_{dir_.path()};
    std::list<Process> processes_;
    std::vector<pid_t> detached_;
};

} // namespace e2e
