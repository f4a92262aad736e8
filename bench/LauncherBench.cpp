// Benchmark of the launcher program against a minimal JNI host.
//
//   launcher_bench [--runs N] [--warmup N] [--launcher PATH] [--host PATH]
//                  [--javahome DIR] [--jar PATH] [--workdir DIR] [--control]
//
// (a) `launcher start` of a service whose start returns at once against the
//     minimal host creating the same JVM with the same options and calling
//     the same method: median wall time and median peak RSS (ru_maxrss of
//     the child), as ratios launcher / host. The runs alternate in pairs,
//     and the order inside a pair alternates too.
// (b) for a service whose start runs until stop is called: the median time
//     from running `launcher stop --pidfile F` to the exit of the stopped
//     launcher, and how much later the stop command itself exits.
// (c) `launcher start --clog FILE` against the same start without a log,
//     again as alternating pairs and ratios.
// The CPU time (user + system) of the children is shown too: on a busy
// machine it varies less than the wall time. With --control, the same
// `launcher start` is also compared with itself: the ratios it gets show how
// much of a difference the machine's noise alone makes.
//
// Prints the figures with their targets. Exits 0 when every run did what it
// should (whatever the figures), 1 on a failed run, 2 on bad arguments.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const QUICK_SERVICE = "bench.QuickStartService";
const char* const WAITING_SERVICE = "bench.StopWaitService";
const double RATIO_TARGET = 1.05;
const double STOP_TARGET_MS = 150.0;
// The stop command exits this soon after the launcher it stopped.
const double STOP_CLIENT_LAG_TARGET_MS = 10.0;
const int CHILD_TIMEOUT_MS = 60000;

#ifndef BENCH_DEFAULT_LAUNCHER
#define BENCH_DEFAULT_LAUNCHER ""
#endif
#ifndef BENCH_DEFAULT_HOST
#define BENCH_DEFAULT_HOST ""
#endif
#ifndef BENCH_DEFAULT_JAVA_HOME
#define BENCH_DEFAULT_JAVA_HOME ""
#endif
#ifndef BENCH_DEFAULT_JAR
#define BENCH_DEFAULT_JAR ""
#endif

struct Settings {
    std::string launcher = BENCH_DEFAULT_LAUNCHER;
    std::string host = BENCH_DEFAULT_HOST;
    std::string javaHome = BENCH_DEFAULT_JAVA_HOME;
    std::string jar = BENCH_DEFAULT_JAR;
    std::string workDir;
    int runs = 10;
    int warmup = 1;
    bool control = false;
};

struct Run {
    double wallMs = 0;
    double cpuMs = 0; // user + system time of the child
    long maxRssKb = 0;
};

class BenchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string describeCommand(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

std::string describeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

// A started child process: its output goes to the shared log of the run.
class Child {
public:
    Child(const std::vector<std::string>& args, const Settings& settings) : command(describeCommand(args)) {
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const std::string logPath = settings.workDir + "/children.log";
        pid = fork();
        if (pid < 0) {
            throw BenchError("fork failed: " + std::string(std::strerror(errno)));
        }
        if (pid == 0) {
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const int null = open("/dev/null", O_RDONLY);
            if (log < 0 || null < 0 || dup2(null, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0 ||
                chdir(settings.workDir.c_str()) != 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw BenchError("pidfd_open failed: " + std::string(std::strerror(errno)));
        }
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (pidFd >= 0) {
            close(pidFd);
        }
    }

    bool hasExited() const {
        pollfd fd{pidFd, POLLIN, 0};
        return poll(&fd, 1, 0) > 0;
    }

    // Waits for the exit (a child still running after the time-out is
    // killed and reported) and requires exit code 0. Returns the child's
    // resource usage.
    rusage waitSuccess() {
        pollfd fd{pidFd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&fd, 1, CHILD_TIMEOUT_MS);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            throw BenchError("still running after " + std::to_string(CHILD_TIMEOUT_MS / 1000) + " s: " + command);
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) {
            throw BenchError("wait4 failed: " + std::string(std::strerror(errno)));
        }
        pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw BenchError(describeStatus(status) + ": " + command);
        }
        return usage;
    }

private:
    std::string command;
    pid_t pid = -1;
    int pidFd = -1;
};

Run runOnce(const std::vector<std::string>& args, const Settings& settings) {
    const auto start = std::chrono::steady_clock::now();
    Child child(args, settings);
    const rusage usage = child.waitSuccess();
    Run run;
    run.wallMs = millisSince(start);
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> rssKb;

    void add(const Run& run) {
        wallMs.push_back(run.wallMs);
        cpuMs.push_back(run.cpuMs);
        rssKb.push_back(static_cast<double>(run.maxRssKb));
    }
};

struct Command {
    std::vector<std::string> args;
    std::function<void()> prepare; // run before every start, untimed
};

// Alternating pairs of the two commands: A B, B A, A B, ... after the
// warm-up pairs, which are not counted.
void comparePairs(const Command& a, const Command& b, const Settings& settings, Series& seriesA, Series& seriesB) {
    for (int i = -settings.warmup; i < settings.runs; ++i) {
        const bool aFirst = (i + settings.warmup) % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isA = (k == 0) == aFirst;
            const Command& command = isA ? a : b;
            if (command.prepare) {
                command.prepare();
            }
            const Run run = runOnce(command.args, settings);
            if (i >= 0) {
                (isA ? seriesA : seriesB).add(run);
            }
        }
    }
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

// The ratio of the medians is the figure; the median of the ratios within
// each pair is shown beside it, as it is less sensitive to a load that
// drifts while the benchmark runs.
// Without a target the line is for information only.
void printRatioLine(const char* what, const std::vector<double>& base, const std::vector<double>& measured,
                    bool hasTarget = true) {
    std::vector<double> pairRatios;
    for (size_t i = 0; i < base.size(); ++i) {
        pairRatios.push_back(measured[i] / base[i]);
    }
    const double ratio = median(measured) / median(base);
    if (hasTarget) {
        std::printf("    %-26s %6.3f   (target <= %.2f: %s; median of pair ratios %.3f)\n", what, ratio, RATIO_TARGET,
                    verdict(ratio <= RATIO_TARGET), median(pairRatios));
    } else {
        std::printf("    %-26s %6.3f   (no target; median of pair ratios %.3f)\n", what, ratio, median(pairRatios));
    }
}

void printSeriesLine(const char* name, const Series& series) {
    std::printf("    %-26s wall %7.1f ms (min %.1f, max %.1f)   CPU %7.1f ms   peak RSS %7.0f KiB\n", name,
                median(series.wallMs), *std::min_element(series.wallMs.begin(), series.wallMs.end()),
                *std::max_element(series.wallMs.begin(), series.wallMs.end()), median(series.cpuMs),
                median(series.rssKb));
}

std::vector<std::string> launcherStart(const Settings& settings, const char* serviceClass) {
    return {settings.launcher, "start",      "--javahome",    settings.javaHome,
            "--jclasspath",    settings.jar, "--jifaceclass", serviceClass};
}

void benchStartAgainstHost(const Settings& settings) {
    Command host{{settings.host, settings.javaHome + "/lib/server/libjvm.so", QUICK_SERVICE,
                  "-Djava.class.path=" + settings.jar},
                 nullptr};
    Command launcher{launcherStart(settings, QUICK_SERVICE), nullptr};
    Series hostSeries;
    Series launcherSeries;
    comparePairs(host, launcher, settings, hostSeries, launcherSeries);

    std::printf("(a) launcher start against the minimal JNI host (start returns at once), medians of %d pairs\n",
                settings.runs);
    printSeriesLine("minimal JNI host", hostSeries);
    printSeriesLine("launcher start", launcherSeries);
    printRatioLine("wall time ratio", hostSeries.wallMs, launcherSeries.wallMs);
    printRatioLine("peak RSS ratio", hostSeries.rssKb, launcherSeries.rssKb);
    printRatioLine("CPU time ratio", hostSeries.cpuMs, launcherSeries.cpuMs, false);
    std::fflush(stdout);
}

void benchStop(const Settings& settings) {
    const std::string pidFile = settings.workDir + "/stop-bench.pid";
    const std::string marker = settings.workDir + "/stop-bench.started";
    std::vector<std::string> startArgs = launcherStart(settings, WAITING_SERVICE);
    startArgs.insert(startArgs.end(), {"--pidfile", pidFile, "--jifacearg", marker});
    const std::vector<std::string> stopArgs{settings.launcher, "stop", "--pidfile", pidFile};

    std::vector<double> exitMs;
    std::vector<double> clientMs;
    std::vector<double> lagMs;
    for (int i = -settings.warmup; i < settings.runs; ++i) {
        fs::remove(marker);
        Child service(startArgs, settings);
        // The service creates the marker from its start method, after the
        // launcher has begun to listen for stop requests.
        const auto waitStart = std::chrono::steady_clock::now();
        while (!fs::exists(marker)) {
            if (service.hasExited()) {
                service.waitSuccess();
                throw BenchError("the service ended before it was stopped: " + describeCommand(startArgs));
            }
            if (millisSince(waitStart) > CHILD_TIMEOUT_MS) {
                throw BenchError("the service did not start: " + describeCommand(startArgs));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto stopStart = std::chrono::steady_clock::now();
        Child client(stopArgs, settings);
        service.waitSuccess();
        const double serviceExit = millisSince(stopStart);
        client.waitSuccess();
        const double clientExit = millisSince(stopStart);
        if (i >= 0) {
            exitMs.push_back(serviceExit);
            clientMs.push_back(clientExit);
            lagMs.push_back(clientExit - serviceExit);
        }
    }
    const double stopMedian = median(exitMs);
    std::printf("(b) launcher stop to the stopped launcher's exit (stop returns at once), %d runs\n", settings.runs);
    std::printf("    %-26s %8.1f ms  (min %.1f, max %.1f)   (target <= %.0f ms: %s)\n", "median", stopMedian,
                *std::min_element(exitMs.begin(), exitMs.end()), *std::max_element(exitMs.begin(), exitMs.end()),
                STOP_TARGET_MS, verdict(stopMedian <= STOP_TARGET_MS));
    std::printf("    %-26s %8.1f ms\n", "stop command's own exit", median(clientMs));
    const double lagMedian = median(lagMs);
    std::printf("    %-26s %8.1f ms  (min %.1f, max %.1f)   (target <= %.0f ms: %s)\n", "stop exit after launcher's",
                lagMedian, *std::min_element(lagMs.begin(), lagMs.end()), *std::max_element(lagMs.begin(), lagMs.end()),
                STOP_CLIENT_LAG_TARGET_MS, verdict(lagMedian <= STOP_CLIENT_LAG_TARGET_MS));
    std::fflush(stdout);
}

void benchLogFile(const Settings& settings) {
    const std::string logDir = settings.workDir + "/clog";
    Command plain{launcherStart(settings, QUICK_SERVICE), nullptr};
    Command logged{launcherStart(settings, QUICK_SERVICE), [&logDir]() {
                       // Every logged run starts without an earlier log, so
                       // none of them rotates one.
                       fs::remove_all(logDir);
                       fs::create_directories(logDir);
                   }};
    logged.args.insert(logged.args.end(), {"--clog", logDir + "/launcher.log"});
    Series plainSeries;
    Series loggedSeries;
    comparePairs(plain, logged, settings, plainSeries, loggedSeries);

    std::printf("(c) launcher start with --clog against without, medians of %d pairs\n", settings.runs);
    printSeriesLine("without --clog", plainSeries);
    printSeriesLine("with --clog", loggedSeries);
    printRatioLine("wall time ratio", plainSeries.wallMs, loggedSeries.wallMs);
    printRatioLine("peak RSS ratio", plainSeries.rssKb, loggedSeries.rssKb);
    printRatioLine("CPU time ratio", plainSeries.cpuMs, loggedSeries.cpuMs, false);
    std::fflush(stdout);
}

void benchControl(const Settings& settings) {
    Command first{launcherStart(settings, QUICK_SERVICE), nullptr};
    Command second{launcherStart(settings, QUICK_SERVICE), nullptr};
    Series firstSeries;
    Series secondSeries;
    comparePairs(first, second, settings, firstSeries, secondSeries);

    std::printf("(control) the same launcher start against itself, medians of %d pairs: the noise of this machine\n",
                settings.runs);
    printRatioLine("wall time ratio", firstSeries.wallMs, secondSeries.wallMs, false);
    printRatioLine("peak RSS ratio", firstSeries.rssKb, secondSeries.rssKb, false);
    printRatioLine("CPU time ratio", firstSeries.cpuMs, secondSeries.cpuMs, false);
    std::fflush(stdout);
}

int parsePositive(const std::string& option, const std::string& text, int minimum) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < minimum || value > 10000) {
        throw std::invalid_argument(option + " needs a number from " + std::to_string(minimum) + " to 10000");
    }
    return static_cast<int>(value);
}

Settings parseArgs(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--control") {
            settings.control = true;
            continue;
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument("unknown option or missing value: " + option);
        }
        const std::string value = argv[++i];
        if (option == "--runs") {
            settings.runs = parsePositive(option, value, 1);
        } else if (option == "--warmup") {
            settings.warmup = parsePositive(option, value, 0);
        } else if (option == "--launcher") {
            settings.launcher = value;
        } else if (option == "--host") {
            settings.host = value;
        } else if (option == "--javahome") {
            settings.javaHome = value;
        } else if (option == "--jar") {
            settings.jar = value;
        } else if (option == "--workdir") {
            settings.workDir = value;
        } else {
            throw std::invalid_argument("unknown option: " + option);
        }
    }
    for (std::string* path : {&settings.launcher, &settings.host, &settings.javaHome, &settings.jar}) {
        if (path->empty() || !fs::exists(*path)) {
            throw std::invalid_argument("not found: '" + *path + "' (see --launcher, --host, --javahome, --jar)");
        }
        *path = fs::absolute(*path).string();
    }
    return settings;
}

void printLogTail(const std::string& logPath) {
    std::ifstream log(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    const size_t first = lines.size() > 20 ? lines.size() - 20 : 0;
    if (first < lines.size()) {
        std::fprintf(stderr, "last lines of %s:\n", logPath.c_str());
    }
    for (size_t i = first; i < lines.size(); ++i) {
        std::fprintf(stderr, "    %s\n", lines[i].c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    try {
        settings = parseArgs(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "launcher_bench: %s\n", e.what());
        return 2;
    }
    bool ownWorkDir = false;
    if (settings.workDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "launcher-bench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "launcher_bench: cannot create a work directory: %s\n", std::strerror(errno));
            return 1;
        }
        settings.workDir = pattern;
        ownWorkDir = true;
    } else {
        fs::create_directories(settings.workDir);
        settings.workDir = fs::absolute(settings.workDir).string();
    }

    std::printf("launcher benchmark: %d counted runs per figure after %d warm-up, Java home %s\n", settings.runs,
                settings.warmup, settings.javaHome.c_str());
    std::fflush(stdout);
    int status = 0;
    try {
        benchStartAgainstHost(settings);
        benchStop(settings);
        benchLogFile(settings);
        if (settings.control) {
            benchControl(settings);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "launcher_bench: run failed: %s\n", e.what());
        printLogTail(settings.workDir + "/children.log");
        status = 1;
    }
    if (ownWorkDir && status == 0) {
        std::error_code ignored;
        fs::remove_all(settings.workDir, ignored);
    } else if (status != 0) {
        std::fprintf(stderr, "launcher_bench: work files kept in %s\n", settings.workDir.c_str());
    }
    return status;
}
