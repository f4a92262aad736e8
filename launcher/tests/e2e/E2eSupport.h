// Helpers for the end-to-end tests: wait for files and records, collect
// detached launchers; running programs and temporary directories come from
// the shared test support.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace e2e {

using testsupport::kUnset;
using testsupport::Process;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::writeFile;

// What the build made for these tests: the launcher, its inventory library,
// the jar of the e2e service classes and the JDK that hosts them.
inline const std::string kLauncher = LAUNCHER_BIN;
inline const std::string kInventory = INVENTORY_LIB;
inline const std::string kServiceJar = E2E_SERVICE_JAR;
inline const std::string kJdk = TEST_JDK_HOME;

inline bool fileExists(const std::string& path) {
    return testsupport::pathExists(path);
}

// Polls until the predicate holds or the time-out passes.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(30));
bool waitForFileContaining(const std::string& path, const std::string& text,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Makes this process a child subreaper so that detached launchers that
// end are reaped here and not left as zombies; reapZombies collects them.
void becomeSubreaper();
void reapZombies();

// Collects the exit status of a detached launcher (a child of this process
// through the subreaper once its first parent ended): the exit code, 128 +
// the signal number, -1 on a time-out, -2 when it is no child of ours.
int waitDetached(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// True when /proc/<pid> names a live (not zombie) process.
bool isAlive(pid_t pid);

std::vector<std::string> lines(const std::string& text);

// Moves this process into a mount namespace of its own in which directory
// (made when missing) is bound over /etc/default, where the service ini
// files live; the programs it starts share that view, and the machine's
// /etc is never written. Returns the reason of a failure, empty on success.
std::string bindOverEtcDefault(const std::string& directory);

} // namespace e2e
