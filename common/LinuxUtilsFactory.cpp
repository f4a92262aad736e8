/*
 * Provides the one process-wide Linux factory, which hands out pointers to its embedded utility
 * objects and allocates consoles. The factory sits in a union, so it is constant-initialised and
 * usable before any dynamic initialisation runs. It is destroyed only by destroyFactory, which the
 * first getInstance call registers with atexit, once.
 */
#include "LinuxUtilsFactory.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "LinuxConsole.h"

namespace {

// The factory object: constant-initialised storage whose destructor runs at
// process exit, registered by the first getInstance call.
union FactoryStorage {
    constexpr FactoryStorage() : factory() {}
    // Empty on purpose: the factory member is destroyed by destroyFactory, not by the union.
    ~FactoryStorage() {}
    LinuxUtilsFactory factory;
};

FactoryStorage storage;
std::once_flag exitRegistration;

void destroyFactory() {
    storage.factory.~LinuxUtilsFactory();
}

const std::wstring LINE_SEPARATOR(1, L'\n');

} // namespace

IOsUtilsFactory* IOsUtilsFactory::getInstance() {
    std::call_once(exitRegistration, [] { std::atexit(destroyFactory); });
    return &storage.factory;
}

// Shortcut through the factory; getLastErrorText leaves errno as it found it.
std::wstring lastErrorText() {
    return IOsUtilsFactory::getInstance()->getSystemUtils()->getLastErrorText();
}

IFileUtils* LinuxUtilsFactory::getFileUtils() {
    return &fileUtils;
}

IProcessUtils* LinuxUtilsFactory::getProcessUtils() {
    return &processUtils;
}

ISystemUtils* LinuxUtilsFactory::getSystemUtils() {
    return &systemUtils;
}

const std::wstring& LinuxUtilsFactory::getLineSeparator() {
    return LINE_SEPARATOR;
}

IConsole* LinuxUtilsFactory::createConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath,
                                           std::wstring& errorText) {
    // Each call allocates a new console, which the caller owns.
    return new LinuxConsole(stdoutPath, stderrPath, errorText);
}

IConsole* LinuxUtilsFactory::createConsole(const std::wstring& stdoutPath, int stdoutFile,
                                           const std::wstring& stderrPath, int stderrFile, std::wstring& errorText) {
    return new LinuxConsole(stdoutPath, stdoutFile, stderrPath, stderrFile, errorText);
}
