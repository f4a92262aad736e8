// End-to-end tests of what the launcher does with the files it writes: the
// technical log and the console files are never written through another
// user's link, a special file never blocks the launcher, missing relative
// directories are created, closed standard descriptors never carry the log,
// and launchers started together on one log lose no record.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"

using namespace std::chrono_literals;
using e2e::Process;
using e2e::TempDir;

namespace {

using e2e::kInventory;
using e2e::kJdk;
using e2e::kLauncher;
using e2e::kServiceJar;
using e2e::LauncherFiles;
using e2e::recordForm;
using e2e::shell;

TEST_F(LauncherFiles, AnotherUsersLinkIsNeverWrittenThrough) {
    const std::string victim = path("root-only");
    e2e::writeFile(victim, "root's data\n");
    ASSERT_EQ(0, chmod(victim.c_str(), 0600));
    const std::string refused = "Symbolic link of another user, not followed";
    struct Case {
        const char* option;
        std::string link;
    };
    const Case cases[] = {
        {"--clog", otherUsersLink("launcher.log", victim)},
        {"--cstd", otherUsersLink("std.txt", victim)},
        {"--cout", otherUsersLink("out.txt", victim)},
        {"--cerr", otherUsersLink("dangling.txt", path("made-through-link"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        auto r = e2e::run(stopArgs({c.option, c.link}), {}, "", 30s);
        EXPECT_EQ(1, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("destination '" + c.link + "' is not accessible")) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(refused)) << r.out;
        EXPECT_EQ("root's data\n", e2e::readFile(victim));
        EXPECT_FALSE(e2e::fileExists(victim + ".1")) << "the target was rotated";
        EXPECT_FALSE(e2e::fileExists(path("made-through-link"))) << "the target was created";
    }

    // The log named in launcher.yml is not checked by the command line; the
    // log itself refuses the link with the log's own exit code.
    const std::string program = programWithYml("launcher-parameters:\n  log-file: " + cases[0].link + "\n");
    auto r = e2e::run({program, "start", "--jvmdll", "/nowhere/libjvm.so", "--jclasspath", "a.jar"}, {}, "", 30s);
    EXPECT_EQ(10, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Cannot create file '" + cases[0].link + "'. Error: " + refused)) << r.err;
    EXPECT_EQ("root's data\n", e2e::readFile(victim));
    EXPECT_FALSE(e2e::fileExists(victim + ".1"));
}

TEST_F(LauncherFiles, OwnLinksAreStillFollowed) {
    // Root's link to the log of another directory: the log is rotated and
    // written at the link's end, and the link stays.
    ASSERT_EQ(0, mkdir(path("logs").c_str(), 0755));
    e2e::writeFile(path("logs/real.log"), "previous run\n");
    ASSERT_EQ(0, symlink(path("logs/real.log").c_str(), path("launcher.log").c_str()));
    ASSERT_EQ(0, symlink(path("logs/out.txt").c_str(), path("out-link.txt").c_str()));
    auto r = e2e::run(stopArgs({"--clog", path("launcher.log"), "--cout", path("out-link.txt")}), {}, "", 30s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("previous run\n", e2e::readFile(path("logs/real.log.1")));
    EXPECT_NE(std::string::npos, e2e::readFile(path("logs/real.log")).find("message=Launcher started."));
    EXPECT_NE(std::string::npos, e2e::readFile(path("logs/out.txt")).find("Cannot read file"));
    struct stat info {};
    ASSERT_EQ(0, lstat(path("launcher.log").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(LauncherFiles, SpecialFilesAreRefusedAtOnce) {
    ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0666));
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {{"--clog", path("fifo")},
         "'--clog' destination '%s' is not accessible. Error: Cannot read file '%s'. "
         "Error: Not a regular file"},
        {{"--clog", "/dev/null"},
         "'--clog' destination '%s' is not accessible. Error: Cannot read file '%s'. "
         "Error: Not a regular file"},
        {{"--cout", path("fifo")},
         "'--cout' destination '%s' is not accessible. Error: Cannot read file '%s'. "
         "Error: Neither a regular file nor a character device"},
        {{"--cstd", path("fifo")},
         "'--cout' destination '%s' is not accessible. Error: Cannot read file '%s'. "
         "Error: Neither a regular file nor a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        // Without a reader an open of the FIFO would block forever.
        auto r = e2e::run(stopArgs(c.options), {}, "", 30s);
        EXPECT_EQ(1, r.exitCode) << r.out << r.err;
        std::string expected = c.message;
        for (size_t at = expected.find("%s"); at != std::string::npos; at = expected.find("%s")) {
            expected.replace(at, 2, c.options[1]);
        }
        EXPECT_NE(std::string::npos, r.out.find(expected)) << r.out;
    }

    // A character device is a console destination like a file.
    auto quiet = e2e::run(stopArgs({"--cstd", "/dev/null"}), {}, "", 30s);
    EXPECT_EQ(0, quiet.exitCode);
    EXPECT_EQ("", quiet.out);

    // A log named in launcher.yml: refused by the log itself, with its code,
    // and left in place.
    ASSERT_EQ(0, mknod(path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)));
    for (const std::string& special : {path("fifo"), path("device")}) {
        SCOPED_TRACE(special);
        const std::string program = programWithYml("launcher-parameters:\n  log-file: " + special + "\n");
        auto r = e2e::run({program, "start", "--jvmdll", "/nowhere/libjvm.so", "--jclasspath", "a.jar"}, {}, "", 30s);
        EXPECT_EQ(10, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.err.find("Cannot create file '" + special + "'. Error: Not a regular file"))
            << r.err;
        EXPECT_TRUE(e2e::fileExists(special));
        EXPECT_FALSE(e2e::fileExists(special + ".1"));
    }
}

// The reproduction: a FIFO at launcher.yml that another process holds open
// for writing and never writes to kept the start waiting for ever. The
// launcher.yml, the service's ini file and a Java home's release file are
// read only when they are regular files; anything else is handled as that
// file when it cannot be read, and the start ends in seconds.
TEST_F(LauncherFiles, ConfigurationFilesHeldOpenBySilentWritersNeverBlockTheStart) {
    // The silent writers: FIFOs this process holds open for writing.
    std::vector<int> writers;
    auto heldFifo = [&](const std::string& fifo) {
        EXPECT_EQ(0, mkfifo(fifo.c_str(), 0644));
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(writer, 0);
        writers.push_back(writer);
    };
    const std::string notRegular = "Error: Not a regular file";

    // launcher.yml: the start ends with the file utilities' code.
    const std::string bin = path("bin");
    ASSERT_EQ(0, shell("mkdir -p '" + bin + "' && cp '" + kLauncher + "' '" + kInventory + "' '" + bin + "/'"));
    heldFifo(bin + "/launcher.yml");
    auto args = startArgs({"start=return"});
    args[0] = bin + "/launcher";
    auto r = e2e::run(args, {}, dir_.path(), 30s);
    EXPECT_EQ(20, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Cannot read file '" + bin + "/launcher.yml'. " + notRegular)) << r.out;
    EXPECT_FALSE(e2e::fileExists(path("trace.txt"))) << "the service ran";

    // A Java home's release file, found through JAVA_HOME when the search
    // finds no Java: the start ends with the file utilities' code.
    const std::string home = path("java-home");
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    ASSERT_EQ(0, mkdir(path("no-java").c_str(), 0755));
    heldFifo(home + "/release");
    args = startArgs({"start=return"});
    args.erase(args.begin() + 2, args.begin() + 4); // no --javahome
    r = e2e::run(args, {{"INVENTORY_JAVA_ROOTS", path("no-java")}, {"JAVA_HOME", home}}, dir_.path(), 30s);
    EXPECT_EQ(20, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Cannot read file '" + home + "/release'. " + notRegular)) << r.out;
    EXPECT_FALSE(e2e::fileExists(path("trace.txt"))) << "the service ran";

    // The service's ini file (under /etc/default, replaced by a scratch
    // directory in a mount namespace of the launcher's own): recorded, and
    // the service starts without it.
    const std::string etcDefault = path("etc-default");
    ASSERT_EQ(0, shell("mkdir -p '" + etcDefault + "/Tessaly/ZVK'"));
    heldFifo(etcDefault + "/Tessaly/ZVK/held-service");
    const std::string log = path("ini.log");
    args = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount --bind \"$0\" /etc/default && exec \"$@\"",
            etcDefault};
    for (const std::string& arg : startArgs({"start=return"}, {"--servicename", "held-service", "--clog", log}))
        args.push_back(arg);
    r = e2e::run(args, {}, dir_.path(), 30s);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, e2e::readFile(path("trace.txt")).find("start-end"));
    EXPECT_NE(std::string::npos,
              e2e::readFile(log).find("Cannot read file '/etc/default/Tessaly/ZVK/held-service'. " + notRegular))
        << e2e::readFile(log);

    for (int writer : writers)
        close(writer);
}

// Runs the command in cwd with a socket as its standard output (as the
// journal gives a service) and its standard error into errFile; returns its
// exit code, a line end and what came through the socket.
std::string runWithSocketAsOutput(const std::vector<std::string>& command, const std::string& cwd,
                                  const std::string& errFile) {
    return testsupport::textFromChild(
        [&] {
            int ends[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
                return std::string("no socket");
            const pid_t child = fork();
            if (child == 0) {
                const int in = open("/dev/null", O_RDONLY);
                const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(ends[1], 1) < 0 || dup2(err, 2) < 0 ||
                    chdir(cwd.c_str()) != 0)
                    _exit(126);
                std::vector<char*> argv;
                for (const auto& arg : command)
                    argv.push_back(const_cast<char*>(arg.c_str()));
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                _exit(127);
            }
            close(ends[1]);
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(ends[0], buffer, sizeof(buffer))) > 0;)
                text.append(buffer, static_cast<size_t>(n));
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child)
                return std::string("no child");
            return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + "\n" + text;
        },
        120);
}

// The reproduction: "--cout /dev/stdout" ended with 1 and "(2) No such file
// or directory" whenever standard output was a pipe or a socket (a
// pipeline, the journal), as the name leads to "pipe:[...]" in /proc. A
// destination naming the launcher's own standard output or error is that
// stream, whatever it is; "--cerr /dev/stdout" merges error into output.
TEST_F(LauncherFiles, OwnStandardStreamsAreConsoleDestinationsWhateverTheyAre) {
    struct Case {
        std::vector<std::string> options;
        const char* behaviour;
        int exitCode;
        const char* onOutput;
        bool errorMerged;
    };
    const Case cases[] = {
        {{"--cout", "/dev/stdout"}, "start=return", 0, "said on standard output\n", false},
        {{"--cerr", "/dev/stdout"}, "start=throw", 8, "start failed on purpose", true},
        {{"--cstd", "/proc/self/fd/1"}, "start=throw", 8, "said on standard output\n", true},
        {{"--cout", "/dev/fd/1", "--cerr", "/dev/stdout"}, "start=throw", 8, "start failed on purpose", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1] + " " + c.behaviour);
        auto args = startArgs({c.behaviour, "say=said on standard output"}, c.options);

        // In a pipeline.
        std::vector<std::string> pipeline{"/bin/sh", "-c", "{ \"$0\" \"$@\"; echo \"exit=$?\"; } | cat"};
        pipeline.insert(pipeline.end(), args.begin(), args.end());
        auto r = e2e::run(pipeline, {}, dir_.path(), 60s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(c.onOutput)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("exit=" + std::to_string(c.exitCode) + "\n")) << r.out << r.err;
        if (c.errorMerged) {
            EXPECT_EQ("", r.err) << "standard error went into the pipeline";
        }

        // With a socket as standard output.
        const std::string text = runWithSocketAsOutput(args, dir_.path(), path("socket-err.txt"));
        EXPECT_EQ(0u, text.find(std::to_string(c.exitCode) + "\n")) << text << e2e::readFile(path("socket-err.txt"));
        EXPECT_NE(std::string::npos, text.find(c.onOutput)) << text;
        if (c.errorMerged) {
            EXPECT_EQ("", e2e::readFile(path("socket-err.txt"))) << "standard error went into the socket";
        }
    }
}

TEST_F(LauncherFiles, LogDescriptorIsCloseOnExec) {
    // A process the Java service starts must not inherit the log.
    const std::string log = path("launcher.log");
    auto& p = start(startArgs({}, {"--clog", log}));
    const pid_t pid = waitForServiceStart();
    ASSERT_EQ(p.pid(), pid);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    int found = 0;
    DIR* d = opendir(fds.c_str());
    ASSERT_NE(nullptr, d);
    while (struct dirent* e = readdir(d)) {
        char target[4096] = {0};
        if (readlink((fds + "/" + e->d_name).c_str(), target, sizeof(target) - 1) <= 0 || log != target)
            continue;
        ++found;
        const std::string info = e2e::readFile("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
        const size_t at = info.find("flags:");
        ASSERT_NE(std::string::npos, at) << info;
        const unsigned long flags = std::strtoul(info.c_str() + at + 6, nullptr, 8);
        EXPECT_NE(0ul, flags & O_CLOEXEC) << "descriptor " << e->d_name << ": " << info;
    }
    closedir(d);
    EXPECT_EQ(1, found) << "the log is open once";
    p.signal(SIGINT);
    EXPECT_EQ(0, p.wait(30s));
}

TEST_F(LauncherFiles, MissingRelativeWorkDirectoryIsCreated) {
    auto& p = start(startArgs({"start=return"}, {"--workdir", "w/x"}), dir_.path());
    EXPECT_EQ(0, p.wait(60s)) << e2e::readFile(path("out.txt")) << e2e::readFile(path("err.txt"));
    EXPECT_TRUE(testsupport::isDirectory(path("w/x")));

    const std::string program = programWithYml("launcher-parameters:\n  work-dir: from-yml\n");
    auto args = startArgs({"start=return"});
    args[0] = program;
    auto r = e2e::run(args, {}, dir_.path());
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(testsupport::isDirectory(path("from-yml")));
}

TEST_F(LauncherFiles, ClosedStandardDescriptorsNeverCarryTheLog) {
    // With standard output closed the log would otherwise be opened as
    // descriptor 1 and receive the banner and the service's output.
    for (const char* closing : {">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const std::string log = path(std::string("closed") + std::to_string(std::strlen(closing)) + ".log");
        std::vector<std::string> args{"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + closing};
        for (const auto& a : startArgs({"start=return"}, {"--clog", log}))
            args.push_back(a);
        auto r = e2e::run(args);
        EXPECT_EQ(0, r.exitCode) << e2e::readFile(log);
        const std::string text = e2e::readFile(log);
        EXPECT_NE(std::string::npos, text.find("message=Normal exit exitCode=0")) << text;
        EXPECT_EQ(std::string::npos, text.find("launcher started (launcher")) << "the banner went into the log";
        for (const auto& line : e2e::lines(text)) {
            EXPECT_TRUE(std::regex_match(line, recordForm())) << line;
        }
    }
}

TEST_F(LauncherFiles, DetachedLauncherLogsWithItsOwnPid) {
    const std::string log = path("launcher.log");
    auto& p = start(startArgs({}, {"--clog", log, "--daemon"}));
    ASSERT_EQ(0, p.wait(30s));
    const pid_t pid = waitForServiceStart();
    ASSERT_GT(pid, 0);
    ASSERT_NE(p.pid(), pid);
    detached_.push_back(pid);
    ::kill(pid, SIGUSR1);
    ASSERT_EQ(100, e2e::waitDetached(pid));
    const std::string own = ",pid=" + std::to_string(pid) + ",";
    const std::string invoker = ",pid=" + std::to_string(p.pid()) + ",";
    bool detached = false;
    for (const auto& line : e2e::lines(e2e::readFile(log))) {
        // Records up to the detaching are the invoking process's, all later
        // ones the detached process's.
        if (line.find("message=Start running service routine") != std::string::npos)
            detached = true;
        EXPECT_NE(std::string::npos, line.find(detached ? own : invoker)) << line;
    }
    EXPECT_TRUE(detached);
}

// Starts every command at one instant: the children wait on a pipe that is
// closed once all of them exist. Returns their exit codes by PID.
std::map<pid_t, int> runTogether(const std::vector<std::vector<std::string>>& commands, const std::string& outDir) {
    int gate[2];
    if (pipe(gate) != 0)
        return {};
    std::vector<pid_t> children;
    for (size_t i = 0; i < commands.size(); ++i) {
        std::vector<std::string> args(commands[i]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = outDir + "/out." + std::to_string(i);
        pid_t child = fork();
        if (child == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0)
                _exit(126);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (child > 0)
            children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);
    std::map<pid_t, int> codes;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        codes[child] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return codes;
}

TEST_F(LauncherFiles, LaunchersStartedTogetherOnOneLogLoseNothing) {
    // Every launcher rotates the log it finds and writes its own; none may
    // fail, and every run's records must be found whole in exactly one of
    // the files, which holds that run alone. A run is told by the PID file it
    // names (PIDs may be reused between rounds).
    const std::string log = path("logs/launcher.log");
    const int rounds = 5;
    const int launchers = 12;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<std::string>> commands;
        for (int i = 0; i < launchers; ++i) {
            commands.push_back({kLauncher, "stop", "--pidfile",
                                path("run-" + std::to_string(round) + "-" + std::to_string(i) + ".pid"), "--clog",
                                log});
        }
        const std::map<pid_t, int> codes = runTogether(commands, dir_.path());
        ASSERT_EQ(static_cast<size_t>(launchers), codes.size());
        for (const auto& [pid, code] : codes) {
            EXPECT_EQ(0, code) << "round " << round << ", PID " << pid;
        }
    }

    const std::regex runName(R"(--pidfile=[^,]*/(run-\d+-\d+)\.pid)");
    std::map<std::string, int> filesOfRun;
    DIR* d = opendir(path("logs").c_str());
    ASSERT_NE(nullptr, d);
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::vector<std::string> records = e2e::lines(e2e::readFile(path("logs/" + name)));
        ASSERT_FALSE(records.empty()) << name;
        std::set<std::string> pids;
        std::set<std::string> runs;
        for (const auto& record : records) {
            ASSERT_TRUE(std::regex_match(record, recordForm())) << name << ": " << record;
            const size_t at = record.find(",pid=") + 5;
            pids.insert(record.substr(at, record.find(',', at) - at));
            std::smatch match;
            if (std::regex_search(record, match, runName))
                runs.insert(match[1]);
        }
        EXPECT_EQ(1u, pids.size()) << name << " holds records of several processes";
        ASSERT_EQ(1u, runs.size()) << name << " holds records of several runs";
        ++filesOfRun[*runs.begin()];
        EXPECT_NE(std::string::npos, records.front().find("message=Launcher started.")) << name;
        EXPECT_NE(std::string::npos, records.back().find("message=Launch configuration failure.")) << name;
    }
    closedir(d);
    EXPECT_EQ(static_cast<size_t>(rounds * launchers), filesOfRun.size());
    for (const auto& [run, files] : filesOfRun) {
        EXPECT_EQ(1, files) << run;
    }
}

} // namespace
