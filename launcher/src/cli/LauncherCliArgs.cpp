/*
 * Turns the launcher's argument vector into a settled configuration. createCliParser builds the
 * grammar of the help, start and stop modes; create runs the parse and builds a LauncherCliArgs
 * for the chosen mode. The constructor first resolves the console and log destinations, then reads
 * the mode's options, converting and checking paths, the process id and the timeout. Any error
 * text, from the parse or from these checks, turns the object into Error mode and is kept in
 * errors. For version and usage, create also writes the answer to a console built from these
 * settings, and logState and logRawArgs report the outcome with argument lists passed through
 * maskForLog.
 */
#include "LauncherCliArgs.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <utility>

#include "CliParser.h"
#include "IConsole.h"
#include "IFileUtils.h"
#include "IOsUtilsFactory.h"
#include "JvmOptionMask.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "SafeOpen.h"
#include "StringUtils.h"

namespace {

// Built before main runs.
const std::map<LauncherCliArgs::Mode, std::wstring> MODE_NAMES = {
    {LauncherCliArgs::Start, L"Start"},     {LauncherCliArgs::Stop, L"Stop"},   {LauncherCliArgs::Error, L"Error"},
    {LauncherCliArgs::Version, L"Version"}, {LauncherCliArgs::Usage, L"Usage"},
};

// Value names shown in the usage text after "=" for each option; they are never read as paths.
const wchar_t* const PATH_TO_DIR = L"/path/to/dir";
const wchar_t* const PATH_TO_FILE = L"/path/to/file";
const wchar_t* const PATH_WITH_WILDCARDS = L"/path/with/wild*cards";
const wchar_t* const WORD = L"word";

const wchar_t* const CLASS_NAME = L"LauncherCliArgs";

// The file helper from the platform factory, fetched on each call.
IFileUtils* fileUtils() {
    return IOsUtilsFactory::getInstance()->getFileUtils();
}

// Whether path names something other than a directory (by the link rule of
// the resolver).
bool namesNonDirectory(const std::wstring& path) {
    // The check fails when the path does not resolve, resolves to ".", cannot be examined, or
    // names a directory or a symbolic link; AT_SYMLINK_NOFOLLOW makes a final link count as a link
    // rather than as its target.
    const ResolvedPath where = resolvePath(toUtf8(path));
    struct stat info {};
    return where.isResolved() && where.name != "." &&
           fstatat(where.directory.get(), where.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
}

} // namespace

std::unique_ptr<CliParser> LauncherCliArgs::createCliParser() {
    // Descriptions come from the localized message table by key.
    auto msg = [](const char* key) { return LocalizationSupport::getMessage(key); };
    auto parser = CliParser::create();

    // The default mode also has the start and stop names as switches, so "help start" records that
    // name and usage can show the start mode's text.
    CliMode* help =
        parser->setDefaultMode(CLI_MODE_HELP, L" help [options] [arguments]", msg("IDS_CLI_MODE_DESCR_HELP"));
    help->addVersionSwitch(CLI_SWITCH_VERSION, msg("IDS_CLI_SWITCH_DESCR_VERSION"), true);
    help->addHelpSwitch(CLI_SWITCH_HELP, msg("IDS_CLI_SWITCH_DESCR_HELP"), true);
    help->addSwitch(CLI_MODE_START, msg("IDS_CLI_MODE_DESCR_START"), false);
    help->addSwitch(CLI_MODE_STOP, msg("IDS_CLI_MODE_DESCR_STOP"), false);

    CliMode* start = parser->addMode(CLI_MODE_START, L" start [options] [arguments]", msg("IDS_CLI_MODE_DESCR_START"));
    start->addVersionSwitch(CLI_SWITCH_VERSION, msg("IDS_CLI_SWITCH_DESCR_VERSION"), true);
    start->addHelpSwitch(CLI_SWITCH_HELP, msg("IDS_CLI_SWITCH_DESCR_HELP"), true);
    start->addSwitch(CLI_SWITCH_DAEMON, msg("IDS_CLISWITCH_DAEMON"), false);
    start->addSwitch(CLI_SWITCH_QUIET, msg("IDS_CLISWITCH_QUIET"), false);
    start->addOption(CLI_OPTION_INSTANCE, false, msg("IDS_CLISWITCH_INSTANCE"), PATH_TO_DIR, false);
    start->addOption(CLI_OPTION_PROCNAME, false, msg("IDS_CLISWITCH_PROCNAME"), WORD, false);
    start->addOption(CLI_OPTION_WORKDIR, false, msg("IDS_CLISWITCH_WORKDIR"), PATH_TO_DIR, false);
    start->addOption(CLI_OPTION_PIDFILE, false, msg("IDS_CLISWITCH_PIDFILE"), PATH_TO_FILE, false);
    start->addOption(CLI_OPTION_COUT, false, msg("IDS_CLISWITCH_COUT"), PATH_TO_FILE, false);
    start->addOption(CLI_OPTION_CERR, false, msg("IDS_CLISWITCH_CERR"), PATH_TO_FILE, false);
    start->addOption(CLI_OPTION_CSTD, false, msg("IDS_CLISWITCH_CSTD"), PATH_TO_FILE, false);
    start->addOption(CLI_OPTION_CLOG, false, msg("IDS_CLISWITCH_CLOG"), PATH_TO_FILE, false);
    start->addOption(CLI_OPTION_SERVICENAME, false, msg("IDS_CLISWITCH_SERVICENAME"), L"string", false);
    start->addOption(CLI_OPTION_JAVAHOME, false, msg("IDS_CLISWITCH_JHOME"), PATH_TO_DIR, false);
    start->addOption(CLI_OPTION_JVMDLL, false, msg("IDS_CLISWITCH_JVMDLL"), PATH_TO_FILE, false);
    // The repeatable options keep every value given, in order, and fill the jvmOptions and
    // mainClassArgs lists.
    start->addOption(CLI_OPTION_JVMOPT, true, msg("IDS_CLISWITCH_CLISWITCH_JVMOPT"), WORD, false);
    start->addOption(CLI_OPTION_JCLASSPATH, false, msg("IDS_CLISWITCH_JCLASSPATH"), PATH_WITH_WILDCARDS, false);
    start->addOption(CLI_OPTION_JMODULEPATH, false, msg("IDS_CLISWITCH_JMODULEPATH"), PATH_WITH_WILDCARDS, false);
    start->addOption(CLI_OPTION_JIFACECLASS, false, msg("IDS_CLISWITCH_JIFACECLASS"), L"package.class", false);
    start->addOption(CLI_OPTION_JIFACEARG, true, msg("IDS_CLISWITCH_JIFACEARG"), WORD, false);

    CliMode* stop = parser->addMode(CLI_MODE_STOP, L" stop [options] [arguments]", msg("IDS_CLI_MODE_DESCR_STOP"));
    stop->addVersionSwitch(CLI_SWITCH_VERSION, msg("IDS_CLI_SWITCH_DESCR_VERSION"), true);
    stop->addHelpSwitch(CLI_SWITCH_HELP, msg("IDS_CLI_SWITCH_DESCR_HELP"), true);
    stop->addSwitch(CLI_SWITCH_FAST, msg("IDS_CLISWITCH_FAST"), false);
    stop->addOption(CLI_OPTION_PID, false, msg("IDS_CLISWITCH_PID"), L"PID", false);
    stop->addOption(CLI_OPTION_PIDFILE, false, msg("IDS_CLISWITCH_PIDFILE"), PATH_TO_FILE, false);
    stop->addOption(CLI_OPTION_TIMEOUT, false, msg("IDS_CLISWITCH_TIMEOUT"), L"msecs", false);
    stop->addOption(CLI_OPTION_COUT, false, msg("IDS_CLISWITCH_COUT"), PATH_TO_FILE, false);
    stop->addOption(CLI_OPTION_CERR, false, msg("IDS_CLISWITCH_CERR"), PATH_TO_FILE, false);
    stop->addOption(CLI_OPTION_CSTD, false, msg("IDS_CLISWITCH_CSTD"), PATH_TO_FILE, false);
    stop->addOption(CLI_OPTION_CLOG, false, msg("IDS_CLISWITCH_CLOG"), PATH_TO_FILE, false);
    return parser;
}

// Never lets a LauncherException out: parse errors, mode checks and constructor failures all
// become an Error-mode object with the message as its only error text.
std::unique_ptr<LauncherCliArgs> LauncherCliArgs::create(const std::vector<std::wstring>& arguments) {
    try {
        std::unique_ptr<CliParser> parser = createCliParser();
        std::unique_ptr<CliParseResult> result = parser->parse(arguments);
        if (result->hasErrors()) {
            // Parse errors are kept as they are, and no stream or log destination is opened.
            return std::unique_ptr<LauncherCliArgs>(new LauncherCliArgs(result->getErrors()));
        }
        const std::wstring& modeName = result->getModeName();
        if (modeName == CLI_MODE_HELP) {
            if (result->isSwitchSet(CLI_SWITCH_VERSION)) {
                // Version and usage still go through the normal constructor, so the console is
                // built from the same stream settings the other modes would use.
                std::unique_ptr<LauncherCliArgs> cli(new LauncherCliArgs(*result, Version));
                std::unique_ptr<IConsole> console = createConsole(*cli, cli->getLogFile());
                console->write(L"Version ");
                console->writeLine(LAUNCHER_VERSION);
                return cli;
            }
            std::unique_ptr<LauncherCliArgs> cli(new LauncherCliArgs(*result, Usage));
            std::unique_ptr<IConsole> console = createConsole(*cli, cli->getLogFile());
            // An empty vector still yields a program name for the usage line.
            const std::wstring programName = getProgramName(arguments.empty() ? L"launcher" : arguments[0]);
            console->writeLine(parser->usage(parser->getMode(CLI_MODE_HELP), *result, programName));
            return cli;
        }
        if (modeName == CLI_MODE_START) {
            return std::unique_ptr<LauncherCliArgs>(new LauncherCliArgs(*result, Start));
        }
        if (modeName == CLI_MODE_STOP) {
            return std::unique_ptr<LauncherCliArgs>(new LauncherCliArgs(*result, Stop));
        }
        // Reached only when a mode was added to the grammar without a case here.
        throw makeInternalError(L"Internal error: illegal mode name " + modeName);
    } catch (const LauncherException& e) {
        return std::unique_ptr<LauncherCliArgs>(new LauncherCliArgs(e.getMessage()));
    }
}

// Error-only instance: both stream flags are false, so createConsole later builds a console
// without the files.
LauncherCliArgs::LauncherCliArgs(const std::wstring& error)
    : mode(Error),
      daemon(false),
      quiet(false),
      fast(false),
      pid(-1),
      errors(error),
      consoleStreamsOk(false),
      logStreamOk(false) {}

// Streams and the log are set before the mode's options, and the Error switch comes after them, so
// the fields of Start or Stop are still filled when a destination failed.
LauncherCliArgs::LauncherCliArgs(const CliParseResult& result, Mode givenMode)
    : mode(givenMode), daemon(false), quiet(false), fast(false), pid(-1), consoleStreamsOk(true), logStreamOk(true) {
    const std::wstring none;
    setConsoleStreams(result);
    setLogStream(result);
    quiet = result.isSwitchSet(CLI_SWITCH_QUIET);
    mode = givenMode;
    switch (mode) {
    case Start:
        // The instance root must be read before the jvmopt values: setInstanceRoot appends
        // -Dinstance.root, which then comes ahead of the user's own JVM options.
        setInstanceRoot(result.getOptionValue(CLI_OPTION_INSTANCE, none));
        pidFile = result.getOptionValue(CLI_OPTION_PIDFILE, none);
        result.getOptionValues(CLI_OPTION_JVMOPT, jvmOptions);
        result.getOptionValues(CLI_OPTION_JIFACEARG, mainClassArgs);
        workDir = result.getOptionValue(CLI_OPTION_WORKDIR, none);
        daemon = result.isSwitchSet(CLI_SWITCH_DAEMON);
        procName = result.getOptionValue(CLI_OPTION_PROCNAME, none);
        serviceName = result.getOptionValue(CLI_OPTION_SERVICENAME, none);
        javaHome = result.getOptionValue(CLI_OPTION_JAVAHOME, none);
        jvmDll = result.getOptionValue(CLI_OPTION_JVMDLL, none);
        classPath = result.getOptionValue(CLI_OPTION_JCLASSPATH, none);
        modulePath = result.getOptionValue(CLI_OPTION_JMODULEPATH, none);
        mainClass = result.getOptionValue(CLI_OPTION_JIFACECLASS, none);
        pid = -1;
        break;
    case Stop:
        instanceRoot = result.getOptionValue(CLI_OPTION_INSTANCE, none);
        pidFile = result.getOptionValue(CLI_OPTION_PIDFILE, none);
        // parsePid and parseTimeout throw on bad text; create catches that, and the result is an
        // Error instance holding only that message.
        pid = parsePid(result.getOptionValue(CLI_OPTION_PID, none));
        timeout = parseTimeout(result.getOptionValue(CLI_OPTION_TIMEOUT, none));
        fast = result.isSwitchSet(CLI_SWITCH_FAST);
        break;
    case Error:
    case Version:
    case Usage:
        break;
    default:
        addError(L"Internal error: illegal mode argument in LauncherCliArgs::LauncherCliArgs");
        break;
    }
    // A stream or log failure forces Error mode even when the mode's own options were fine.
    if (!consoleStreamsOk || !logStreamOk) {
        mode = Error;
    }
}

// Each error is also final for the mode: any added text leaves the object in Error mode.
void LauncherCliArgs::addError(const std::wstring& text) {
    if (!errors.empty()) {
        errors += IOsUtilsFactory::getInstance()->getLineSeparator();
    }
    errors += text;
    mode = Error;
}

// The raw text is kept in givenInstanceRoot even when checking it fails, while instanceRoot and
// the JVM option are set only on success.
void LauncherCliArgs::setInstanceRoot(const std::wstring& path) {
    givenInstanceRoot = path;
    if (path.empty()) {
        return;
    }
    // Found like every other path: another user's link on the way is refused,
    // and the value handed on (to launcher.yml's placeholders, to the service)
    // is the absolute path read from the directory found.
    std::wstring reason;
    const FileDescriptor found = openDirectory(toUtf8(path), MissingDirectories::Fail, reason);
    if (!found.isOpen()) {
        // errno as left by openDirectory picks the message: a missing part, a part that is not a
        // directory and is a plain file, or any other failure with the resolver's reason.
        if (errno == ENOENT) {
            addError(formatMessage("IDS_INSTANCE_ROOT_NOT_EXIST", path));
        } else if (errno == ENOTDIR && namesNonDirectory(path)) {
            addError(formatMessage("IDS_INSTANCE_ROOT_IS_A_FILE", path));
        } else {
            addError(formatMessage("IDS_CANNOT_SET_INSTANCE_ROOT", path,
                                   formatMessage("IDS_FILE_READ_ERROR", path, reason)));
        }
        return;
    }
    // An empty path means the descriptor's path could not be read, and the last system error text
    // explains why.
    const std::string absolute = pathOfDescriptor(found.get());
    if (absolute.empty()) {
        const std::wstring error = lastErrorText();
        addError(
            formatMessage("IDS_CANNOT_SET_INSTANCE_ROOT", path, formatMessage("IDS_FILE_READ_ERROR", path, error)));
        return;
    }
    instanceRoot = toWide(absolute);
    addInstanceRootJvmOption();
}

void LauncherCliArgs::addInstanceRootJvmOption() {
    jvmOptions.push_back(L"-Dinstance.root=" + instanceRoot);
}

// --cstd replaces both streams, so giving it together with --cout or --cerr is refused; the error
// names the first conflicting option found, --cout before --cerr.
void LauncherCliArgs::checkStreamOptionsConflict(const std::wstring& cstd, const CliParseResult& result) {
    if (cstd.empty()) {
        return;
    }
    const std::wstring none;
    if (!result.getOptionValue(CLI_OPTION_COUT, none).empty()) {
        throw makeUserError(formatMessage("IDS_OPTIONS_CONFLICT", CLI_OPTION_COUT, CLI_OPTION_CSTD));
    }
    if (!result.getOptionValue(CLI_OPTION_CERR, none).empty()) {
        throw makeUserError(formatMessage("IDS_OPTIONS_CONFLICT", CLI_OPTION_CERR, CLI_OPTION_CSTD));
    }
}

// With --cstd set, its path is used for whichever stream is asked for; an empty result means the
// stream was not requested. createDestination may throw, and the caller reports it.
std::wstring LauncherCliArgs::resolveStreamPath(const std::wstring& cstd, const CliParseResult& result,
                                                const wchar_t* optionName, FileDescriptor& opened) {
    const std::wstring path = !cstd.empty() ? cstd : result.getOptionValue(optionName, std::wstring());
    if (path.empty()) {
        return std::wstring();
    }
    // The file and its missing directories made in one resolution, and kept
    // open for the console: what was checked is what is written to.
    return fileUtils()->createDestination(path, opened);
}

// Fills coutPath, cerrPath and their open descriptors; every failure sets consoleStreamsOk to
// false and adds an error, and the loop goes on so each stream is checked.
void LauncherCliArgs::setConsoleStreams(const CliParseResult& result) {
    const std::wstring cstd = result.getOptionValue(CLI_OPTION_CSTD, std::wstring());
    try {
        checkStreamOptionsConflict(cstd, result);
    } catch (const LauncherException& e) {
        consoleStreamsOk = false;
        addError(e.getMessage());
        return;
    }
    // Each stream option, the member that takes its path and the one that
    // takes its file.
    struct Stream {
        const wchar_t* optionName;
        std::wstring LauncherCliArgs::*path;
        FileDescriptor LauncherCliArgs::*file;
    };
    const Stream streams[] = {
        {CLI_OPTION_COUT, &LauncherCliArgs::coutPath, &LauncherCliArgs::coutFile},
        {CLI_OPTION_CERR, &LauncherCliArgs::cerrPath, &LauncherCliArgs::cerrFile},
    };
    // --cstd: one file for both streams, opened once; a failure is said for
    // each of them.
    std::wstring cstdFailure;
    for (const Stream& stream : streams) {
        std::wstring& target = this->*stream.path;
        const std::wstring path = !cstd.empty() ? cstd : result.getOptionValue(stream.optionName, std::wstring());
        try {
            // With --cstd, only the cout pass opens the file; the cerr pass copies coutPath. If
            // that open failed, the same message is thrown again, so a bad /x gives one error
            // naming --cout and one naming --cerr, both with /x.
            if (!cstd.empty() && stream.path == &LauncherCliArgs::cerrPath) {
                if (!cstdFailure.empty()) {
                    throw LauncherOsException(cstdFailure);
                }
                target = coutPath;
                continue;
            }
            target = resolveStreamPath(cstd, result, stream.optionName, this->*stream.file);
        } catch (const LauncherException& e) {
            consoleStreamsOk = false;
            cstdFailure = e.getMessage();
            addError(formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", stream.optionName, path, e.getMessage()));
        }
    }
}

// Only the --clog path is placed here; the log file itself is opened later by the logger.
void LauncherCliArgs::setLogStream(const CliParseResult& result) {
    const std::wstring clog = result.getOptionValue(CLI_OPTION_CLOG, std::wstring());
    if (clog.empty()) {
        return;
    }
    try {
        // Only a check that creates nothing but the missing directories: the
        // logger creates the file when it starts (another launcher may be
        // creating it right now), in the directory found here.
        logFile = fileUtils()->placeFileForWriting(clog, logPlace);
    } catch (const LauncherException& e) {
        // Both logFile and logPlace are emptied on failure, so later readers see no log
        // destination.
        logStreamOk = false;
        logFile.clear();
        logPlace = ResolvedPath();
        addError(formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", CLI_OPTION_CLOG, clog, e.getMessage()));
    }
}

// Builds the console for this configuration; failed streams give a console with no paths, and
// failures reported by the factory become errors of cli, switching it to Error mode.
std::unique_ptr<IConsole> LauncherCliArgs::createConsole(LauncherCliArgs& cli, const std::wstring& logFilePath) {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    std::wstring errorText;
    if (!cli.consoleStreamsOk) {
        return std::unique_ptr<IConsole>(factory->createConsole(std::wstring(), std::wstring(), errorText));
    }
    std::wstring outPath = cli.coutPath;
    std::wstring errPath = cli.cerrPath;
    // A log file that is also the out or err file is refused, and then both streams fall back to
    // no path rather than only the one that clashed.
    if (!logFilePath.empty() && (logFilePath == errPath || logFilePath == outPath)) {
        cli.addError(formatMessage("IDS_LOG_REUSE_OF_OTHER_STREAMS_PROHIBITED", logFilePath));
        outPath.clear();
        errPath.clear();
    }
    // A descriptor is passed only with a path; an empty path goes with -1.
    std::unique_ptr<IConsole> console(factory->createConsole(outPath, outPath.empty() ? -1 : cli.coutFile.get(),
                                                             errPath, errPath.empty() ? -1 : cli.cerrFile.get(),
                                                             errorText));
    if (!errorText.empty()) {
        cli.addError(errorText);
    }
    return console;
}

// Empty text means no pid and gives -1. "abc" or "99999999999" gives an invalid value, "12x" an
// invalid syntax, "0" or "-5" an invalid value after parsing, and "42" gives 42.
int LauncherCliArgs::parsePid(const std::wstring& text) {
    if (text.empty()) {
        return -1;
    }
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const long value = std::wcstol(begin, &end, 10);
    // The INT_MIN and INT_MAX bounds matter where long is wider than int; ERANGE covers text
    // beyond long itself.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        throw makeUserError(formatMessage("IDS_PID_INVALID_VALUE", text));
    }
    if (static_cast<size_t>(end - begin) != text.size()) {
        throw makeUserError(formatMessage("IDS_PID_INVALID_SYNTAX", text));
    }
    if (value <= 0) {
        throw makeUserError(formatMessage("IDS_PID_INVALID_VALUE", text));
    }
    return static_cast<int>(value);
}

// Empty text gives no timeout; otherwise the whole text must be a base-10 number in range, so
// "500" gives 500 and "5s" or "" after digits fails the length check.
SimpleOptional<unsigned long> LauncherCliArgs::parseTimeout(const std::wstring& text) {
    if (text.empty()) {
        return SimpleOptional<unsigned long>::none();
    }
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long value = std::wcstoul(begin, &end, 10);
    if (end == begin || errno == ERANGE || static_cast<size_t>(end - begin) != text.size()) {
        throw makeUserError(formatMessage("IDS_INVALID_TIMEOUT", text));
    }
    return SimpleOptional<unsigned long>::of(value);
}

// Cuts at the last slash or backslash: "/usr/bin/launcher" gives "launcher", and a name with
// neither is returned whole.
std::wstring LauncherCliArgs::getProgramName(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Mode names for log text; a value outside the table reads "Unknown".
std::wstring LauncherCliArgs::modeToString(Mode value) {
    auto it = MODE_NAMES.find(value);
    return it != MODE_NAMES.end() ? it->second : L"Unknown";
}

void LauncherCliArgs::logRawArgs(const std::vector<std::wstring>& arguments) {
    // Secrets in -D options are not written to the log in the clear, whether
    // the option stands alone after --jvmopt or is glued to it with "=".
    std::wstring joined;
    // Each masked argument is followed by "| ", the last one included, so "a b" logs as "a| b| ".
    for (const std::wstring& argument : maskForLog(arguments)) {
        joined += argument;
        joined += L"| ";
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logRawArgs", L"CLI args parsed", L"args",
               joined);
}

// One or more log entries per mode; a mode outside the five known ones is an internal error and
// throws.
void LauncherCliArgs::logState() const {
    const wchar_t* const func = L"logState";
    switch (mode) {
    case Start:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Start. Environment:",
                   CLI_OPTION_INSTANCE, instanceRoot, CLI_OPTION_PROCNAME, procName, CLI_OPTION_WORKDIR, workDir,
                   CLI_OPTION_PIDFILE, pidFile, CLI_OPTION_CLOG, logFile, CLI_OPTION_SERVICENAME, serviceName,
                   CLI_SWITCH_DAEMON, daemon, CLI_OPTION_COUT, coutPath, CLI_OPTION_CERR, cerrPath, CLI_SWITCH_QUIET,
                   quiet);
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Start. JVM:",
                   CLI_OPTION_JAVAHOME, javaHome, CLI_OPTION_JVMDLL, jvmDll, CLI_OPTION_JCLASSPATH, classPath,
                   CLI_OPTION_JMODULEPATH, modulePath, CLI_OPTION_JIFACECLASS, mainClass);
        // The JVM options include the -Dinstance.root entry added by setInstanceRoot, and are
        // masked before being joined with ";".
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Start. JVM options:",
                   L"options", joinStrings(maskForLog(jvmOptions), L";"));
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Start. main class args:",
                   L"args", joinStrings(maskForLog(mainClassArgs), L";"));
        break;
    case Stop:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Stop. Environment:",
                   CLI_OPTION_PIDFILE, pidFile, CLI_OPTION_PID, pid, CLI_OPTION_TIMEOUT,
                   timeout.hasValue() ? toWString(timeout.value()) : std::wstring(L"empty"), CLI_SWITCH_FAST, fast,
                   CLI_OPTION_COUT, coutPath, CLI_OPTION_CERR, cerrPath);
        break;
    case Error:
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Error.", L"Errors",
                   errors);
        break;
    case Version:
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Version.");
        break;
    case Usage:
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Mode is Usage.");
        break;
    default:
        throw makeInternalError(L"Illegal state. mode = " + modeToString(mode));
    }
}
