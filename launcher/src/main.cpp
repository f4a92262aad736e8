#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "IConsole.h"
#include "IOsUtilsFactory.h"
#include "LauncherCliArgs.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"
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

// The configuration and mode stage: opens the technical log and records the
// start-up state, then runs the chosen mode. Returns the exit code of the run.
int runStage(LauncherCliArgs& cli, const std::vector<std::wstring>& rawArgs, const std::wstring& startTime) {
    Logger::init(cli.getLogFile());
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, L"Launcher started.", L"time",
               startTime);
    Logger::get()->flush();
    LauncherCliArgs::logRawArgs(rawArgs);
    cli.logState();
    throw makeInternalError(L"Mode " + LauncherCliArgs::modeToString(cli.isStart() ? LauncherCliArgs::Start
                                                                                    : LauncherCliArgs::Stop) +
                            L" is not supported by this build");
}

// Runs the stage; every failure becomes a console line, an ERROR record and
// an exit code. A normal end writes the closing record.
int runProtected(IConsole& console, LauncherCliArgs& cli, const std::vector<std::wstring>& rawArgs,
                 const std::wstring& startTime) {
    int exitCode = 0;
    try {
        exitCode = runStage(cli, rawArgs, startTime);
    } catch (const LauncherException& e) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, e.getMessage(),
                   L"exitCode", e.getCode());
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
            Logger::init(cli->getLogFile());
            Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, FUNC_NAME, cli->getErrors());
            Logger::shutdown();
            return ExitCode::USER_ERROR;
        }
        return runProtected(*console, *cli, rawArgs, startTime);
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
