#include "PosixUtilsFactory.h"

#include "LinuxConsole.h"

namespace {

// Constant-initialised: usable before main starts and after it returns.
PosixUtilsFactory factory;

} // namespace

IOsUtilsFactory* IOsUtilsFactory::getInstance() {
    return &factory;
}

std::wstring lastErrorText() {
    return IOsUtilsFactory::getInstance()->getSystemUtils()->getLastErrorText();
}

IFileUtils* PosixUtilsFactory::getFileUtils() {
    return &fileUtils;
}

IProcessUtils* PosixUtilsFactory::getProcessUtils() {
    return &processUtils;
}

ISystemUtils* PosixUtilsFactory::getSystemUtils() {
    return &systemUtils;
}

IWindowUtils* PosixUtilsFactory::getWindowUtils() {
    return &windowUtils;
}

const std::wstring& PosixUtilsFactory::getLineSeparator() {
    // Built on first use, so it is ready also for static initialisers of
    // other files; destroyed at exit.
    static const std::wstring lineSeparator = L"\n";
    return lineSeparator;
}

IConsole* PosixUtilsFactory::createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                                           std::wstring& errorText) {
    return new LinuxConsole(stdoutPath, stderrPath, errorText);
}
