#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LauncherCliConstants.h"
#include "SafeOpen.h"
#include "SimpleOptional.h"

class CliParser;
class CliParseResult;
class IConsole;

// The launcher's command line: the modes help, start and stop with their
// switches and options, checked and prepared values (instance root, stream
// and log destinations, PID, time-out), the version line and usage text, and
// the console with the requested redirections. Problems are never thrown to
// the caller: they are collected as text and the mode becomes Error.
class LauncherCliArgs {
public:
    enum Mode : std::int32_t {
        Start = 0,
        Stop = 1,
        Error = 2,
        Version = 3,
        Usage = 4,
    };

    // Parses the arguments (program name first). Prints the version line or
    // the usage text itself. Never throws a LauncherException; other
    // exceptions pass.
    static std::unique_ptr<LauncherCliArgs> create(const std::vector<std::wstring>& arguments);

    // A console with the standard streams redirected as the command line asks.
    // May add an error to the command line (and so turn its mode into Error).
    static std::unique_ptr<IConsole> createConsole(LauncherCliArgs& cli, const std::wstring& logFilePath);

    // One INFO record with every raw argument, each followed by "| ".
    static void logRawArgs(const std::vector<std::wstring>& arguments);

    // -1 for an empty text; LauncherException code 1 for bad text.
    static int parsePid(const std::wstring& text);
    // Milliseconds; empty for an empty text; LauncherException code 1 for bad text.
    static SimpleOptional<unsigned long> parseTimeout(const std::wstring& text);

    // The text after the last '/' or '\'.
    static std::wstring getProgramName(const std::wstring& path);
    // "Start", "Stop", "Error", "Version", "Usage"; "Unknown" for other values.
    static std::wstring modeToString(Mode mode);

    // The launcher's command-line grammar.
    static std::unique_ptr<CliParser> createCliParser();

    LauncherCliArgs(const LauncherCliArgs&) = delete;
    LauncherCliArgs& operator=(const LauncherCliArgs&) = delete;

    void logState() const;

    bool isStart() const { return mode == Start; }
    bool isStop() const { return mode == Stop; }
    bool isError() const { return mode == Error; }
    bool isVersion() const { return mode == Version; }
    bool isUsage() const { return mode == Usage; }

    const std::wstring& getErrors() const { return errors; }

    bool isDaemon() const { return daemon; }
    bool isQuiet() const { return quiet; }
    bool isFast() const { return fast; }

    const std::wstring& getInstanceRoot() const { return instanceRoot; }
    // The --instance value of a start as it was given: a relative one was
    // found from the directory the launcher was started in.
    const std::wstring& getGivenInstanceRoot() const { return givenInstanceRoot; }
    const std::wstring& getServiceName() const { return serviceName; }
    const std::wstring& getWorkDir() const { return workDir; }
    const std::wstring& getPidFile() const { return pidFile; }
    const std::wstring& getClassPath() const { return classPath; }
    const std::wstring& getModulePath() const { return modulePath; }
    const std::wstring& getMainClass() const { return mainClass; }
    const std::wstring& getJavaHome() const { return javaHome; }
    const std::wstring& getJvmDll() const { return jvmDll; }
    const std::wstring& getLogFile() const { return logFile; }
    // The directory and name the --clog check found the log file at, to be
    // created there (see Logger::init); null without a usable --clog.
    const ResolvedPath* getLogFilePlace() const { return logPlace.isResolved() ? &logPlace : nullptr; }
    const std::vector<std::wstring>& getJvmOptions() const { return jvmOptions; }
    const std::vector<std::wstring>& getMainClassArgs() const { return mainClassArgs; }
    int getPid() const { return pid; }
    SimpleOptional<unsigned long> getTimeout() const { return timeout; }

private:
    LauncherCliArgs(const CliParseResult& result, Mode mode);
    explicit LauncherCliArgs(const std::wstring& error);

    void setInstanceRoot(const std::wstring& path);
    void setConsoleStreams(const CliParseResult& result);
    static void checkStreamOptionsConflict(const std::wstring& cstd, const CliParseResult& result);
    static std::wstring resolveStreamPath(const std::wstring& cstd, const CliParseResult& result,
                                          const wchar_t* optionName, FileDescriptor& opened);
    void setLogStream(const CliParseResult& result);
    void addInstanceRootJvmOption();
    void addError(const std::wstring& text);

    Mode mode;
    bool daemon;
    bool quiet;
    std::wstring instanceRoot;
    std::wstring givenInstanceRoot;
    std::wstring procName;
    std::wstring workDir;
    std::wstring pidFile;
    std::wstring coutPath;
    std::wstring cerrPath;
    // The --cout and --cerr files as the check opened them (unopened for the
    // launcher's own standard streams, and for --cerr when it names the same
    // file as --cout): the console writes into these, never reopening them
    // by name.
    FileDescriptor coutFile;
    FileDescriptor cerrFile;
    std::wstring logFile;
    // Where the check found the --clog file: the log is created there.
    ResolvedPath logPlace;
    std::wstring serviceName;
    std::wstring javaHome;
    std::wstring jvmDll;
    std::wstring classPath;
    std::wstring modulePath;
    std::wstring mainClass;
    std::vector<std::wstring> jvmOptions;
    std::vector<std::wstring> mainClassArgs;
    SimpleOptional<unsigned long> timeout;
    bool fast;
    int pid;
    std::wstring errors;
    bool consoleStreamsOk;
    bool logStreamOk;
};
