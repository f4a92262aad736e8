#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Daemon.h"
#include "GraalAdapter.h"
#include "IConsole.h"
#include "IOsUtilsFactory.h"
#include "IService.h"
#include "Inventory.h"
#include "InventoryAndEnvJavaFinder.h"
#include "JavaLibResolver.h"
#include "LauncherCliArgs.h"
#include "LauncherConfig.h"
#include "LauncherException.h"
#include "LauncherParameters.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
#include "RelativeJavaPath.h"
#include "ReleaseFileJavaChecker.h"
#include "SafeOpen.h"
#include "ServiceInstanceParameters.h"
#include "StopRequestClient.h"
#include "StopRequestListener.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"main";
const wchar_t* const FUNC_NAME = L"main";

// A console without redirection, for failures before the program's own
// console exists.
std::unique_ptr<IConsole> createPlainConsole(IOsUtilsFactory* factory) {
    std::wstring ignored;
    return std::unique_ptr<IConsole>(factory->createConsole(std::wstring(), std::wstring(), ignored));
}

// Opens /dev/null onto each of the standard descriptors 0, 1 and 2 that is
// closed. Otherwise the next file opened (the technical log, say) would
// become standard output, and the banner and the Java service's output would
// be written into it.
void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is fd itself: those below are open.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

std::wstring getInventoryLibraryPath(IOsUtilsFactory* factory) {
    return factory->getProcessUtils()->getExecutableDirectory() + L"/libinventory.so";
}

// The log a start refused for its start directory opens: none when it would
// be made in that directory or below it (a relative --clog or log-file), or
// in the refused directory given besides, so that a refused start makes
// nothing there. Decided on the directory the command line found the log in
// where it did (place).
std::wstring logOutsideStartDirectory(const std::wstring& path, const ResolvedPath* place,
                                      const std::wstring& refusedToo = std::wstring()) {
    if (path.empty()) {
        return path;
    }
    for (const std::string& directory : {std::string("."), toUtf8(refusedToo)}) {
        if (directory.empty()) {
            continue;
        }
        const FileDescriptor refused(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!refused.isOpen() ||
            (place != nullptr ? liesWithin(*place, refused.get()) : liesWithin(toUtf8(path), refused.get()))) {
            return std::wstring();
        }
    }
    return path;
}

// Opens the log a run writes: in the directory the command line found it
// in, or launcher.yml's, resolved now.
void initLog(const LauncherParameters& parameters) {
    const std::wstring path = parameters.getLogFilePath();
    const ResolvedPath* place = parameters.getLogFilePlace();
    Logger::init(parameters.isStartDirectoryRefused() ? logOutsideStartDirectory(path, place) : path, place);
}

// Ends a start whose relative instance root was refused for its start
// directory, before the service ini file and the merged parameters are read:
// the refusal is said on the output stream, as a parameter error is, and
// recorded in the log unless that lies in the refused directory or the
// instance root.
int refuseBeforeSettings(IConsole& console, const LauncherCliArgs& cli, const LauncherConfig& config,
                         const std::vector<std::wstring>& rawArgs, const std::wstring& startTime,
                         const LauncherException& refusal) {
    console.writeLine(refusal.getMessage());
    const bool fromCommandLine = !cli.getLogFile().empty();
    const std::wstring logFile = fromCommandLine ? cli.getLogFile() : config.getLogFile();
    const ResolvedPath* place = fromCommandLine ? cli.getLogFilePlace() : nullptr;
    Logger::init(logOutsideStartDirectory(logFile, place, cli.getInstanceRoot()), place);
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, L"Launcher started.", L"time",
               startTime);
    LauncherCliArgs::logRawArgs(rawArgs);
    cli.logState();
    config.logState();
    Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, refusal.getMessage());
    Logger::shutdown();
    return refusal.getCode();
}

// Merges command line, ini file, launcher.yml and environment. The Java
// discovery objects live only while the parameters are built.
std::unique_ptr<LauncherParameters> createLauncherParameters(IOsUtilsFactory* factory, IConsole& console,
                                                             LauncherCliArgs& cli, LauncherConfig& config,
                                                             IServiceInstanceParameters& serviceParameters,
                                                             JavaLibResolver& resolver) {
    GraalAdapter adapter(getInventoryLibraryPath(factory), factory->getSystemUtils());
    Inventory inventory(&adapter, factory);
    ReleaseFileJavaChecker checker(factory->getFileUtils());
    InventoryAndEnvJavaFinder finder(&inventory, &checker, &console, factory->getProcessUtils());
    return LauncherParameters::create(&cli, &serviceParameters, &config, &resolver, &finder);
}

// The configuration and mode stage: reads the settings, opens the technical
// log, records the start-up state, then stops another launcher or runs the
// Java service. Returns the exit code of the run.
int runStage(IOsUtilsFactory* factory, IConsole& console, LauncherCliArgs& cli,
             const std::vector<std::wstring>& rawArgs, const std::wstring& startTime) {
    std::unique_ptr<LauncherConfig> config = LauncherConfig::load(cli.getInstanceRoot(), cli.isStart());
    if (config->hasError()) {
        console.writeLine(config->getError());
        Logger::init(cli.getLogFile(), cli.getLogFilePlace());
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, L"Launcher started", L"time",
                   startTime);
        LauncherCliArgs::logRawArgs(rawArgs);
        cli.logState();
        Logger::shutdown();
        return config->getExitCode();
    }
    // What the file holds but the launcher does not take is said at once; the
    // start goes on.
    for (const std::wstring& warning : config->getWarnings()) {
        console.writeErrorLine(warning);
    }
    // A relative --instance was found from the start directory, and what
    // launcher.yml's ${instance.root} values lead to (the service's jars, a
    // Java home, a service ini file) would be taken from there, also with a
    // work directory: as root, that directory is judged before anything
    // below the instance root is read (launcher.yml itself lies beside the
    // program and only names it).
    try {
        requireStartDirectoryForRelativePath(cli.getGivenInstanceRoot(), JavaPathKind::InstanceRoot);
    } catch (const RelativeJavaPathRefused& refusal) {
        const bool withWorkDirectory = !cli.getWorkDir().empty() || !config->getWorkDir().empty();
        return refuseBeforeSettings(console, cli, *config, rawArgs, startTime,
                                    withWorkDirectory ? refusal : withoutWorkDirectory(refusal));
    }

    const std::wstring serviceName = cli.getServiceName().empty() ? config->getServiceName() : cli.getServiceName();
    std::unique_ptr<ServiceInstanceParameters> serviceParameters = ServiceInstanceParameters::create(serviceName);
    // An ini file that is there but cannot be read would otherwise leave its
    // settings silently absent: said at once, and the start goes on.
    const std::wstring iniWarning = serviceParameters->getWarning();
    if (!iniWarning.empty()) {
        console.writeErrorLine(iniWarning);
    }
    JavaLibResolver resolver;
    std::unique_ptr<LauncherParameters> parameters =
        createLauncherParameters(factory, console, cli, *config, *serviceParameters, resolver);

    initLog(*parameters);
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, L"Launcher started.", L"time",
               startTime);
    Logger::get()->flush();
    LauncherCliArgs::logRawArgs(rawArgs);
    cli.logState();
    config->logState();
    static_cast<IServiceInstanceParameters&>(*serviceParameters).logState();
    parameters->logState();

    if (parameters->hasError()) {
        console.writeLine(parameters->getError());
        Logger::shutdown();
        return parameters->getExitCode();
    }

    int exitCode = ExitCode::SUCCESS;
    if (parameters->isStop()) {
        const SimpleOptional<unsigned long> timeout = parameters->getTimeout();
        const std::wstring timeoutText = timeout.hasValue() ? toWString(timeout.value()) : std::wstring(L"IsNotSet");
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME,
                   LocalizationSupport::getMessage("IDS_ANOTHER_ASKED_TO_STOP"), L"pidToStop", parameters->getPid(),
                   L"timeoutMillis", timeoutText);
        std::unique_ptr<StopRequestClient> client = StopRequestClient::create(parameters->getPid());
        exitCode =
            StopRequestClient::stop(*client, parameters->getPidFilePath(), timeout, parameters->isFast(), console);
    } else if (parameters->isStart()) {
        StopRequestClient::checkClientLauncherIsNotRunning(parameters->getPidFilePath(),
                                                           parameters->getPidFileAsGiven());
        Daemon daemon(parameters.get(), &console);
        // The service host lives until the process ends; it is never deleted.
        IService* service = IService::create(&daemon, parameters->isDaemon());
        exitCode = service->init();
    }
    return exitCode;
}

// Runs the stage; every failure becomes a console line, an ERROR record and
// an exit code. A normal end writes the closing record.
int runProtected(IOsUtilsFactory* factory, IConsole& console, LauncherCliArgs& cli,
                 const std::vector<std::wstring>& rawArgs, const std::wstring& startTime) {
    int exitCode = 0;
    try {
        exitCode = runStage(factory, console, cli, rawArgs, startTime);
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, e.getMessage(), L"exitCode",
                   e.getCode());
        console.writeErrorLine(e.getMessage());
        Logger::shutdown();
        return e.getCode();
    } catch (const std::exception& e) {
        const std::wstring message = toWide(e.what());
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, message, L"exitCode",
                   ExitCode::INTERNAL_ERROR);
        console.writeErrorLine(message);
        Logger::shutdown();
        return ExitCode::INTERNAL_ERROR;
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME,
               LocalizationSupport::getMessage("IDS_NORMAL_EXIT"), L"exitCode", exitCode);
    Logger::shutdown();
    return exitCode;
}

} // namespace

int main(int argc, char** argv) {
    // A service manager may send its stop signal at any moment after the
    // exec: in start mode the stop signals are caught from here on, and a
    // stop that comes before the service runs is acted on once it does.
    // Other modes keep the signals' default actions.
    if (argc > 1 && std::strcmp(argv[1], "start") == 0) {
        StopRequestListener::catchStopSignalsEarly();
    }
    openClosedStandardDescriptors();
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    const std::wstring startTime = factory->getSystemUtils()->getTimeStamp();
    LocalizationSupport localization(*factory->getSystemUtils());

    std::vector<std::wstring> rawArgs;
    try {
        rawArgs = factory->getProcessUtils()->convertArgs(argc, argv);
    } catch (const LauncherException& e) {
        // An argument that is not valid UTF-8: a command-line error.
        createPlainConsole(factory)->writeLine(e.getMessage());
        return e.getCode();
    }

    std::unique_ptr<IConsole> console;
    try {
        std::unique_ptr<LauncherCliArgs> cli = LauncherCliArgs::create(rawArgs);
        if (cli->isVersion() || cli->isUsage()) {
            return ExitCode::SUCCESS;
        }
        console = LauncherCliArgs::createConsole(*cli, cli->getLogFile());
        if (cli->isError()) {
            console->writeLine(cli->getErrors());
            Logger::init(cli->getLogFile(), cli->getLogFilePlace());
            Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, cli->getErrors());
            Logger::shutdown();
            return ExitCode::USER_ERROR;
        }
        return runProtected(factory, *console, *cli, rawArgs, startTime);
    } catch (const LauncherException& e) {
        // Before the stage: for example a --clog file that cannot be created.
        (console ? *console : *createPlainConsole(factory)).writeErrorLine(e.getMessage());
        Logger::shutdown();
        return e.getCode();
    } catch (const std::exception& e) {
        (console ? *console : *createPlainConsole(factory)).writeErrorLine(toWide(e.what()));
        Logger::shutdown();
        return ExitCode::INTERNAL_ERROR;
    }
}
