#include "LinuxStopRequestListener.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "Logger.h"

namespace {

[[noreturn]] void throwSetupError() {
    // Taken first, before anything else can change errno.
    const std::wstring lastError = lastErrorText();
    throw makeOsError(formatMessage("IDS_CANNOT_START_WAITING_FOR_STOP_SIGNAL", lastError));
}

bool installHandler(int signalNumber) {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = stopRequestListenerSignalHandlerFunc;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(signalNumber, &action, nullptr) == 0;
}

} // namespace

bool installStopSignalHandlers() {
    return installHandler(SIGUSR1) && installHandler(SIGUSR2) && installHandler(SIGINT);
}

LinuxStopRequestListener::LinuxStopRequestListener()
    : fastFlag(false), simpleFlag(false), fastReported(false), simpleReported(false) {
    if (sem_init(&semaphore, 0, 0) != 0) {
        throwSetupError();
    }
    // Installed again also when they are there already: the JVM takes SIGINT
    // for itself while it is created.
    if (!installStopSignalHandlers()) {
        const int error = errno;
        sem_destroy(&semaphore);
        errno = error;
        throwSetupError();
    }
}

LinuxStopRequestListener::~LinuxStopRequestListener() {
    sem_destroy(&semaphore);
}

void LinuxStopRequestListener::notify(bool fast) {
    std::atomic<bool>& flag = fast ? fastFlag : simpleFlag;
    if (!flag.exchange(true)) {
        sem_post(&semaphore);
    }
}

void LinuxStopRequestListener::notifyServiceFinished() {
    simpleFlag.exchange(true);
    sem_post(&semaphore);
}

StopEventType LinuxStopRequestListener::waitForEvent() {
    // Nothing further can come once both kinds were recorded and each was
    // reported by a wait. A kind recorded but not reported yet still has its
    // wake-up pending, so the wait below returns at once.
    if (fastReported && simpleReported && fastFlag.load(std::memory_order_acquire) &&
        simpleFlag.load(std::memory_order_acquire)) {
        return StopEventType::None;
    }
    // A signal handler of another kind ends sem_wait with EINTR; that is no
    // event, so the wait goes on.
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
    // A fast stop is reported by the first wake-up after it was recorded,
    // also when it came before this wait began; every other wake-up is a
    // simple stop.
    const bool fast = !fastReported && fastFlag.load(std::memory_order_acquire);
    if (fast) {
        fastReported = true;
    } else if (simpleFlag.load(std::memory_order_acquire)) {
        simpleReported = true;
    }
    logMessage(Logger::get(), LOG_INFO, L"LinuxStopRequestListener", LOG_WFILE, __LINE__, L"waitForEvent",
               L"Wait finished", L"Event type", fast ? L"stop fast" : L"simple stop");
    return fast ? StopEventType::FastStop : StopEventType::SimpleStop;
}
