/*
 * Tests how ServiceInstanceParameters turns one per-service ini file into a Java home, a list of
 * JVM options and a list of unknown keys. Each fixture test writes files under its own temporary
 * directory and builds the object with create, passing that directory's ini/ subfolder, and then
 * only queries getters or calls logState. The cases cover line-end styles, trimming, repeated
 * keys, names refused before any file is touched, entries that exist but are not regular files,
 * and the log lines written. The last test reads from the fixed system directory and runs only
 * when an environment variable marks that directory as private.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "Logger.h"
#include "ServiceInstanceParameters.h"

namespace {

class ServiceInstanceParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCatalog(); }

    // The trailing slash matters: the tests expect getFilePath to equal this string with the name
    // appended directly, e.g. ".../ini/" + "absent".
    std::wstring iniDirectory() const { return wide(dir.path() + "/ini/"); }

    // Every call writes the same name "service", so each case in a loop overwrites the previous
    // file before create reads it.
    std::unique_ptr<ServiceInstanceParameters> readIni(const std::string& content) {
        dir.write("ini/service", content);
        return ServiceInstanceParameters::create(L"service", iniDirectory());
    }

    // gtest builds a new fixture object for each TEST_F, so every test gets its own fresh
    // directory.
    TempDir dir;
};

TEST_F(ServiceInstanceParametersTest, SystemDirectory) {
    EXPECT_EQ(L"/etc/default/Tessaly/ZVK/", ServiceInstanceParameters::getConfigDirectory());
}

TEST_F(ServiceInstanceParametersTest, Contents) {
    struct Case {
        const char* content;
        const wchar_t* javaHome;
        std::vector<std::wstring> options;
        std::vector<std::wstring> unknownKeys;
    };
    // Third case: in "JAVA_HOME = /x" the blank before the equals sign stays in the key, so
    // "JAVA_HOME " lands among the unknown keys. The value "  /opt/java \t" is trimmed to
    // "/opt/java", but "  -Dspaced" keeps its leading blanks.
    const Case cases[] = {
        {"JAVA_HOME=/opt/java\nJAVA_OPT=-Xmx1g\n", L"/opt/java", {L"-Xmx1g"}, {}},
        // CR LF and CR line ends, indentation and indented comments
        {"# service\r\n  JAVA_HOME=/opt/java\r\n\t# JAVA_HOME=/wrong\r\n\tJAVA_OPT=-Da\r\rJAVA_OPT=-Db",
         L"/opt/java",
         {L"-Da", L"-Db"},
         {}},
        // blanks around the value and after the equals sign are trimmed off JAVA_HOME only
        {"JAVA_HOME = /x\nJAVA_HOME=  /opt/java \t\nJAVA_OPT=  -Dspaced\n",
         L"/opt/java",
         {L"  -Dspaced"},
         {L"JAVA_HOME "}},
        // the last JAVA_HOME wins; options keep file order; an empty JAVA_OPT is an empty option
        {"JAVA_HOME=/a\nJAVA_OPT=-D1\nJAVA_HOME=/b\nJAVA_OPT=\nJAVA_OPT=-D3\n", L"/b", {L"-D1", L"", L"-D3"}, {}},
        // everything after the first equals sign belongs to the value
        {"JAVA_OPT=-Dkey=value=x\n", L"", {L"-Dkey=value=x"}, {}},
        // keys are case-sensitive; lines without equals sign and empty keys are ignored
        {"java_home=/x\nNO EQUALS\n=value\nOTHER=1\n", L"", {}, {L"java_home", L"OTHER"}},
        {"", L"", {}, {}},
    };
    for (const Case& c : cases) {
        auto ini = readIni(c.content);
        EXPECT_TRUE(ini->isFileRead()) << c.content;
        EXPECT_EQ(L"", ini->getError()) << c.content;
        EXPECT_EQ(c.javaHome, ini->getJavaHome()) << c.content;
        EXPECT_EQ(c.options, ini->getJvmOptions()) << c.content;
        EXPECT_EQ(c.unknownKeys, ini->getUnknownKeys()) << c.content;
        // hasParameters is expected true when there is at least one option, even an empty one as
        // in the fourth case, or a non-empty Java home. *c.javaHome != 0 tests the first wide
        // character. The lowercase-key case has unknown keys but still expects false.
        EXPECT_EQ(!c.options.empty() || *c.javaHome != 0, ini->hasParameters()) << c.content;
    }
}

TEST_F(ServiceInstanceParametersTest, MissingFileIsNoError) {
    auto ini = ServiceInstanceParameters::create(L"absent", iniDirectory());
    EXPECT_FALSE(ini->isFileRead());
    EXPECT_EQ(L"", ini->getError());
    // A missing file still yields the joined path, unlike the refused names below, which yield an
    // empty path.
    EXPECT_EQ(iniDirectory() + L"absent", ini->getFilePath());
    EXPECT_FALSE(ini->hasParameters());
}

TEST_F(ServiceInstanceParametersTest, NamesThatWouldLeaveTheDirectoryAreNotRead) {
    dir.write("ini/service", "JAVA_HOME=/inside\n");
    dir.write("outside", "JAVA_HOME=/outside\nJAVA_OPT=-Dpicked\n");
    dir.write("ini/sub/file", "JAVA_HOME=/sub\n");
    // Refused: empty or dot-only names, anything with a slash, and a trailing slash. None of these
    // reaches a read, so "outside" and "sub/file" are never picked up.
    for (const wchar_t* name : {L"", L".", L"..", L"../outside", L"sub/file", L"/etc/passwd", L"service/"}) {
        auto ini = ServiceInstanceParameters::create(name, iniDirectory());
        EXPECT_FALSE(ini->isFileRead()) << narrow(name);
        EXPECT_EQ(L"", ini->getFilePath()) << narrow(name);
        EXPECT_EQ(L"", ini->getJavaHome()) << narrow(name);
        EXPECT_TRUE(ini->getJvmOptions().empty()) << narrow(name);
        EXPECT_EQ(L"", ini->getError()) << narrow(name);
    }
    // Dots are allowed when the name is not made only of dots.
    for (const wchar_t* name : {L"service", L"..service", L"my.service"}) {
        EXPECT_TRUE(ServiceInstanceParameters::isPlainFileName(name)) << narrow(name);
    }
}

// A file that is there but cannot be read (anything but a regular file, a
// FIFO read as empty before, included) gives no settings, and a warning for
// the console that names the file and the reason.
TEST_F(ServiceInstanceParametersTest, UnreadableFileGivesNoSettingsAndAWarning) {
    // ASSERT stops the test if setup fails, because the expected error text depends on these
    // entries existing; ini/ is created here since nothing has been written yet.
    ASSERT_EQ(0, mkdir((dir.path() + "/ini").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir.path() + "/ini/directory").c_str(), 0755));
    // With no writer, a plain open for reading blocks on a FIFO. This case therefore also shows
    // the non-regular check comes before any attempt to read.
    ASSERT_EQ(0, mkfifo((dir.path() + "/ini/fifo").c_str(), 0644));
    for (const char* name : {"directory", "fifo"}) {
        SCOPED_TRACE(name);
        auto ini = ServiceInstanceParameters::create(wide(name), iniDirectory());
        EXPECT_FALSE(ini->isFileRead());
        EXPECT_EQ("Cannot read file '" + dir.path() + "/ini/" + name + "'. Error: Not a regular file",
                  narrow(ini->getError()));
        EXPECT_EQ(L"", ini->getJavaHome());
        EXPECT_TRUE(ini->getJvmOptions().empty());
        // The warning embeds the whole error text after its own fixed wording.
        EXPECT_EQ(L"Service ini file '" + iniDirectory() + wide(name) +
                      L"' was not read; the launcher goes on without its settings. Error: " + ini->getError(),
                  ini->getWarning());
    }
}

// Nothing to warn of: no file (the common case), no name, a name that is
// not read, a file that was read.
TEST_F(ServiceInstanceParametersTest, NoWarningWithoutAReadFailure) {
    dir.write("ini/service", "JAVA_OPT=-Da\n");
    // Covers a read file, an absent one, an empty name and a refused name; only a read failure
    // warns.
    for (const wchar_t* name : {L"service", L"absent", L"", L"../service"}) {
        EXPECT_EQ(L"", ServiceInstanceParameters::create(name, iniDirectory())->getWarning()) << narrow(name);
    }
}

TEST_F(ServiceInstanceParametersTest, LogState) {
    const std::string logPath = dir.file("launcher.log");
    Logger::init(wide(logPath));
    readIni("JAVA_HOME=/opt/java\nJAVA_OPT=-Da\nJAVA_OPT=-Db\nCOLOUR=red\n")->logState();
    readIni("# nothing\nCOLOUR=red\n")->logState();
    ServiceInstanceParameters::create(L"", iniDirectory())->logState();
    ServiceInstanceParameters::create(L"../x", iniDirectory())->logState();
    ServiceInstanceParameters::create(L"absent", iniDirectory())->logState();
    mkdir((dir.path() + "/ini/dir").c_str(), 0755);
    ServiceInstanceParameters::create(L"dir", iniDirectory())->logState();
    Logger::shutdown();

    const std::string log = readFile(logPath);
    const std::string ini = dir.path() + "/ini/";
    // Each entry is searched as a substring anywhere in the log, not in order. Options are logged
    // with a ';' after each, the empty name shows as "<unspecified>", the refused name still
    // appears in a --servicename field, and the directory case is logged at WARN.
    const std::string lines[] = {
        "message=Reading service ini file: EOL type was detected by choosing most frequent one filename=" + ini +
            "service\n",
        "message=Unknown option in the service ini file fileName=" + ini + "service, key=COLOUR\n",
        "message=ServiceInstanceParameters: parameters read from service ini file: --servicename=service, fileName=" +
            ini + "service, --javahome=/opt/java\n",
        "message=ServiceInstanceParameters: JVM options read from service ini file: options=-Da;-Db;\n",
        "message=ServiceInstanceParameters: no parameters read from service ini file serviceName=service, fileName=" +
            ini + "service\n",
        "message=Service configuration file not found fileName=<unspecified>\n",
        "message=Service configuration file not found fileName=" + ini + "absent\n",
        "message=Cannot open service configuration file serviceName=dir, fileName=" + ini + "dir, Exception=",
        "level=WARN",
        "--servicename=../x\n",
    };
    for (const std::string& line : lines) {
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n--- log:\n" << log;
    }
}

// Runs only inside a private mount namespace with a scratch directory bound
// over /etc/default (see config.cmake), so the real /etc is never written.
TEST(ServiceIniSystemDirectory, ReadsTheFileOfTheServiceName) {
    if (getenv("CONFIG_TEST_PRIVATE_ETC_DEFAULT") == nullptr) {
        GTEST_SKIP() << "needs a private /etc/default";
    }
    ensureCatalog();
    // The C++ literal passes \n to the shell, and printf turns it into a line end, giving a
    // two-line file.
    ASSERT_EQ(0,
              std::system("mkdir -p /etc/default/Tessaly/ZVK && "
                          "printf 'JAVA_HOME=/opt/jdk\\nJAVA_OPT=-Dfrom.ini=1\\n' > /etc/default/Tessaly/ZVK/billing"));
    // With no directory argument, create looks in the directory returned by getConfigDirectory.
    auto ini = ServiceInstanceParameters::create(L"billing");
    EXPECT_TRUE(ini->isFileRead());
    EXPECT_EQ(L"/etc/default/Tessaly/ZVK/billing", ini->getFilePath());
    EXPECT_EQ(L"/opt/jdk", ini->getJavaHome());
    EXPECT_EQ(std::vector<std::wstring>{L"-Dfrom.ini=1"}, ini->getJvmOptions());
    // Refused by name, even though the path would resolve to the very file just read.
    EXPECT_FALSE(ServiceInstanceParameters::create(L"../ZVK/billing")->isFileRead());
}

} // namespace
