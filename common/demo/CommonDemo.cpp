// A small program on top of the common library: prints a localized message
// (English or Russian, chosen from the system locale) and writes one record
// to the technical log named by its first argument.
#include <memory>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"

int main(int argc, char** argv) {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    LocalizationSupport localization(*factory->getSystemUtils());
    std::wstring errorText;
    std::unique_ptr<IConsole> console(factory->createConsole(L"", L"", errorText));
    try {
        std::vector<std::wstring> args = factory->getProcessUtils()->convertArgs(argc, argv);
        std::wstring logPath = args.size() > 1 ? args[1] : std::wstring();
        Logger::init(logPath);
        int pid = factory->getProcessUtils()->getPid();
        console->writeLine(formatMessage("IDS_STARTUP_HEADER", std::wstring(L"common-demo"), L"3.10.5+8", pid));
        logMessage(Logger::get(), LOG_INFO, L"main", LOG_WFILE, __LINE__, L"main", L"Demo started", L"pid", pid,
                   L"locale", factory->getSystemUtils()->getLocaleName(), L"logFile", logPath);
        console->writeLine(LocalizationSupport::getMessage("IDS_STOPPED_HEADER"));
        Logger::shutdown();
        return 0;
    } catch (const LauncherException& e) {
        console->writeErrorLine(e.getMessage());
        Logger::shutdown();
        return e.getCode();
    }
}
