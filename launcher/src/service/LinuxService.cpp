/*
 * Hosts the Daemon on Linux. create makes one process-wide LinuxService, and init starts that
 * current one. start can detach the process with daemon(), marks it running, prints the header,
 * runs the routine and reports it stopped. The atomic state is shared by start, stop and the
 * report calls, so stop acts only on a running service and a late reportRunning cannot undo a
 * stop.
 */
#include "LinuxService.h"

#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"

namespace {

const wchar_t* const CLASS_NAME = L"LinuxService";

// Atomic because it is read from other threads than the one that set it.
std::atomic<LinuxService*> currentService{nullptr};

} // namespace

// Each call replaces the current service; the object is never deleted.
IService* IService::create(IServiceObject* serviceObject, bool daemon) {
    auto* service = new LinuxService(serviceObject, daemon);
    LinuxService::setCurrent(service);
    return service;
}

LinuxService::LinuxService(IServiceObject* serviceObject, bool daemon)
    : serviceObject(serviceObject), state(SERVICE_NOT_INITIALIZED), daemonFlag(daemon) {}

void LinuxService::setCurrent(LinuxService* service) {
    currentService.store(service, std::memory_order_release);
}

LinuxService* LinuxService::getCurrent() {
    return currentService.load(std::memory_order_acquire);
}

int LinuxService::init() {
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"init", L"Starting an application");
    // Starts the process-wide current service, the one made by the latest create, not necessarily
    // this object.
    return getCurrent()->start();
}

// Linux has no service manager here to tell about pending times, so both hints are dropped.
void LinuxService::reportStartPending(int64_t) {}

void LinuxService::reportStopPending(int64_t) {}

void LinuxService::reportRunning() {
    int32_t expected = SERVICE_NOT_INITIALIZED;
    // Moves only from NOT_INITIALIZED, so a service that is already stopping or stopped is never
    // set back to running.
    state.compare_exchange_strong(expected, SERVICE_RUNNING, std::memory_order_seq_cst);
}

void LinuxService::reportStopped() {
    setState(SERVICE_STOPPED);
}

bool LinuxService::isDaemon() {
    return daemonFlag;
}

int LinuxService::start() {
    // A second start returns INTERNAL_ERROR without running the routine again.
    if (getState() != SERVICE_NOT_INITIALIZED) {
        Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"start", L"Cannot start service twice.");
        return ExitCode::INTERNAL_ERROR;
    }
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"start", L"starting");
    if (daemonFlag) {
        // Keep the working directory and the standard streams: messages of
        // the detached run still reach the terminal or the --cout/--cerr files.
        if (daemon(1, 1) != 0) {
            std::wstring error = lastErrorText();
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"start", L"Daemon failed", L"Error",
                       error);
            // The failure goes to the routine's handler before the state is set to stopped.
            serviceObject->exceptionHandler(LauncherException(ExitCode::OS_ERROR, error));
            reportStopped();
            return ExitCode::OS_ERROR;
        }
        // From here on this is the detached process: its records carry its
        // own PID, the one its PID file names.
        Logger::updatePid();
    }
    setState(SERVICE_RUNNING);
    int exitCode;
    try {
        serviceObject->printStartupHeaderIfNeeded(this);
        exitCode = serviceObject->run(this);
    } catch (const LauncherException& e) {
        // In daemon mode the error is also logged here with the stopped header; a foreground run
        // only passes it on.
        if (daemonFlag) {
            serviceObject->exceptionHandler(e);
            reportStopped();
            logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"start",
                       LocalizationSupport::getMessage("IDS_STOPPED_HEADER"), L"Error", e.getMessage());
        }
        // Passes on a new exception with the same code and message.
        throw LauncherException(e.getCode(), e.getMessage());
    }
    reportStopped();
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"start", L"start finished");
    return exitCode;
}

void LinuxService::stop() {
    switch (getState()) {
    case SERVICE_RUNNING:
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"stop", L"Stop requested");
        // Set before calling the routine, so a second stop request falls into the STOPPING case
        // and does nothing.
        setState(SERVICE_STOPPING);
        serviceObject->stop(this);
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"stop", L"Stop request finished");
        break;
    case SERVICE_NOT_INITIALIZED:
        Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"stop",
                           L"Trying to stop a service that was not initialized");
        break;
    case SERVICE_STOPPING:
    case SERVICE_STOPPED:
        break;
    default:
        Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"stop", L"Unknown state");
        break;
    }
}
