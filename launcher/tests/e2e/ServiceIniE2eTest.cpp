// End-to-end tests of the service ini file as the account that runs the
// launcher sees it: a file that account cannot read is named on standard
// error, and the start goes on without its settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LauncherFilesFixture.h"

using namespace std::chrono_literals;

namespace {

using e2e::kJdk;
using e2e::kLauncher;
using e2e::kOtherUid;
using e2e::kServiceJar;
using e2e::LauncherFiles;

const std::string kServiceName = "e2e-ini-service";
const std::string kIni = "/etc/default/Tessaly/ZVK/" + kServiceName;

// The lines of the text that name the file.
std::vector<std::string> linesNaming(const std::string& text, const std::string& file) {
    std::vector<std::string> found;
    for (const std::string& line : e2e::lines(text)) {
        if (line.find(file) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The launcher runs as a service account (the other user) from copies that
// account can reach, with the service ini file in a private /etc/default.
// Root's 0600 ini file, as an administrator makes one for secrets, cannot be
// read by that account: its settings are absent, which one line on standard
// error says, naming the file and the reason; the start goes on. No ini file
// at all (the common case) and a file the account can read say nothing.
TEST_F(LauncherFiles, ServiceIniFileTheAccountCannotReadIsNamedOnStandardError) {
    ASSERT_EQ(0u, geteuid()) << "makes root's ini file and runs the launcher as another user";
    ASSERT_EQ("", e2e::bindOverEtcDefault(path("etc-default")));
    ASSERT_EQ(0, e2e::shell("mkdir -p -m 0755 /etc/default/Tessaly/ZVK"));
    // The account's own directory: its PID file and the service's trace.
    const std::string own = path("account");
    ASSERT_EQ(0, mkdir(own.c_str(), 0755));
    ASSERT_EQ(0, chown(own.c_str(), kOtherUid, kOtherUid));
    const std::string trace = own + "/trace.txt";

    struct Case {
        const char* name;
        mode_t mode; // of root's ini file; 0: there is none
        bool named;  // one line on standard error names it
        const char* property;
    } cases[] = {
        {"root's 0600 ini file", 0600, true, "null"},
        {"no ini file", 0, false, "null"},
        {"an ini file the account can read", 0644, false, "from-the-ini-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(kIni.c_str());
        std::remove(trace.c_str());
        if (c.mode != 0)
            e2e::writeFile(kIni, "JAVA_OPT=-De2e.ini=from-the-ini-file\n", c.mode);
        const std::vector<std::string> args = otherUsersCommand(
            {kLauncher, "start", "--javahome", kJdk, "--jclasspath", kServiceJar, "--jifaceclass", "e2e.Service",
             "--jifacearg", "trace=" + trace, "--jifacearg", "start=return", "--jifacearg", "property=e2e.ini",
             "--pidfile", own + "/l.pid", "--servicename", kServiceName});
        auto r = e2e::run(args, {{"LC_ALL", "C"}, {"LANG", "C"}}, own, 120s);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, e2e::readFile(trace).find(std::string("property e2e.ini=") + c.property + "\n"))
            << e2e::readFile(trace) << r.err;
        const std::vector<std::string> expected =
            c.named ? std::vector<std::string>{"Service ini file '" + kIni +
                                               "' was not read; the launcher goes on without its settings. Error: "
                                               "Cannot read file '" +
                                               kIni + "'. Error: (13) Permission denied"}
                    : std::vector<std::string>{};
        EXPECT_EQ(expected, linesNaming(r.err, kIni)) << r.err;
        EXPECT_TRUE(linesNaming(r.out, kIni).empty()) << r.out;
    }
}

} // namespace
