#pragma once

// Support code of the black-box tests of the installer programs: private work
// directories, application directories with a copy of a
// program and its lib directory, fake Java homes, and runs of a program with
// a controlled environment and captured output.

#include <string>
#include <vector>

#include <sys/types.h>

#include "support/Files.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace installer_test {

using testsupport::Environment;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::writeFile;

// A temporary directory of root's in /tmp (or $TMPDIR), not in the build
// tree: a root installer makes its crash directory only on a path that is
// root's all the way, and the checkout may belong to another user.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("run") {}
};

// A started program with exactly the given environment, whose output goes to
// files in the given directory; it runs in workingDirectory (this process's
// when empty).
class Process {
public:
    Process(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
            const std::string& outputDirectory, const std::string& workingDirectory = "");
    // Waits for the end (kills the program after timeoutSeconds: exit code
    // 128 + SIGKILL) and collects the output.
    RunResult wait(int timeoutSeconds = 90);
    pid_t pid() const { return process.pid(); }

private:
    testsupport::Process process;
    std::string outPath;
    std::string errPath;
};

// Runs the program with exactly the given environment, in workingDirectory
// (this process's when empty).
RunResult run(const std::string& executable, const std::vector<std::string>& args, const Environment& env,
              int timeoutSeconds = 90, const std::string& workingDirectory = "");

// Copies the program into <dir>/app and, unless jars is null, creates
// <dir>/app/lib holding copies of the given jars. Returns the copy's path.
std::string makeApplication(const std::string& dir, const std::string& program, const std::vector<std::string>* jars);

// <dir> as a Java home: a release file with JAVA_VERSION="<version>" unless
// version is empty, and lib/server/libjvm.so linked to the build's JDK.
void makeJavaHome(const std::string& dir, const std::string& version);

bool contains(const std::string& text, const std::string& part);
// The values of the "<key>=" lines of the stub installer's output.
std::vector<std::string> values(const std::string& output, const std::string& key);
int count(const std::vector<std::string>& items, const std::string& item);
// Output of a shell command (standard output only).
std::string shell(const std::string& command);

} // namespace installer_test
