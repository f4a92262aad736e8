#include "ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace installer_test {

TempDir::TempDir() {
    fs::create_directories(INSTALLER_TEST_WORK_ROOT);
    std::string pattern = std::string(INSTALLER_TEST_WORK_ROOT) + "/run-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Directories a test made read-only or handed to another user must go too.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
}

Process::Process(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
                 const std::string& outputDirectory) {
    static int serial = 0;
    ++serial;
    outPath = outputDirectory + "/stdout-" + std::to_string(serial);
    errPath = outputDirectory + "/stderr-" + std::to_string(serial);
    std::vector<std::string> argStrings{executable};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) {
        envStrings.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) {
            _exit(126);
        }
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(executable.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

RunResult Process::wait(int timeoutSeconds) {
    RunResult result;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

RunResult run(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
              int timeoutSeconds) {
    TempDir outputs;
    Process process(executable, args, env, outputs.path());
    return process.wait(timeoutSeconds);
}

std::string makeApplication(const std::string& dir, const std::string& program, const std::vector<std::string>* jars) {
    std::string app = dir + "/app";
    fs::create_directories(app);
    std::string copy = app + "/" + fs::path(program).filename().string();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    if (jars != nullptr) {
        fs::create_directories(app + "/lib");
        for (const std::string& jar : *jars) {
            fs::copy_file(jar, app + "/lib/" + fs::path(jar).filename().string(), fs::copy_options::overwrite_existing);
        }
    }
    return copy;
}

void makeJavaHome(const std::string& dir, const std::string& version) {
    fs::create_directories(dir + "/lib/server");
    // HotSpot finds its own files through the real location of libjvm.so.
    fs::create_symlink(INSTALLER_TEST_LIBJVM, dir + "/lib/server/libjvm.so");
    if (!version.empty()) {
        writeFile(dir + "/release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + version + "\"\nOS_ARCH=\"x86_64\"\n");
    }
}

void writeFile(const std::string& path, const std::string& content, int mode) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    file.close();
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> values(const std::string& output, const std::string& key) {
    std::vector<std::string> result;
    std::istringstream lines(output);
    std::string line;
    std::string prefix = key + "=";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            result.push_back(line.substr(prefix.size()));
        }
    }
    return result;
}

int count(const std::vector<std::string>& items, const std::string& item) {
    int n = 0;
    for (const std::string& i : items) {
        n += i == item ? 1 : 0;
    }
    return n;
}

std::string shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    pclose(pipe);
    return output;
}

}  // namespace installer_test
