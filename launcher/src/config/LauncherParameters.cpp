#include "LauncherParameters.h"

#include <unistd.h>

#include <cerrno>

#include "FileContent.h"
#include "IJavaFinder.h"
#include "IJavaLibResolver.h"
#include "IOsUtilsFactory.h"
#include "JvmOptionMask.h"
#include "LauncherCliArgs.h"
#include "LauncherConfig.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "RelativeJavaPath.h"
#include "SafeOpen.h"
#include "ServiceInstanceParameters.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"LauncherParameters";
const wchar_t* const JVM_OPTS_ENV = L"JVM_OPTS";
// The largest PID file read in stop mode.
const unsigned int MAX_PID_FILE_SIZE = 10;

std::wstring firstNonEmpty(const std::wstring& preferred, const std::wstring& fallback) {
    return preferred.empty() ? fallback : preferred;
}

} // namespace

std::unique_ptr<LauncherParameters>
LauncherParameters::create(const LauncherCliArgs* cliArgs, const IServiceInstanceParameters* serviceInstanceParameters,
                           const LauncherConfig* config, IJavaLibResolver* javaLibResolver, IJavaFinder* javaFinder) {
    return std::unique_ptr<LauncherParameters>(
        new LauncherParameters(cliArgs, serviceInstanceParameters, config, javaLibResolver, javaFinder));
}

LauncherParameters::LauncherParameters(const LauncherCliArgs* cliArgs,
                                       const IServiceInstanceParameters* serviceInstanceParameters,
                                       const LauncherConfig* config, IJavaLibResolver* javaLibResolver,
                                       IJavaFinder* javaFinder)
    : cliArgs(cliArgs),
      serviceInstanceParameters(serviceInstanceParameters),
      config(config),
      javaLibResolver(javaLibResolver),
      javaFinder(javaFinder),
      pid(-1),
      javaHomeFromJavaHomeEnv(false),
      pidFromFile(false),
      startDirectoryRefused(false),
      exitCode(0) {
    try {
        if (cliArgs->isStop()) {
            buildStop();
        } else if (cliArgs->isStart()) {
            buildStart();
        }
    } catch (const RelativeJavaPathRefused& e) {
        startDirectoryRefused = true;
        addError(e.getMessage(), e.getCode());
    } catch (const LauncherException& e) {
        addError(e.getMessage(), e.getCode());
    }
    // The caller destroys the finder right after construction.
    this->javaFinder = nullptr;
}

void LauncherParameters::buildStop() {
    pid = resolvePid();
}

int LauncherParameters::resolvePid() {
    const int cliPid = cliArgs->getPid();
    const std::wstring& pidFile = cliArgs->getPidFile();
    if (cliPid == -1 && pidFile.empty()) {
        addError(formatMessage("IDS_NONE_OF_2OPTIONS_ARE_SET", CLI_OPTION_PID, CLI_OPTION_PIDFILE),
                 ExitCode::USER_ERROR);
        return -1;
    }
    if (cliPid != -1 && !pidFile.empty()) {
        addError(formatMessage("IDS_OPTS_MUT_EX_MET", CLI_OPTION_PID, CLI_OPTION_PIDFILE), ExitCode::USER_ERROR);
        return -1;
    }
    if (cliPid != -1) {
        return cliPid;
    }
    // Also after a recorded content error; not after a thrown one.
    const int result = readPidFromFile(pidFile);
    pidFromFile = true;
    return result;
}

int LauncherParameters::readPidFromFile(const std::wstring& path) {
    // Read through a descriptor that refuses a FIFO or another special file at
    // once (instead of blocking) and another user's link, like an unreadable
    // file; one byte beyond the limit is enough to know it is exceeded.
    std::wstring errorText;
    const FileDescriptor file = openFileForReading(path, errorText);
    if (!file.isOpen()) {
        if (errno == ENOENT) {
            // No launcher wrote this file, so there is nothing to stop: the
            // run ends successfully after printing why. Another user's link
            // to a missing file is refused above, not taken for a missing file.
            throw LauncherException(ExitCode::SUCCESS, formatMessage("IDS_FILE_READ_ERROR", path, errorText));
        }
        throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, errorText));
    }
    char data[MAX_PID_FILE_SIZE + 1];
    unsigned int size = 0;
    while (size < sizeof(data)) {
        const ssize_t count = read(file.get(), data + size, sizeof(data) - size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw LauncherOsException(formatMessage("IDS_FILE_READ_ERROR", path, lastErrorText()));
        }
        if (count == 0) {
            break;
        }
        size += static_cast<unsigned int>(count);
    }
    if (size == 0) {
        addError(formatMessage("IDS_PIDFILE_ZEROSIZE", path), ExitCode::USER_ERROR);
        return -1;
    }
    if (size > MAX_PID_FILE_SIZE) {
        addError(formatMessage("IDS_PIDFILE_EXTRACHARS", path), ExitCode::USER_ERROR);
        return -1;
    }
    for (unsigned int i = 0; i < size; ++i) {
        if (data[i] < '0' || data[i] > '9') {
            addError(formatMessage("IDS_PIDFILE_BAD_CHARS", path), ExitCode::USER_ERROR);
            return -1;
        }
    }
    const std::string digits(data, size);
    return LauncherCliArgs::parsePid(toWide(digits));
}

void LauncherParameters::buildStart() {
    const std::wstring rawPidFile = firstNonEmpty(cliArgs->getPidFile(), config->getPidFile());
    pidFilePath = makeAbsolute(rawPidFile);

    if (getClassPath().empty() && getModulePath().empty()) {
        addError(LocalizationSupport::getMessage("IDS_CLASS_AND_MODULE_PATHS_ARE_EMPTY"), ExitCode::CONFIG_ERROR);
    }
    // A refused start directory is said only once the Java paths are judged:
    // a relative Java home or JVM library is taken from that directory, work
    // directory or not, so its own refusal (an absolute path with a work
    // directory, or another start directory) is what helps there, where a
    // work directory alone would only lead to it.
    const std::wstring startDirectoryRefusal = makeWorkDir();
    const std::wstring& jvmDll = cliArgs->getJvmDll();
    std::wstring home;
    try {
        if (!jvmDll.empty()) {
            // The Java home is not needed, and the finder (with the inventory
            // library) is not asked. A relative path is taken from the start
            // directory, work directory or not: as root, held to its rule first.
            requireStartDirectoryForRelativePath(jvmDll, JavaPathKind::JvmLibrary);
        } else {
            home = guessJavaHome();
            requireStartDirectoryForRelativePath(home, JavaPathKind::JavaHome);
        }
    } catch (const RelativeJavaPathRefused& refusal) {
        if (startDirectoryRefusal.empty()) {
            throw;
        }
        throw withoutWorkDirectory(refusal);
    }
    if (!startDirectoryRefusal.empty()) {
        startDirectoryRefused = true;
        throw LauncherOsException(startDirectoryRefusal);
    }
    if (!jvmDll.empty()) {
        jvmLibPath = makeAbsolute(jvmDll);
    } else {
        javaHome = makeAbsolute(home);
        if (!javaHome.empty()) {
            jvmLibPath = javaLibResolver->resolve(javaHome);
        }
    }
    if (!jvmLibPath.empty()) {
        jvmLibDependencies = javaLibResolver->resolveDependencies(jvmLibPath);
    }
    makeJvmOptions();
    makeMainClassArgs();
}

std::wstring LauncherParameters::makeWorkDir() {
    const std::wstring dir = firstNonEmpty(cliArgs->getWorkDir(), config->getWorkDir());
    std::wstring reason;
    if (dir.empty()) {
        // The service runs where the launcher was started, and its relative
        // class-path and module-path masks (and the JVM's default class path,
        // the current directory) are looked up there: as root, held to the
        // rule of a work directory, the path above it included. With a work
        // directory it is not looked at, and a service account's is never.
        std::string here;
        if (!startDirectoryAllowed(reason, here)) {
            return formatMessage("IDS_START_DIRECTORY_REFUSED", toWide(here), reason);
        }
        return std::wstring();
    }
    // Found and made by descriptor like every other path, and checked as the
    // directory the service will run in (as root, with every directory above
    // it; nothing is made in one that fails); the path handed on is read from
    // the directory found, so no link is left in it.
    std::string notCreated;
    FileDescriptor found = openWorkDirectory(toUtf8(dir), MissingDirectories::Create, reason, &notCreated);
    if (!found.isOpen()) {
        if (!notCreated.empty()) {
            throw LauncherOsException(formatMessage("IDS_CANNOT_CREATE_DIRECTORY", toWide(notCreated), reason));
        }
        throw LauncherOsException(formatMessage("IDS_CANNOT_CWD", dir, reason));
    }
    const std::string absolute = pathOfDescriptor(found.get());
    if (absolute.empty()) {
        throw LauncherOsException(formatMessage("IDS_CANNOT_CWD", dir, lastErrorText()));
    }
    workDir = toWide(absolute);
    // Entered by this descriptor when the service starts: the path read from
    // it is only handed on and shown.
    workDirectory = std::move(found);
    return std::wstring();
}

std::wstring LauncherParameters::guessJavaHome() {
    const std::wstring configured = firstNonEmpty(
        cliArgs->getJavaHome(), firstNonEmpty(serviceInstanceParameters->getJavaHome(), config->getJavaHome()));
    if (!configured.empty()) {
        return configured;
    }
    JavaFinderResult found = javaFinder->find(getMinimalJavaVersion());
    if (!javaFinder->getLastError().empty()) {
        addError(javaFinder->getLastError(), ExitCode::JAVA_NOT_FOUND);
    }
    if (!found.javaHome.empty()) {
        javaHomeFromJavaHomeEnv = found.fromJavaHomeEnv;
        return found.javaHome;
    }
    addError(LocalizationSupport::getMessage("IDS_CANNOT_GUESS_JAVAHOME"), ExitCode::JAVA_NOT_FOUND);
    return std::wstring();
}

void LauncherParameters::makeJvmOptions() {
    for (const std::wstring& option : cliArgs->getJvmOptions()) {
        jvmOptions.push_back(option);
    }
    for (const std::wstring& option : serviceInstanceParameters->getJvmOptions()) {
        jvmOptions.push_back(option);
    }
    for (const std::wstring& option : config->getJvmOptions()) {
        jvmOptions.push_back(option);
    }
    // A value cut at an invalid byte would lose options silently.
    jvmOptsEnv = IOsUtilsFactory::getInstance()->getProcessUtils()->getStrictEnv(JVM_OPTS_ENV);
    for (const std::wstring& option : splitJvmOptsEnv(jvmOptsEnv)) {
        jvmOptions.push_back(option);
    }
}

std::vector<std::wstring> LauncherParameters::splitJvmOptsEnv(const std::wstring& value) {
    std::vector<std::wstring> options;
    if (value.empty()) {
        return options;
    }
    const std::wstring separator = CLI_OPTION_JVMOPT;
    size_t start = 0;
    for (;;) {
        size_t found = value.find(separator, start);
        std::wstring piece =
            trimWithLineEnds(value.substr(start, found == std::wstring::npos ? std::wstring::npos : found - start));
        if (!piece.empty()) {
            options.push_back(piece);
        }
        if (found == std::wstring::npos) {
            break;
        }
        start = found + separator.size();
    }
    return options;
}

void LauncherParameters::makeMainClassArgs() {
    for (const std::wstring& argument : cliArgs->getMainClassArgs()) {
        mainClassArgs.push_back(argument);
    }
    for (const std::wstring& argument : config->getMainClassArgs()) {
        mainClassArgs.push_back(argument);
    }
}

std::wstring LauncherParameters::makeAbsolute(const std::wstring& path) {
    if (path.empty() || path[0] == L'/') {
        return path;
    }
    if (startupDirectory.empty()) {
        startupDirectory = IOsUtilsFactory::getInstance()->getFileUtils()->getAbsolutePath(L".");
    }
    if (!startupDirectory.empty() && startupDirectory.back() == L'/') {
        return startupDirectory + path;
    }
    return startupDirectory + L"/" + path;
}

void LauncherParameters::addError(const std::wstring& text, int code) {
    if (!error.empty()) {
        error += IOsUtilsFactory::getInstance()->getLineSeparator();
    }
    error += text;
    exitCode = code;
}

bool LauncherParameters::isStop() const {
    return cliArgs->isStop();
}

bool LauncherParameters::isStart() const {
    return cliArgs->isStart();
}

bool LauncherParameters::hasError() const {
    return !error.empty() || cliArgs->isError() || config->hasError();
}

std::wstring LauncherParameters::getError() const {
    std::wstring text = config->getError();
    if (!text.empty()) {
        text += IOsUtilsFactory::getInstance()->getLineSeparator();
    }
    return text + error;
}

int LauncherParameters::getExitCode() const {
    return config->getExitCode() != 0 ? config->getExitCode() : exitCode;
}

const std::wstring& LauncherParameters::getJavaHome() const {
    return javaHome;
}

const std::wstring& LauncherParameters::getJvmLibPath() const {
    return jvmLibPath;
}

const std::vector<std::wstring>& LauncherParameters::getJvmLibDependencies() const {
    return jvmLibDependencies;
}

const std::vector<std::wstring>& LauncherParameters::getJvmOptions() const {
    return jvmOptions;
}

const std::vector<std::wstring>& LauncherParameters::getMainClassArgs() const {
    return mainClassArgs;
}

const std::wstring& LauncherParameters::getWorkDir() const {
    return workDir;
}

int LauncherParameters::getWorkDirectory() const {
    return workDirectory.get();
}

int LauncherParameters::getPid() const {
    return pid;
}

SimpleOptional<unsigned long> LauncherParameters::getTimeout() const {
    return cliArgs->getTimeout();
}

bool LauncherParameters::isFast() const {
    return cliArgs->isFast();
}

bool LauncherParameters::isDaemon() const {
    return cliArgs->isDaemon();
}

bool LauncherParameters::isQuiet() const {
    return cliArgs->isQuiet() || config->isQuiet();
}

std::wstring LauncherParameters::getPidFilePath() const {
    if (!pidFilePath.empty()) {
        return pidFilePath;
    }
    return firstNonEmpty(cliArgs->getPidFile(), config->getPidFile());
}

std::wstring LauncherParameters::getPidFileAsGiven() const {
    return firstNonEmpty(cliArgs->getPidFile(), config->getPidFile());
}

std::wstring LauncherParameters::getLogFilePath() const {
    return firstNonEmpty(cliArgs->getLogFile(), config->getLogFile());
}

const ResolvedPath* LauncherParameters::getLogFilePlace() const {
    return cliArgs->getLogFile().empty() ? nullptr : cliArgs->getLogFilePlace();
}

bool LauncherParameters::isStartDirectoryRefused() const {
    return startDirectoryRefused;
}

std::wstring LauncherParameters::getClassPath() const {
    return firstNonEmpty(cliArgs->getClassPath(), config->getClassPath());
}

std::wstring LauncherParameters::getModulePath() const {
    return firstNonEmpty(cliArgs->getModulePath(), config->getModulePath());
}

std::wstring LauncherParameters::getMainClass() const {
    return firstNonEmpty(cliArgs->getMainClass(), config->getMainClass());
}

const std::wstring& LauncherParameters::getInstanceRoot() const {
    return cliArgs->getInstanceRoot();
}

int LauncherParameters::getMinimalJavaVersion() const {
    return config->getMinimalJavaVersion();
}

std::wstring LauncherParameters::getUserStartupMessage() const {
    const std::map<std::wstring, std::wstring>& banner = config->getBanner();
    const std::wstring language = getLanguageFromJvmOptions(jvmOptions);
    if (!language.empty()) {
        auto it = banner.find(language);
        if (it != banner.end()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"getUserStartupMessage",
                       L"Language is explicitly set using JvmOpts", L"language", language);
            return it->second;
        }
    }
    ISystemUtils* systemUtils = IOsUtilsFactory::getInstance()->getSystemUtils();
    for (const std::wstring& key :
         {systemUtils->getLocaleName(), systemUtils->getLanguage(), std::wstring(L"default")}) {
        auto it = banner.find(key);
        if (it != banner.end()) {
            return it->second;
        }
    }
    return std::wstring();
}

void LauncherParameters::logState() const {
    if (hasError()) {
        if (!error.empty()) {
            Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", error);
        }
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"Launch configuration failure.");
        return;
    }
    if (javaLibResolver->hasError()) {
        Logger::get()->log(LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", javaLibResolver->getLastError());
    }
    if (javaHomeFromJavaHomeEnv) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   LocalizationSupport::getMessage("IDS_JAVA_HOME_FROM_SYSENV"), L"JavaHome", javaHome);
    }
    if (pidFromFile) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"PID retrieved from file",
                   L"path", cliArgs->getPidFile(), L"pid", pid);
    }
    if (jvmOptsEnv.empty()) {
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                           L"JVM_OPTS environment variable is not defined or empty");
    } else {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"Adding JVM_OPTS to JVM arguments", JVM_OPTS_ENV, maskForLog(jvmOptsEnv, CLI_OPTION_JVMOPT));
    }
}
