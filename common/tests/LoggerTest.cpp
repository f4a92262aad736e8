/*
 * Tests the logging layer, from the quoting of one value up to the process-wide Logger.
 * writeLogValue and logMessage turn a message plus key/value arguments into one line.
 * LinuxFileLogger writes such lines as comma-separated records, moves an existing log to a
 * numbered copy when it opens, and refuses links and files of the wrong kind. Logger hands out a
 * NopLogger until init succeeds and again after shutdown. Several tests need root, and those that
 * act as another user do so in a child process so the test process keeps its identity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "FakeSystemUtils.h"
#include "LauncherException.h"
#include "LinuxFileLogger.h"
#include "LogMessage.h"
#include "Logger.h"
#include "NopLogger.h"
#include "TempDir.h"
#include "support/Process.h"

namespace {

// Captures the last record given to it.
class CapturingLogger : public ILogger {
public:
    // Keeps only the level, class and message of the latest record, dropping file, line and
    // function, so each check reads the record just logged.
    void log(const std::wstring& level, const wchar_t* className, const wchar_t*, int, const wchar_t*,
             const std::wstring& message) override {
        lastLevel = level;
        lastClass = className;
        lastMessage = message;
    }
    void flush() override {}

    std::wstring lastLevel;
    std::wstring lastClass;
    std::wstring lastMessage;
};

// Runs writeLogValue on a fresh stream to see exactly what it writes for one value.
std::wstring quoted(const std::wstring& value) {
    std::wostringstream out;
    writeLogValue(out, value);
    return out.str();
}

// The rows fit this rule. A value stays bare unless it holds a comma, '=', CR, LF or a quote mark.
// Then it is wrapped in single quotes, or in double quotes when it holds more single than double
// quotes, and the chosen mark is doubled inside. For example, "it's \"x" has one of each, so it
// gets single quotes and "it''s". Line breaks are kept, only quoted.
TEST(WriteLogValueTest, QuotingTable) {
    struct Case {
        std::wstring value;
        std::wstring expected;
    } cases[] = {
        {L"plain text", L"plain text"},
        {L"", L""},
        {L"a,b", L"'a,b'"},
        {L"k=v", L"'k=v'"},
        {L"line\nbreak", L"'line\nbreak'"},
        {L"cr\rhere", L"'cr\rhere'"},
        {L"it's", L"\"it's\""},
        {L"it's \"x", L"'it''s \"x'"},
        {L"'a' \"b", L"\"'a' \"\"b\""},
        {L"\"", L"'\"'"},
        {L"''\"\"", L"'''''\"\"'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, quoted(c.value)) << toUtf8(c.value);
    }
}

// The rows show the layout. The message text comes as given, unquoted even with ',' or '='. Then
// comes a space and the arguments as key=value pairs joined by ", ". A key with nothing after it
// (one extra argument, or an odd count) is written bare. Booleans print as true/false, and long
// and unsigned long values print in full, the largest unsigned long included. Narrow keys and wide
// values can be mixed, and keys and values get the quoting checked above.
TEST(LogCallTest, ComposesMessageFromKeyValuePairs) {
    CapturingLogger logger;
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Started");
    EXPECT_EQ(L"Started", logger.lastMessage);
    EXPECT_EQ(L"INFO", logger.lastLevel);
    logMessage(&logger, LOG_WARN, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Bare", L"value");
    EXPECT_EQ(L"Bare value", logger.lastMessage);
    // A lone number is written bare, just like a lone text.
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Bare", -1);
    EXPECT_EQ(L"Bare -1", logger.lastMessage);
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Pairs", L"--pidfile",
               std::wstring(L"/run/x.pid"), L"count", 3, L"daemon", true, L"quiet", false);
    EXPECT_EQ(L"Pairs --pidfile=/run/x.pid, count=3, daemon=true, quiet=false", logger.lastMessage);
    logMessage(&logger, LOG_ERROR, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Numbers", L"l", -5L, L"ul",
               18446744073709551615UL, L"ull", 7ULL);
    EXPECT_EQ(L"Numbers l=-5, ul=18446744073709551615, ull=7", logger.lastMessage);
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Narrow", "narrowKey", std::wstring(L"ю"));
    EXPECT_EQ(L"Narrow narrowKey=ю", logger.lastMessage);
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Empty", L"value", std::wstring());
    EXPECT_EQ(L"Empty value=", logger.lastMessage);
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"Odd", L"k1", L"v1", L"k2");
    EXPECT_EQ(L"Odd k1=v1, k2", logger.lastMessage);
    // Only the arguments are quoted, as 'key,1' and 'x=y'; the message text is not.
    logMessage(&logger, LOG_INFO, L"Cls", LOG_WFILE, __LINE__, L"fn", L"a,b=c stays", L"key,1", L"x=y");
    EXPECT_EQ(L"a,b=c stays 'key,1'='x=y'", logger.lastMessage);
}

// joinStrings puts the separator after every element, the last too, so {"a","b"} gives "a;b;" and
// an empty list gives "". The joined text is then quoted like any value, as the "a,b" row shows.
TEST(LogCallTest, JoinStrings) {
    EXPECT_EQ(L"a;b;", joinStrings({L"a", L"b"}, L";"));
    EXPECT_EQ(L"", joinStrings({}, L";"));
    CapturingLogger logger;
    logMessage(&logger, LOG_INFO, L"C", LOG_WFILE, 1, L"f", L"J", L"list", joinStrings({L"a", L"b"}, L";"));
    EXPECT_EQ(L"J list=a;b;", logger.lastMessage);
    logMessage(&logger, LOG_INFO, L"C", LOG_WFILE, 1, L"f", L"J", L"list", joinStrings({L"a,b"}, L";"));
    EXPECT_EQ(L"J list='a,b;'", logger.lastMessage);
}

class FileLoggerTest : public ::testing::Test {
protected:
    // The error texts checked below are English, so each test selects the English catalogue first.
    void SetUp() override { useEnglishCatalogue(); }

    // Entries of the temporary directory without "." and "..", sorted so they compare equal to the
    // sorted lists of expected names whatever order readdir gives.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        DIR* d = opendir(dir.path().c_str());
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                result.push_back(n);
            }
        }
        closedir(d);
        std::sort(result.begin(), result.end());
        return result;
    }

    // Splits on '\n'. A final line end adds no empty element, so the count equals the number of
    // records.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            result.push_back(line);
        }
        return result;
    }

    // A fresh temporary directory for each test.
    TempDir dir;
};

// Record layout: timestamp, SYSTEM, 0, then level, and the pid given to the constructor (4242, not
// the real one). Then come the writing thread's id, component, class, and the base name of the
// file whether the path uses '/' or '\\'. Line, function and message close the record. A null
// class or function prints as empty. The inner block ends the logger before the file is read.
TEST_F(FileLoggerTest, RecordFormat) {
    {
        LinuxFileLogger logger(dir.wide("app.log"), 4242);
        logMessage(&logger, LOG_WARN, L"Daemon", L"/src/launcher/src/Daemon.cpp", 77, L"run", L"Java exited",
                   L"exitCode", 3);
        logger.log(LOG_INFO, nullptr, L"C:\\build\\Other.cpp", 5, nullptr, L"no fields");
        logger.log(LOG_ERROR, L"X", L"plain.cpp", -1, L"f", L"Привет");
    }
    std::vector<std::string> records = lines(testsupport::readFile(dir / "app.log"));
    ASSERT_EQ(3u, records.size());
    const std::string stamp = R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{3})";
    // The records are written on this thread, so its kernel thread id is the tid each one must
    // carry.
    const std::string tid = std::to_string(syscall(SYS_gettid));
    EXPECT_TRUE(std::regex_match(records[0], std::regex(stamp + ",SYSTEM,0,level=WARN,pid=4242,tid=" + tid +
                                                        ",component=launcher,class=Daemon,file=Daemon\\.cpp,line=77,"
                                                        "func=run,message=Java exited exitCode=3")))
        << records[0];
    EXPECT_NE(std::string::npos, records[1].find(",level=INFO,pid=4242,tid=" + tid +
                                                 ",component=launcher,class=,file=Other.cpp,line=5,"
                                                 "func=,message=no fields"))
        << records[1];
    EXPECT_NE(std::string::npos, records[2].find(",line=-1,func=f,message=Привет")) << records[2];
}

// CR and LF in class, function, message or value come out as \r and \n, so one call stays one
// line. The value is also quoted because it held a line break.
TEST_F(FileLoggerTest, LineBreaksNeverSplitARecord) {
    {
        LinuxFileLogger logger(dir.wide("app.log"), 1);
        logMessage(&logger, LOG_INFO, L"Cls\n", LOG_WFILE, 1, L"f\r", L"two\nlines\r\n", L"key", L"x\ny");
    }
    std::vector<std::string> records = lines(testsupport::readFile(dir / "app.log"));
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::string::npos, records[0].find(",class=Cls\\n,"));
    EXPECT_NE(std::string::npos, records[0].find(",func=f\\r,message=two\\nlines\\r\\n key='x\\ny'")) << records[0];
}

// before: files present when the logger opens, each holding "old " and its name; after: every name
// in the directory afterwards.
struct RotationCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after; // sorted
};

class RotationTest : public FileLoggerTest, public ::testing::WithParamInterface<RotationCase> {};

// Opening the logger alone moves app.log to its numbered copy and creates a new app.log. Copies
// that already existed keep their contents.
TEST_P(RotationTest, MovesTheExistingLogToTheNextNumber) {
    for (const std::string& name : GetParam().before) {
        testsupport::writeFile(dir / name, "old " + name);
    }
    { LinuxFileLogger logger(dir.wide("app.log"), 1); }
    EXPECT_EQ(GetParam().after, names());
    for (const std::string& name : GetParam().before) {
        if (name != "app.log") {
            EXPECT_EQ("old " + name, testsupport::readFile(dir / name)); // copies are never touched
        }
    }
}

// The rows trace the numbering. The log goes to one more than the largest counted copy (in "Gaps",
// 7 gives .8). '-' and '.' both count as separators ("-5" gives .6), and "007" is read as 7.
// "9.gz", negative or too-large numbers and other names are not counted, so those rows use .1.
// With no app.log, nothing is moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationTest,
    ::testing::Values(RotationCase{"NoFile", {}, {"app.log"}},
                      RotationCase{"NoCopies", {"app.log"}, {"app.log", "app.log.1"}},
                      RotationCase{"Gaps",
                                   {"app.log", "app.log.1", "app.log.2", "app.log.7"},
                                   {"app.log", "app.log.1", "app.log.2", "app.log.7", "app.log.8"}},
                      RotationCase{"CopiesWithoutFile", {"app.log.3"}, {"app.log", "app.log.3"}},
                      RotationCase{"OtherSeparator", {"app.log", "app.log-5"}, {"app.log", "app.log-5", "app.log.6"}},
                      RotationCase{"LeadingZeros", {"app.log", "app.log.007"}, {"app.log", "app.log.007", "app.log.8"}},
                      RotationCase{"Compressed", {"app.log", "app.log.9.gz"}, {"app.log", "app.log.1", "app.log.9.gz"}},
                      RotationCase{"OneCharAndZero", {"app.log.", "app.log.0"}, {"app.log", "app.log.", "app.log.0"}},
                      RotationCase{"Negative",
                                   {"app.log", "app.log.-3", "app.log.9223372036854775808"},
                                   {"app.log", "app.log.-3", "app.log.1", "app.log.9223372036854775808"}},
                      RotationCase{"OtherFiles",
                                   {"app.log", "app.logs", "other.log.4"},
                                   {"app.log", "app.log.1", "app.logs", "other.log.4"}}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.name); });

// A copy whose number, or the number after it, does not fit is left alone
// and not counted: such a name once made every later start fail.
TEST_F(FileLoggerTest, CopyNumbersThatCannotGrowAreNotCounted) {
    struct Case {
        const char* name;
        std::vector<std::string> copies;
        const char* expectedCopy;
    } cases[] = {
        {"last number", {"app.log.9223372036854775807"}, "app.log.1"},
        {"too large for any number", {"app.log.99999999999999999999999", "app.log.4"}, "app.log.5"},
        {"one before the last", {"app.log.9223372036854775806"}, "app.log.9223372036854775807"},
    };
    // Trace: a copy numbered INT64_MAX is not counted, so the log goes to .1. A number too large
    // for int64 is skipped, so .4 gives .5. INT64_MAX−1 is counted and its successor still fits,
    // so the log takes INT64_MAX itself. Each case has its own TempDir, so one case's copies never
    // reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        testsupport::writeFile(caseDir / "app.log", "old");
        for (const std::string& copy : c.copies) {
            testsupport::writeFile(caseDir / copy, "copy " + copy);
        }
        { LinuxFileLogger logger(caseDir.wide("app.log"), 1); }
        EXPECT_EQ("old", testsupport::readFile(caseDir / c.expectedCopy));
        for (const std::string& copy : c.copies) {
            EXPECT_EQ("copy " + copy, testsupport::readFile(caseDir / copy)) << "left alone";
        }
    }
}

// Where the number after the largest one is taken and no number follows
// it, or the copy's name would be too long, the smallest free number is
// taken: such names once made every later start fail. Gaps are filled only
// then, and no copy is replaced.
TEST_F(FileLoggerTest, RotationWithNoNumberLeftAboveTakesTheSmallestFreeOne) {
    // Its copy numbered with seventeen nines is counted, but the next number has eighteen digits.
    // With the dot, 237 + 1 + 18 makes a 256-character name, so rotation falls back to the
    // smallest free number.
    const std::string longName(237, 'l');
    struct Case {
        const char* name;
        std::string log;
        std::vector<std::string> copies;
        std::vector<std::string> expectedCopies; // of the old logs, one a rotation
    } cases[] = {
        {"one before the last",
         "app.log",
         {"app.log.9223372036854775806"},
         {"app.log.9223372036854775807", "app.log.1", "app.log.2"}},
        {"the last two",
         "app.log",
         {"app.log.9223372036854775806", "app.log.9223372036854775807"},
         {"app.log.1", "app.log.2"}},
        {"the last two and gaps",
         "app.log",
         {"app.log.9223372036854775806", "app.log.9223372036854775807", "app.log.1", "app.log-2", "app.log.4"},
         {"app.log.3", "app.log.5", "app.log.6"}},
        {"a name too long for the next number",
         longName,
         {longName + ".99999999999999999"},
         {longName + ".1", longName + ".2"}},
    };
    // Trace for "one before the last": the first run goes to INT64_MAX. That copy is never
    // counted, and the number below it has no free successor, so the next runs take 1 and 2. In
    // "the last two and gaps", "-2" holds number 2 as well as .1 holding 1, so the runs take 3, 5
    // and 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        for (const std::string& copy : c.copies) {
            testsupport::writeFile(caseDir / copy, "copy " + copy);
        }
        // Each pass writes a new log and opens a logger, so each run's log rotates once and the
        // copies accumulate in the same directory.
        for (size_t rotation = 0; rotation < c.expectedCopies.size(); ++rotation) {
            testsupport::writeFile(caseDir / c.log, "run " + std::to_string(rotation));
            try {
                LinuxFileLogger logger(caseDir.wide(c.log), 1);
            } catch (const LauncherException& e) {
                // FAIL ends the test, reporting which rotation threw and the exception's message.
                FAIL() << "rotation " << rotation << ": " << toUtf8(e.getMessage());
            }
            EXPECT_EQ("run " + std::to_string(rotation), testsupport::readFile(caseDir / c.expectedCopies[rotation]))
                << "rotation " << rotation;
        }
        for (const std::string& copy : c.copies) {
            EXPECT_EQ("copy " + copy, testsupport::readFile(caseDir / copy)) << "left alone";
        }
    }
}

// A rotation that cannot be done names the copy it tried, number included
// (with the last two numbers taken it once named "app.log." alone). Run as
// another user where a directory must be unwritable.
TEST_F(FileLoggerTest, FailedRotationNamesTheCopyItTried) {
    // Only root can switch to the other user in the child, so the test requires it.
    ASSERT_EQ(0u, geteuid()) << "runs the logger as another user";
    const std::string longName(254, 'n');
    struct Case {
        const char* name;
        std::string log;
        std::vector<std::string> copies;
        bool asOtherUser;
        std::string target;
        std::string error;
    } cases[] = {
        {"no room for a number in the name", longName, {}, false, longName + ".1", "(36) File name too long"},
        {"the last two numbers taken, directory not writable",
         "app.log",
         {"app.log.9223372036854775806", "app.log.9223372036854775807"},
         true,
         "app.log.1",
         "(13) Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        // 0755 leaves the directory readable but not writable for the other user, so renaming the
        // log there fails with "(13) Permission denied".
        ASSERT_EQ(0, chmod(caseDir.path().c_str(), 0755));
        testsupport::writeFile(caseDir / c.log, "old");
        for (const std::string& copy : c.copies) {
            testsupport::writeFile(caseDir / copy, "copy");
        }
        // The logger runs in a child process, so becoming the other user does not change the test
        // process. The child reports its outcome as text, with the exception's code first.
        const std::string text = testsupport::textFromChild([&] {
            if (c.asOtherUser && !testsupport::becomeUser(65534)) {
                return std::string("cannot become the other user");
            }
            try {
                LinuxFileLogger logger(caseDir.wide(c.log), 1);
            } catch (const LauncherException& e) {
                return std::to_string(e.getCode()) + " " + toUtf8(e.getMessage());
            }
            return std::string("no error");
        });
        // The first case: a 254-character log plus ".1" is a 256-character name, so the rename
        // fails with "(36)" even for root, and the message names the full target.
        EXPECT_EQ("10 Cannot rotate launcher log: source '" + (caseDir / c.log) + "', target '" + (caseDir / c.target) +
                      "'. Error: " + c.error,
                  text);
        // A failed rotation leaves the log where it was, with its content unchanged.
        EXPECT_EQ("old", testsupport::readFile(caseDir / c.log));
    }
}

// getRotationIndex returns true only for a counted copy, and only then is index checked. isLogFile
// is true only for the log's exact name. A counted suffix is '.' or '_' and then a number, which
// may carry '+' or a leading blank, with nothing after the digits. INT64_MAX, larger or negative
// numbers and an empty number are not counted.
TEST_F(FileLoggerTest, RotationIndexClassification) {
    struct Case {
        const char* entry;
        bool counts;
        bool isLogFile;
        int64_t index;
    } cases[] = {
        {"app.log", false, true, 0},
        {"app.log.12", true, false, 12},
        {"app.log_3", true, false, 3},
        {"app.log.", false, false, 0},
        {"app.log.x1", false, false, 0},
        {"app.log.1x", false, false, 0},
        {"app.lo", false, false, 0},
        {"app.log.+4", true, false, 4},
        {"app.log. 5", true, false, 5},
        {"app.log.9223372036854775806", true, false, INT64_MAX - 1},
        {"app.log.9223372036854775807", false, false, 0},
        {"app.log.9223372036854775808", false, false, 0},
        {"app.log.99999999999999999999", false, false, 0},
        {"app.log.-3", false, false, 0},
    };
    for (const Case& c : cases) {
        bool isLogFile = false;
        int64_t index = 0;
        EXPECT_EQ(c.counts, LinuxFileLogger::getRotationIndex(c.entry, "app.log", isLogFile, index)) << c.entry;
        EXPECT_EQ(c.isLogFile, isLogFile) << c.entry;
        if (c.counts) {
            EXPECT_EQ(c.index, index) << c.entry;
        }
    }
}

// Unlike Logger::init below, the logger creates no missing directory. It throws code 10 with the
// errno text.
TEST_F(FileLoggerTest, MissingDirectoryIsACreationError) {
    try {
        LinuxFileLogger logger(dir.wide("missing/app.log"), 1);
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(10, e.getCode());
        EXPECT_EQ(L"Cannot create file '" + dir.wide("missing/app.log") + L"'. Error: (2) No such file or directory",
                  e.getMessage());
    }
}

TEST_F(FileLoggerTest, FileThatCannotBeOpenedIsACreationError) {
    // The directory lists fine, but no file of that name can exist.
    std::string name(300, 'n');
    // A 300-character name exceeds the file name limit, so the open itself fails with "(36)".
    try {
        LinuxFileLogger logger(dir.wide(name), 1);
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(10, e.getCode());
        EXPECT_EQ(L"Cannot create file '" + dir.wide(name) + L"'. Error: (36) File name too long", e.getMessage());
    }
}

TEST_F(FileLoggerTest, AppendsToTheFileAfterRotation) {
    testsupport::writeFile(dir / "app.log", "old\n");
    {
        LinuxFileLogger logger(dir.wide("app.log"), 1);
        logger.log(LOG_INFO, L"C", L"f.cpp", 1, L"f", L"new");
        logger.flush();
        EXPECT_NE(std::string::npos, testsupport::readFile(dir / "app.log").find("message=new"));
    }
    EXPECT_EQ("old\n", testsupport::readFile(dir / "app.log.1"));
}

// Runs the constructor and returns the LauncherException's code and message.
std::pair<int, std::wstring> openFailure(const std::wstring& path) {
    try {
        LinuxFileLogger logger(path, 1);
    } catch (const LauncherException& e) {
        return {e.getCode(), e.getMessage()};
    }
    // Code 0 and an empty text mean the constructor succeeded, so a comparison with an expected
    // failure shows that plainly.
    return {0, L""};
}

// Only root can give a link another owner with lchown, hence the check. A link owned by another
// user is refused before anything happens: no rotation, no new file, and the link and its target
// are left as they were.
TEST_F(FileLoggerTest, LinksAreFollowedOnlyWhenRootOrThisUserOwnsThem) {
    ASSERT_EQ(0u, geteuid()) << "places links of another user";
    const uid_t otherUser = 65534;
    ASSERT_EQ(0, mkdir((dir / "svc").c_str(), 0755));
    testsupport::writeFile(dir / "root-only", "root's data");
    ASSERT_EQ(0, symlink((dir / "root-only").c_str(), (dir / "svc/app.log").c_str()));
    ASSERT_EQ(0, lchown((dir / "svc/app.log").c_str(), otherUser, otherUser));
    EXPECT_EQ(std::make_pair(10, L"Cannot create file '" + dir.wide("svc/app.log") +
                                     L"'. Error: Symbolic link of another user, not followed"),
              openFailure(dir.wide("svc/app.log")));
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only"));
    EXPECT_EQ(std::vector<std::string>({"root-only", "svc"}), names()) << "nothing renamed or created";
    struct stat info {};
    ASSERT_EQ(0, lstat((dir / "svc/app.log").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // A dangling link of another user: its target is not created.
    ASSERT_EQ(0, symlink((dir / "made").c_str(), (dir / "svc/other.log").c_str()));
    ASSERT_EQ(0, lchown((dir / "svc/other.log").c_str(), otherUser, otherUser));
    EXPECT_EQ(10, openFailure(dir.wide("svc/other.log")).first);
    // lstat failing shows the dangling link's target was never created.
    EXPECT_NE(0, lstat((dir / "made").c_str(), &info));

    // Root's own link: the log at its end is rotated and written there.
    ASSERT_EQ(0, symlink("../root-only", (dir / "svc/own.log").c_str()));
    {
        LinuxFileLogger logger(dir.wide("svc/own.log"), 1);
        logger.log(LOG_INFO, L"C", L"f.cpp", 1, L"f", L"through the link");
    }
    // Rotation follows root's own link: the target is renamed to root-only.1 in its own directory,
    // a new root-only gets the record, and svc/own.log stays a link.
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only.1"));
    EXPECT_NE(std::string::npos, testsupport::readFile(dir / "root-only").find("message=through the link"));
    ASSERT_EQ(0, lstat((dir / "svc/own.log").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A FIFO, a character device and a directory each get code 10 and "Not a regular file", and none
// is renamed to a numbered copy.
TEST_F(FileLoggerTest, AnythingButARegularFileIsRefusedAtOnceAndLeftInPlace) {
    ASSERT_EQ(0, mkfifo((dir / "fifo.log").c_str(), 0666));
    ASSERT_EQ(0, mknod((dir / "null.log").c_str(), S_IFCHR | 0666, makedev(1, 3)));
    ASSERT_EQ(0, mkdir((dir / "dir.log").c_str(), 0755));
    for (const char* name : {"fifo.log", "null.log", "dir.log"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::make_pair(10, L"Cannot create file '" + dir.wide(name) + L"'. Error: Not a regular file"),
                  openFailure(dir.wide(name)));
    }
    EXPECT_EQ(std::vector<std::string>({"dir.log", "fifo.log", "null.log"}), names()) << "nothing renamed";
}

// The log records JVM options, secrets of the ini file among them: other
// users never read it, whatever the umask; the group keeps what the umask
// gives it. The numbered copy keeps the mode the log was made with.
TEST_F(FileLoggerTest, LogIsNeverReadableByOthers) {
    struct Case {
        mode_t mask;
        mode_t mode;
    } cases[] = {{0, 0660}, {002, 0660}, {022, 0640}, {027, 0640}, {077, 0600}};
    // Trace: the new log's mode is 0660 with the umask's bits removed, so umask 022 gives 0640 and
    // 077 gives 0600. The second logger rotates the first log into app.log.1, so the copy's mode
    // is checked too. The umask is process-wide, so each case sets it back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        TempDir here;
        const mode_t previous = umask(c.mask);
        { LinuxFileLogger first(here.wide("app.log"), 1); }
        { LinuxFileLogger second(here.wide("app.log"), 1); }
        umask(previous);
        EXPECT_EQ(c.mode, testsupport::factsOf(here / "app.log").mode);
        EXPECT_EQ(c.mode, testsupport::factsOf(here / "app.log.1").mode);
    }
}

// Walks /proc/self/fd for descriptors whose link names the log. Exactly one must exist, and it
// must carry FD_CLOEXEC so that it is closed in any program started by exec.
TEST_F(FileLoggerTest, DescriptorIsCloseOnExec) {
    LinuxFileLogger logger(dir.wide("app.log"), 1);
    const std::string expected = dir / "app.log";
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    ASSERT_NE(nullptr, fds);
    while (struct dirent* e = readdir(fds)) {
        // readlink adds no terminating NUL; the zeroed buffer and the size minus one keep the
        // target text terminated for the comparison.
        char target[4096] = {0};
        std::string entry = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(entry.c_str(), target, sizeof(target) - 1) > 0 && expected == target) {
            ++found;
            EXPECT_NE(0, fcntl(std::atoi(e->d_name), F_GETFD) & FD_CLOEXEC);
        }
    }
    closedir(fds);
    EXPECT_EQ(1, found);
}

// setPid changes the pid field only for records written after the call.
TEST_F(FileLoggerTest, LaterRecordsCarryTheNewPid) {
    {
        LinuxFileLogger logger(dir.wide("app.log"), 100);
        logger.log(LOG_INFO, L"C", L"f.cpp", 1, L"f", L"before");
        logger.setPid(200);
        logger.log(LOG_INFO, L"C", L"f.cpp", 1, L"f", L"after");
    }
    std::vector<std::string> records = lines(testsupport::readFile(dir / "app.log"));
    ASSERT_EQ(2u, records.size());
    EXPECT_NE(std::string::npos, records[0].find(",pid=100,")) << records[0];
    EXPECT_NE(std::string::npos, records[1].find(",pid=200,")) << records[1];
}

// Records written before the log is opened are lost: they reach no file,
// not even the one opened afterwards.
TEST(LoggerTest, RecordsBeforeInitAreLost) {
    useEnglishCatalogue();
    // Before Logger::init, get returns the shared NopLogger, and what it receives reaches no file.
    ILogger* logger = Logger::get();
    EXPECT_EQ(&NopLogger::instance(), logger);
    logger->log(LOG_INFO, L"C", L"f", 1, L"f", L"written before init");
    logger->flush();
    TempDir dir;
    Logger::init(dir.wide("app.log"));
    Logger::get()->log(LOG_INFO, L"C", L"f", 1, L"f", L"written after init");
    // The file is read only after shutdown, once the file logger has ended.
    Logger::shutdown();
    const std::string text = testsupport::readFile(dir / "app.log");
    EXPECT_EQ(std::string::npos, text.find("written before init")) << text;
    EXPECT_NE(std::string::npos, text.find("message=written after init")) << text;
}

// An empty path makes init succeed without a file, keeping the NopLogger. Init still counts as
// done, so the next call throws code 21.
TEST(LoggerTest, InitWithEmptyPathKeepsNopAndRefusesASecondInit) {
    Logger::init(L"");
    EXPECT_EQ(&NopLogger::instance(), Logger::get());
    try {
        Logger::init(L"");
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(21, e.getCode());
        EXPECT_EQ(L"Logger was already initialized", e.getMessage());
    }
}

// init creates the missing parent directories. After shutdown, get returns the NopLogger again,
// and a second shutdown is accepted. A later init is still refused, so each test that calls init
// needs a process where no init has succeeded yet.
TEST(LoggerTest, InitCreatesDirectoriesAndShutdownEndsFileLogging) {
    useEnglishCatalogue();
    TempDir dir;
    Logger::init(dir.wide("logs/deep/app.log"));
    ILogger* fileLogger = Logger::get();
    EXPECT_NE(&NopLogger::instance(), fileLogger);
    logMessage(Logger::get(), LOG_INFO, L"main", LOG_WFILE, __LINE__, L"main", L"before", L"pid", getpid());
    Logger::shutdown();
    EXPECT_EQ(&NopLogger::instance(), Logger::get());
    // A thread that took the pointer before the shutdown writes nothing more.
    fileLogger->log(LOG_INFO, L"C", L"f", 1, L"f", L"after");
    fileLogger->flush();
    Logger::shutdown();
    std::string text = testsupport::readFile(dir / "logs/deep/app.log");
    // The record carries getpid as a value, and its pid field shows that init gives the file
    // logger this process's id.
    EXPECT_NE(std::string::npos, text.find("message=before pid=" + std::to_string(getpid())));
    EXPECT_EQ(std::string::npos, text.find("after"));
    EXPECT_NE(std::string::npos, text.find(",pid=" + std::to_string(getpid()) + ","));
    try {
        Logger::init(dir.wide("other.log"));
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(21, e.getCode());
        EXPECT_EQ(L"Logger was already initialized", e.getMessage());
    }
}

// A failed init, here a path under a regular file giving "(20) Not a directory", does not count as
// done. get still returns the NopLogger, and a second init with a good path succeeds.
TEST(LoggerTest, FailedInitLeavesTheNopLoggerAndAllowsAnotherTry) {
    useEnglishCatalogue();
    TempDir dir;
    testsupport::writeFile(dir / "file", "x");
    try {
        Logger::init(dir.wide("file/app.log"));
        FAIL();
    } catch (const LauncherException& e) {
        EXPECT_EQ(10, e.getCode());
        EXPECT_EQ(L"Cannot create file '" + dir.wide("file/app.log") + L"'. Error: (20) Not a directory",
                  e.getMessage());
    }
    EXPECT_EQ(&NopLogger::instance(), Logger::get());
    Logger::init(dir.wide("app.log"));
    EXPECT_NE(&NopLogger::instance(), Logger::get());
    Logger::shutdown();
}

} // namespace
