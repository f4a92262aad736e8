/*
 * Tests the logger under concurrency: many threads writing one log through Logger::get, a shutdown
 * racing with threads that keep logging, and several LinuxFileLogger instances started together on
 * one path. Each test runs Logger::shutdown or lets its loggers go out of scope, then reads the
 * files back with readLines and checks every line against recordForm or its owner field.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "FakeSystemUtils.h"
#include "LauncherException.h"
#include "LinuxFileLogger.h"
#include "LogMessage.h"
#include "Logger.h"
#include "TempDir.h"

namespace {

// Splits the whole file on newlines; a last line without a newline is still returned, and an empty
// file gives an empty vector.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> result;
    std::istringstream in(testsupport::readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

// Built once on the first call and shared by every check. Group 1 captures the thread number and
// group 2 the sequence number. The whole line must match, so a record that is cut or mixed with
// another fails.
const std::regex& recordForm() {
    static const std::regex form(
        R"(\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{3},SYSTEM,0,level=INFO,pid=\d+,tid=\d+,component=launcher,)"
        R"(class=Worker,file=LoggerThreadTest\.cpp,line=\d+,func=work,message=record thread=(\d+), n=(\d+), pad=x+)");
    return form;
}

TEST(LoggerThreadTest, ConcurrentRecordsStayWhole) {
    useEnglishCatalogue();
    TempDir dir;
    Logger::init(dir.wide("threads.log"));
    const int threads = 8;
    const int perThread = 400;
    // A 300-character pad makes each record long, so records that interleave within one write
    // would show up as broken lines.
    const std::wstring pad(300, L'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &pad] {
            for (int n = 0; n < perThread; ++n) {
                logMessage(Logger::get(), LOG_INFO, L"Worker", LOG_WFILE, __LINE__, L"work", L"record", L"thread", t,
                           L"n", n, L"pad", pad);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    Logger::shutdown();
    std::vector<std::string> records = readLines(dir / "threads.log");
    // 8 threads × 400 calls give 3200 lines: each call yields exactly one line, and none is lost
    // or split.
    ASSERT_EQ(static_cast<size_t>(threads * perThread), records.size());
    // next[t] holds the n expected next from thread t; for example, thread 3's first line must
    // carry n=0 and its second n=1.
    std::vector<int> next(threads, 0);
    for (const std::string& record : records) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(record, match, recordForm())) << record;
        int t = std::stoi(match[1]);
        EXPECT_EQ(next[t], std::stoi(match[2])); // one thread's records stay in order
        ++next[t];
    }
}

TEST(LoggerThreadTest, ShutdownWhileOtherThreadsLogIsSafe) {
    useEnglishCatalogue();
    TempDir dir;
    Logger::init(dir.wide("shutdown.log"));
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const std::wstring pad(40, L'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t, &stop, &written, &pad] {
            for (int n = 0; !stop.load(); ++n) {
                logMessage(Logger::get(), LOG_INFO, L"Worker", LOG_WFILE, __LINE__, L"work", L"record", L"thread", t,
                           L"n", n, L"pad", pad);
                // Each record is flushed before it is counted, so every counted record written
                // before shutdown is on disk.
                Logger::get()->flush();
                written.fetch_add(1);
            }
        });
    }
    // Shutdown waits until at least 200 records are counted, so it happens while all workers are
    // logging.
    while (written.load() < 200) {
        std::this_thread::yield();
    }
    Logger::shutdown();
    int atShutdown = written.load();
    // Workers go on calling Logger::get and flush for 200 more records after shutdown.
    while (written.load() < atShutdown + 200) {
        std::this_thread::yield();
    }
    stop.store(true);
    for (auto& w : workers) {
        w.join();
    }
    std::vector<std::string> records = readLines(dir / "shutdown.log");
    EXPECT_GT(records.size(), 0u);
    // Each of the 4 workers can have at most one record written but not yet counted when
    // atShutdown is read, which allows 4 more lines than the count.
    EXPECT_LE(records.size(), static_cast<size_t>(atShutdown + 4));
    for (const std::string& record : records) {
        EXPECT_TRUE(std::regex_match(record, recordForm())) << record;
    }
}

TEST(LoggerThreadTest, LoggersStartingTogetherOnOneLogLoseNothing) {
    // Like launchers started at one instant with one log: each rotates the
    // log and creates its own; none fails, no numbered copy is replaced and
    // no file is shared, so every record is found, each file holding one.
    useEnglishCatalogue();
    TempDir dir;
    const std::wstring path = dir.wide("app.log");
    const int loggers = 8;
    const int rounds = 10;
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> starters;
        for (int t = 0; t < loggers; ++t) {
            // The ids run from 1000 to 1079 across all rounds, so no two loggers share one. The
            // check below expects the id in the record's pid field.
            const int id = 1000 + round * loggers + t;
            starters.emplace_back([&, id] {
                // Barrier: each thread spins until all 8 have arrived, so the constructors run as
                // nearly together as possible.
                ready.fetch_add(1);
                while (ready.load() < loggers) {
                    std::this_thread::yield();
                }
                try {
                    LinuxFileLogger logger(path, id);
                    logger.log(LOG_INFO, L"Starter", L"f.cpp", 1, L"start", L"owner=" + std::to_wstring(id));
                } catch (const LauncherException& e) {
                    std::lock_guard<std::mutex> lock(failuresMutex);
                    failures.push_back(toUtf8(e.getMessage()));
                }
            });
        }
        for (auto& s : starters) {
            s.join();
        }
    }
    // The streamed front() is only evaluated when the check fails, that is, when failures is not
    // empty.
    EXPECT_TRUE(failures.empty()) << failures.front();

    std::set<int> owners;
    DIR* d = opendir(dir.path().c_str());
    ASSERT_NE(nullptr, d);
    int files = 0;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        ++files;
        std::vector<std::string> records = readLines(dir / name);
        ASSERT_EQ(1u, records.size()) << name;
        const size_t at = records[0].find(",message=owner=");
        ASSERT_NE(std::string::npos, at) << records[0];
        // at + 15 skips ",message=owner=", which is 15 characters, and stoi reads the id that
        // follows.
        const int owner = std::stoi(records[0].substr(at + 15));
        EXPECT_NE(std::string::npos, records[0].find(",pid=" + std::to_string(owner) + ",")) << records[0];
        // insert returns false for an owner already seen, meaning one logger's record appeared in
        // two files.
        EXPECT_TRUE(owners.insert(owner).second) << "two files of one logger: " << owner;
    }
    closedir(d);
    // 80 files, each holding one record, with 80 distinct owners: every logger got its own file.
    EXPECT_EQ(loggers * rounds, files);
    EXPECT_EQ(static_cast<size_t>(loggers * rounds), owners.size());
}

} // namespace
