/*
 * Runs the Java service inside the launcher process. run works through fixed steps: it writes and
 * publishes the PID file, changes the working directory if one is set, builds the JVM options
 * (resolving path wildcards to file lists) and loads the JVM. It then starts the Java start method
 * asynchronously, loops on stop events until it spawns a Java stop method or no more events can
 * come, waits for the start method, unloads the JVM and turns Java failures into exit codes offset
 * by a base. The startResult future is shared by run and stop, and the PID file is shared with the
 * JVM's exit hook through ExitHookPidFile.
 */
#include "Daemon.h"

#include <chrono>
#include <exception>
#include <mutex>

#include "IOsUtilsFactory.h"
#include "LauncherCliConstants.h"
#include "LauncherJavaMethodInvocationException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StopRequestListener.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"Daemon";
// Only passed to the host's report calls; LinuxService ignores these hints.
const int64_t START_PENDING_HINT_MS = 30000;
const int64_t STOP_PENDING_HINT_MS = 30000;

// The PID file of the running service, handed between the Daemon and the
// JVM's exit hook. When the Java service ends the process itself
// (System.exit), main never gets to destroy the Daemon, so the hook removes
// the file. The hook runs on a JVM thread and may run while the Daemon is
// being destroyed: whichever comes first takes the file under the mutex and
// removes it, the other finds nothing left, so the file is removed once and
// never used after the Daemon let go of it.
class ExitHookPidFile {
public:
    // Overwrites whatever was published before; writePidFile calls it once, after the file was
    // saved.
    static void publish(PidFile* file) {
        std::lock_guard<std::mutex> guard(mutex());
        current() = file;
    }

    // The hook: removes the published file, if any, while holding the mutex,
    // so that its owner cannot destroy it meanwhile.
    static void removeFromHook() {
        std::lock_guard<std::mutex> guard(mutex());
        PidFile* file = current();
        current() = nullptr;
        if (file != nullptr) {
            file->remove();
        }
    }

    // The owner: takes its file back; false when the hook has already
    // removed it (or it was never published).
    static bool withdraw(PidFile* file) {
        std::lock_guard<std::mutex> guard(mutex());
        if (current() != file) {
            return false;
        }
        current() = nullptr;
        return true;
    }

private:
    // Never destroyed: the hook may run while the process ends.
    static std::mutex& mutex() {
        // Initialising a function-local static is thread-safe, so the hook and the owner both get
        // the same mutex.
        static std::mutex* instance = new std::mutex();
        return *instance;
    }
    static PidFile*& current() {
        // nullptr means there is nothing for the hook to remove: never published, or already taken
        // by one side.
        static PidFile* file = nullptr;
        return file;
    }
};

ILogger* logger() {
    return Logger::get();
}

// An INFO record without arguments; line is the caller's __LINE__, so the
// record names the place of the event, not this helper.
void logInfo(int line, const wchar_t* func, const std::wstring& message) {
    logger()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, line, func, message);
}

// Waits for result one second at a time. After each wait that timed out,
// stillRunning gets the number of waits made before it. Returns the number of
// waits made, the last one included; there is no upper bound.
template <typename StillRunning>
int waitSecondBySecond(const std::future<void>& result, StillRunning stillRunning) {
    // Example: if the result becomes ready during the third wait, stillRunning is called with 0
    // and then 1, and the function returns 3. wait_for needs a valid future, so callers must check
    // valid() first.
    int n = 0;
    for (;;) {
        const bool timedOut = result.wait_for(std::chrono::seconds(1)) == std::future_status::timeout;
        if (timedOut) {
            stillRunning(n);
        }
        ++n;
        if (!timedOut) {
            return n;
        }
    }
}

} // namespace

// Only the pointers are kept; parameters must outlive the Daemon because run, stop and the helpers
// read it long after construction.
Daemon::Daemon(LauncherParameters* parameters, IConsole* console)
    : jvmManager(parameters->getMainClass(), parameters->getMinimalJavaVersion()),
      pidFile(parameters->getPidFilePath(), parameters->getPidFileAsGiven()),
      parameters(parameters),
      console(console) {}

// withdraw also clears the hook's pointer, so the hook cannot reach pidFile once this member is
// gone. If nothing was ever published, the file is removed directly.
Daemon::~Daemon() {
    // Removed here unless the JVM's exit hook has removed it already.
    if (!pidFilePublished || ExitHookPidFile::withdraw(&pidFile)) {
        pidFile.remove();
    }
}

// Static because the JVM calls it without an object. The PID file goes first because nothing after
// this function is sure to run.
void Daemon::jvmStopCallback() {
    logInfo(__LINE__, L"jvmStopCallback", L"JVM exited");
    // The JVM ends the process right after its exit hook returns.
    ExitHookPidFile::removeFromHook();
    StopRequestListener::notifyCurrentServiceFinished();
}

// The start method's result is stored before this runs, so a woken reactToStopEvents sees
// isServiceStartMethodFinished() as true.
void Daemon::serviceStartMethodCallback() {
    logInfo(__LINE__, L"serviceStartMethodCallback", L"Java start method finished");
    StopRequestListener::notifyCurrentServiceFinished();
}

int Daemon::run(IService* service) {
    logInfo(__LINE__, L"run", L"Start running service routine...");
    // The hook is set before the JVM exists, so a System.exit during the start method still
    // removes the PID file.
    JavaVmManager::setExitHook(&Daemon::jvmStopCallback);
    service->reportStartPending(START_PENDING_HINT_MS);

    const int pid = writePidFile();
    createJvm();
    std::unique_ptr<ICancellableWait> listener = StopRequestListener::create(pid);
    runServiceStartMethod(service);

    // Valid once a stop method was spawned.
    std::future<void> stopResult;
    // Returns once a stop method was spawned, the start method ended, or no event can come any
    // more; base is the offset added to every failure code below.
    const int base = reactToStopEvents(service, *listener, stopResult);

    logInfo(__LINE__, L"run", L"Wait for service.start() to finish.");
    // Waits even after a stop method finished, because the start method may still be unwinding;
    // the JVM must not be unloaded under it.
    waitForServiceStartMethodToFinish();
    logInfo(__LINE__, L"run", L"Service start method finished.");
    logger()->flush();

    jvmManager.unload();
    service->reportStopped();

    // The start method's failure is checked first; if it throws, the stop method's result is never
    // looked at.
    checkServiceStartMethodResult(base);
    logInfo(__LINE__, L"run", L"Service start method finished successfully.");

    if (stopResult.valid()) {
        checkServiceStopMethodResult(base, stopResult);
        logInfo(__LINE__, L"run", L"Service stop method finished successfully.");
        logger()->flush();
    }
    // The exit code is 0 unless a stop event chose a daemon stop base.
    return base;
}

int Daemon::writePidFile() {
    IProcessUtils* processUtils = IOsUtilsFactory::getInstance()->getProcessUtils();
    const int pid = processUtils->getPid();
    // Saved before publishing: if save throws, nothing is published and the destructor removes the
    // file directly.
    pidFile.save(pid);
    ExitHookPidFile::publish(&pidFile);
    pidFilePublished = true;
    return pid;
}

void Daemon::createJvm() {
    // Comes before buildJvmOptions so that relative path masks, and the "." used for masks without
    // a slash, resolve against the new working directory.
    changeWorkingDirectoryIfNeeded();
    std::vector<std::wstring> jvmOptions = buildJvmOptions();
    jvmManager.load(jvmOptions, parameters->getJvmLibPath(), parameters->getJvmLibDependencies());
}

void Daemon::runServiceStartMethod(IService* service) {
    std::map<std::wstring, bool> booleanProperties;
    // A daemon is always quiet: its detached process has no user watching the console.
    booleanProperties[L"quiet"] = service->isDaemon() || parameters->isQuiet();
    booleanProperties[L"daemon"] = service->isDaemon();
    std::map<std::wstring, std::wstring> pathProperties;
    pathProperties[L"instance.root"] = parameters->getInstanceRoot();
    // The call returns at once; the future becomes ready when the Java start method returns or
    // throws, and the callback then runs on that thread.
    startResult = jvmManager.start(std::vector<std::wstring>(parameters->getMainClassArgs()), booleanProperties,
                                   pathProperties, &Daemon::serviceStartMethodCallback);
}

// Each turn reports running; LinuxService ignores that once the state has left NOT_INITIALIZED.
// When no stop method exists, the loop waits again, for example until the start method ends and
// its notification counts as a simple stop. The last event before the loop ends decides base.
int Daemon::reactToStopEvents(IService* service, ICancellableWait& listener, std::future<void>& stopResult) {
    int base = 0;
    while (!stopResult.valid()) {
        service->reportRunning();
        StopEventType event = listener.waitForEvent();
        if (event == StopEventType::None) {
            break;
        }
        bool fast = event == StopEventType::FastStop;
        logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"run", L"Got an event.",
                   fast ? L"stop fast" : L"simple stop");
        // A start method that already returned needs no stop method, so the loop ends without
        // spawning one.
        if (isServiceStartMethodFinished()) {
            break;
        }
        if (service->isDaemon() && getOsType() == 1) {
            base = fast ? ExitCode::DAEMON_FAST_STOP_BASE : ExitCode::DAEMON_SIMPLE_STOP_BASE;
        }
        if (isServiceStopMethodExists(fast)) {
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"run",
                       L"Service start method is not finished yet. Spawning stop.", L"stopType",
                       fast ? L"fast stop" : L"simple stop");
            logger()->flush();
            service->reportStopPending(STOP_PENDING_HINT_MS);
            // Blocks until the stop method is done; the returned valid future ends the loop.
            stopResult = callServiceStopMethodAndWaitForItsFinish(fast);
        } else {
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"run", L"Service stop method not fount.",
                       L"stopFast");
        }
    }
    return base;
}

// Maps the stop method's failure to a launcher exit code offset by base: an invocation failure
// gets JAVA_STOP_METHOD_ERROR, a launcher error keeps its own code, and any other std::exception
// becomes OS_ERROR. The invocation failure is tried first so it gets its own code.
void Daemon::checkServiceStopMethodResult(int base, std::future<void>& stopResult) {
    try {
        stopResult.get();
    } catch (const LauncherJavaMethodInvocationException& e) {
        throw LauncherException(base + ExitCode::JAVA_STOP_METHOD_ERROR,
                                L"Service stop method failed: " + e.getMessage());
    } catch (const LauncherException& e) {
        throw LauncherException(e.getCode() + base, L"Service stop method failed: " + e.getMessage());
    } catch (const std::exception& e) {
        throw LauncherException(base + ExitCode::OS_ERROR, L"Service stop method failed.: " + utf8ToWide(e.what()));
    }
}

void Daemon::changeWorkingDirectoryIfNeeded() {
    const std::wstring& workDir = parameters->getWorkDir();
    // An empty work directory means the process keeps its current one.
    if (workDir.empty()) {
        return;
    }
    IOsUtilsFactory::getInstance()->getProcessUtils()->changeCurrentDirectory(workDir, parameters->getWorkDirectory());
    logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"changeWorkingDirectoryIfNeeded",
               L"Changed current working directory", L"path", workDir);
}

// The order is module path, class path, then the user's own JVM options. A module or class path
// that is set but matches no file stops the launch with CONFIG_ERROR.
std::vector<std::wstring> Daemon::buildJvmOptions() {
    std::vector<std::wstring> options;
    const std::wstring& modulePath = parameters->getModulePath();
    if (!modulePath.empty()) {
        std::wstring resolved = resolveWildcards(modulePath);
        if (resolved.empty()) {
            throw LauncherException(ExitCode::CONFIG_ERROR, formatMessage("IDS_CANNOT_FIND_MODULE_PATH", modulePath));
        }
        options.push_back(L"--module-path=" + resolved);
    }
    const std::wstring& classPath = parameters->getClassPath();
    if (!classPath.empty()) {
        std::wstring resolved = resolveWildcards(classPath);
        if (resolved.empty()) {
            throw LauncherException(ExitCode::CONFIG_ERROR, formatMessage("IDS_CANNOT_FIND_CLASS_PATH", classPath));
        }
        options.push_back(L"-Djava.class.path=" + resolved);
    }
    for (const auto& option : parameters->getJvmOptions()) {
        options.push_back(option);
    }
    return options;
}

// Splits the list on the platform's path-list separator and resolves each piece as either a whole
// directory or a directory plus a file mask. The matches are joined with the same separator.
// Pieces whose directory does not exist are skipped with a log record, so a list in which nothing
// matches yields an empty string.
std::wstring Daemon::resolveWildcards(const std::wstring& masks) {
    const wchar_t* func = L"resolveWildcards";
    if (masks.empty()) {
        return L"";
    }
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    const wchar_t separator = fileUtils->getPathListSeparator();
    std::vector<std::wstring> pieces = split(masks, separator);
    if (pieces.empty()) {
        return L"";
    }
    logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Java code base path wildcards to resolve",
               L"pathMasks", joinStrings(pieces, L";"));
    std::wstring result;
    for (const auto& piece : pieces) {
        if (piece.empty()) {
            logger()->log(LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Skipping empty file mask");
            continue;
        }
        logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Java code base path wildcards",
                   L"pathMask", piece);
        std::wstring text = piece;
        for (auto& c : text) {
            if (c == L'\\')
                c = L'/';
        }
        // Drops one trailing slash, but leaves a lone "/" as it is.
        if (text.size() > 1 && text.back() == L'/') {
            text.pop_back();
        }
        const size_t lastSlash = text.rfind(L'/');
        const size_t firstWildcard = text.find_first_of(L"*?");
        if (lastSlash != std::wstring::npos && firstWildcard != std::wstring::npos && firstWildcard < lastSlash) {
            throw LauncherException(ExitCode::CONFIG_ERROR, formatMessage("IDS_WILDCARDS_ONLY_FOR_FILES", piece));
        }
        std::wstring directory;
        std::wstring mask;
        if (fileUtils->isDirectory(text)) {
            directory = text;
        } else if (lastSlash != std::wstring::npos) {
            directory = text.substr(0, lastSlash);
            mask = text.substr(lastSlash + 1);
        } else {
            directory = L".";
            mask = text;
        }
        if (!fileUtils->exists(directory)) {
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func,
                       L"Directory for pattern does not exist", L"dir", piece);
            continue;
        }
        std::vector<std::wstring> files = fileUtils->listFiles(directory, mask);
        if (files.empty()) {
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func,
                       L"The mask does not match any file in the directory", L"dir", directory, L"mask", mask);
        }
        for (const auto& file : files) {
            if (file.find(separator) != std::wstring::npos) {
                // The JVM would cut such a path into two entries, the second
                // one relative to the working directory: leave it out.
                logMessage(logger(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, func,
                           L"Skipping a file whose path holds the path-list separator", L"filename", file);
                continue;
            }
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"File matched", L"filename", file);
            if (!result.empty()) {
                result += separator;
            }
            result += file;
        }
    }
    return result;
}

bool Daemon::isServiceStartMethodFinished() {
    // Never blocks: a zero-length wait only checks readiness. A start method that was never
    // launched counts as not finished.
    return startResult.valid() && startResult.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool Daemon::isServiceStopMethodExists(bool fast) {
    return jvmManager.isStopMethodExists(parameters->getMainClassArgs(), fast);
}

// Waits without a time limit, so the returned future is always ready and its get() only collects
// the outcome.
std::future<void> Daemon::callServiceStopMethodAndWaitForItsFinish(bool fast) {
    const wchar_t* func = L"callServiceStopMethodAndWaitForItsFinish";
    logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Sending stop signal to Java process",
               L"timeout", L"forever", L"stopType", fast ? L"stopFast" : L"simple stop");
    std::future<void> stopResult = jvmManager.stop(parameters->getMainClassArgs(), nullptr, fast);
    logInfo(__LINE__, func, L"Waiting java-stop to complete");
    const int n = waitSecondBySecond(stopResult, [func](int elapsed) {
        logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Checking java-stop completion",
                   L"elapsedSec", elapsed);
    });
    logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Java-stop finished", L"elapsedSec", n);
    return stopResult;
}

void Daemon::waitForServiceStartMethodToFinish() {
    const wchar_t* func = L"waitForServiceStartMethodToFinish";
    // Before runServiceStartMethod there is nothing to wait for.
    if (!startResult.valid()) {
        return;
    }
    const int n = waitSecondBySecond(startResult, [func](int elapsed) {
        logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Service start method is still running",
                   L"elapsedSec", elapsed);
        logger()->flush();
    });
    logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Service start method finished",
               L"elapsedSec", n);
    logger()->flush();
}

void Daemon::checkServiceStartMethodResult(int base) {
    try {
        // Only invocation failures are mapped; any other exception from the start method passes on
        // unchanged.
        startResult.get();
    } catch (const LauncherJavaMethodInvocationException& e) {
        throw LauncherException(base + ExitCode::JAVA_START_METHOD_ERROR, e.getMessage());
    }
}

void Daemon::printStartupHeaderIfNeeded(IService* service) {
    // The header goes only to a foreground run that is not quiet.
    if (!service->isDaemon() && !parameters->isQuiet()) {
        printStartupHeader(parameters->getUserStartupMessage());
    }
}

// A user message replaces the built-in header. Otherwise the name is the text after the last slash
// or backslash of the executable path, e.g. "/opt/app/launcher" gives "launcher"; a path ending in
// a slash is shown whole.
void Daemon::printStartupHeader(const std::wstring& message) {
    if (!message.empty()) {
        console->writeLine(message);
        return;
    }
    IProcessUtils* processUtils = IOsUtilsFactory::getInstance()->getProcessUtils();
    std::wstring path = processUtils->getExecutablePath();
    std::wstring name = path;
    size_t cut = path.find_last_of(L"/\\");
    if (cut != std::wstring::npos && cut + 1 < path.size()) {
        name = path.substr(cut + 1);
    }
    console->writeLine(formatMessage("IDS_STARTUP_HEADER", name, LAUNCHER_VERSION, processUtils->getPid()));
}

int Daemon::stop(IService* service) {
    const wchar_t* func = L"stop";
    logInfo(__LINE__, func, L"Stop signal received");
    // Asks for a simple stop, the same kind of request as SIGUSR1.
    StopRequestListener::notifyCurrent(false);
    IProcessUtils* processUtils = IOsUtilsFactory::getInstance()->getProcessUtils();
    // Polls every 100 ms while the start method runs, and reports and logs at polls 0, 100, 200
    // and so on, about every 10 seconds. A start method that was never launched ends the loop at
    // once.
    for (int poll = 0; startResult.valid() && !isServiceStartMethodFinished(); ++poll) {
        processUtils->sleepMilliseconds(100);
        if (poll % 100 == 0) {
            service->reportStopPending(STOP_PENDING_HINT_MS);
            logMessage(logger(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, func, L"Stop signal is not processed still",
                       L"count", poll);
            logger()->flush();
        }
    }
    logInfo(__LINE__, func, L"Stop signal processed");
    service->reportStopped();
    // Always succeeds; the outcome of the Java methods is judged by run.
    return ExitCode::SUCCESS;
}

// Only logs and flushes; the caller decides whether to rethrow.
void Daemon::exceptionHandler(const LauncherException& exception) {
    logger()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"exceptionHandler", exception.getMessage());
    logger()->flush();
}
