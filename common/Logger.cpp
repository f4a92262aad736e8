#include "Logger.h"

#include <atomic>
#include <mutex>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LinuxFileLogger.h"
#include "NopLogger.h"

const std::wstring LOG_ERROR = L"ERROR";
const std::wstring LOG_WARN = L"WARN";
const std::wstring LOG_INFO = L"INFO";

namespace {

std::atomic<ILogger*> currentLogger{nullptr};
// The file logger after shutdown: closed, but kept for threads that still
// hold its address.
std::atomic<LinuxFileLogger*> retiredLogger{nullptr};

} // namespace

void Logger::init(const std::wstring& path, const ResolvedPath* place) {
    if (currentLogger.load(std::memory_order_seq_cst) != nullptr) {
        throw makeInternalError(L"Logger was already initialized");
    }
    ILogger* nop = &NopLogger::instance();
    if (path.empty()) {
        currentLogger.store(nop, std::memory_order_seq_cst);
        return;
    }
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    ResolvedPath where = place != nullptr && place->isResolved() ? place->duplicate()
                                                                 : factory->getFileUtils()->resolveMakingParents(path);
    int pid = factory->getProcessUtils()->getPid();
    ILogger* logger = new LinuxFileLogger(path, std::move(where), pid);
    currentLogger.store(logger, std::memory_order_seq_cst);
}

ILogger* Logger::get() {
    ILogger* logger = currentLogger.load(std::memory_order_acquire);
    return logger != nullptr ? logger : &NopLogger::instance();
}

void Logger::updatePid() {
    ILogger* logger = currentLogger.load(std::memory_order_acquire);
    if (logger == nullptr || logger == &NopLogger::instance()) {
        return;
    }
    int pid = IOsUtilsFactory::getInstance()->getProcessUtils()->getPid();
    static_cast<LinuxFileLogger*>(logger)->setPid(pid);
}

void Logger::shutdown() {
    ILogger* nop = &NopLogger::instance();
    ILogger* previous = currentLogger.exchange(nop);
    if (previous == nullptr || previous == nop) {
        return;
    }
    // Other threads may still hold the pointer they got from get(): the file
    // is closed under the log mutex and the object itself is kept, so their
    // records are discarded instead of touching freed memory. One logger per
    // process at most, so nothing accumulates.
    auto* fileLogger = static_cast<LinuxFileLogger*>(previous);
    fileLogger->close();
    retiredLogger.store(fileLogger);
}

void writeLogValue(std::wostream& out, const std::wstring& value) {
    bool needsQuoting = false;
    size_t singleQuotes = 0;
    size_t doubleQuotes = 0;
    for (wchar_t c : value) {
        switch (c) {
        case L'\n':
        case L'\r':
        case L',':
        case L'=':
            needsQuoting = true;
            break;
        case L'\'':
            ++singleQuotes;
            break;
        case L'"':
            ++doubleQuotes;
            break;
        default:
            break;
        }
    }
    if (!needsQuoting && singleQuotes == 0 && doubleQuotes == 0) {
        out << value;
        return;
    }
    const wchar_t quote = singleQuotes <= doubleQuotes ? L'\'' : L'"';
    out << quote;
    for (wchar_t c : value) {
        out << c;
        if (c == quote) {
            out << c;
        }
    }
    out << quote;
}
