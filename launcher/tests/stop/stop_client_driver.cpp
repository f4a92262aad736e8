// Sends one stop request the way the launcher's stop mode does and exits with
// its code: stop_client_driver PID [TIMEOUT_MS]
#include <cstdlib>
#include <memory>
#include <string>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "SimpleOptional.h"
#include "StopRequestClient.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 64;
    }
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    LocalizationSupport catalogue(*factory->getSystemUtils());
    std::wstring consoleError;
    std::unique_ptr<IConsole> console(factory->createConsole(L"", L"", consoleError));
    const int pid = std::atoi(argv[1]);
    const SimpleOptional<unsigned long> timeout =
        argc > 2 ? SimpleOptional<unsigned long>::of(std::strtoul(argv[2], nullptr, 10))
                 : SimpleOptional<unsigned long>::none();
    std::unique_ptr<StopRequestClient> client = StopRequestClient::create(pid);
    return StopRequestClient::stop(*client, L"", timeout, false, *console);
}
