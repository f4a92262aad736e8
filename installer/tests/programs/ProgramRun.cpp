/*
 * Builds the runs and fixtures of the black-box tests. A Process starts a program through
 * testsupport::Process with its environment replaced and its standard output and error sent to
 * numbered files; wait then collects the exit code and reads both files. run wraps the two in a
 * fresh TempDir for a one-off run. makeApplication and makeJavaHome lay out the directories the
 * programs look in, and values, count, contains and shell pick results out of captured output.
 */
#include "ProgramRun.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace installer_test {

Process::Process(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
                 const std::string& outputDirectory, const std::string& workingDirectory) {
    // The counter is shared by every Process in the test binary, so two runs writing to one
    // directory get distinct files: the first stdout-1, the second stdout-2.
    static int serial = 0;
    ++serial;
    outPath = outputDirectory + "/stdout-" + std::to_string(serial);
    errPath = outputDirectory + "/stderr-" + std::to_string(serial);
    // The executable's own path becomes argv[0], ahead of the given arguments.
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), args.begin(), args.end());
    // EnvMode::Replace gives the child only the variables in env.
    process = testsupport::Process::start(argv, outPath, errPath, env, workingDirectory, testsupport::EnvMode::Replace);
}

RunResult Process::wait(int timeoutSeconds) {
    RunResult result;
    result.exitCode = process.wait(std::chrono::seconds(timeoutSeconds));
    // A negative result is taken as a timeout: the program is killed and reported as 128 +
    // SIGKILL, 137 on Linux.
    if (result.exitCode < 0) {
        process.kill();
        result.exitCode = 128 + SIGKILL;
    }
    // The files are read only once the program has ended or been killed, so they hold all it
    // wrote.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

RunResult run(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
              int timeoutSeconds, const std::string& workingDirectory) {
    // The output files live only as long as this directory; wait has read them into the result
    // before it is removed on return.
    TempDir outputs;
    Process process(executable, args, env, outputs.path(), workingDirectory);
    return process.wait(timeoutSeconds);
}

std::string makeApplication(const std::string& dir, const std::string& program, const std::vector<std::string>* jars) {
    std::string app = dir + "/app";
    fs::create_directories(app);
    std::string copy = app + "/" + fs::path(program).filename().string();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    // Owner rwx, group and others r-x, so the copy can be run.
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
    // An empty version leaves the home without a release file.
    if (!version.empty()) {
        writeFile(dir + "/release", "IMPLEMENTOR=\"Test\"\nJAVA_VERSION=\"" + version + "\"\nOS_ARCH=\"x86_64\"\n");
    }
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
        // The key must start the line: key "A" takes "1" from "A=1" but nothing from "AB=1"; a
        // line shorter than the prefix never matches.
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
    // The command runs through the shell; when popen fails the result is empty, and the exit
    // status from pclose is dropped.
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

} // namespace installer_test
