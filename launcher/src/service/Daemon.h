#pragma once

#include <future>
#include <map>
#include <string>
#include <vector>

#include "ICancellableWait.h"
#include "IConsole.h"
#include "IService.h"
#include "IServiceObject.h"
#include "JavaVmManager.h"
#include "LauncherParameters.h"
#include "PidFile.h"

// The service routine of one start-mode run: PID file, working directory,
// JVM, the Java start method, stop events and the exit code.
class Daemon : public IServiceObject {
public:
    Daemon(LauncherParameters* parameters, IConsole* console);
    ~Daemon() override;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    void printStartupHeaderIfNeeded(IService* service) override;
    int run(IService* service) override;
    int stop(IService* service) override;
    void exceptionHandler(const LauncherException& exception) override;

    // Run by the JVM's exit and abort hooks.
    static void jvmStopCallback();
    // Run on the start method's thread after its result was stored.
    static void serviceStartMethodCallback();

    // Turns ':'-separated path masks into the ':'-separated list of the
    // files they match.
    std::wstring resolveWildcards(const std::wstring& masks);
    std::vector<std::wstring> buildJvmOptions();

private:
    // The steps of run, in their order.
    int writePidFile();
    void createJvm();
    void runServiceStartMethod(IService* service);
    // Until a stop method was spawned (stopResult is then valid and ready) or
    // nothing more can come; returns the exit code base.
    int reactToStopEvents(IService* service, ICancellableWait& listener, std::future<void>& stopResult);
    void checkServiceStopMethodResult(int base, std::future<void>& stopResult);

    void changeWorkingDirectoryIfNeeded();
    bool isServiceStartMethodFinished();
    bool isServiceStopMethodExists(bool fast);
    std::future<void> callServiceStopMethodAndWaitForItsFinish(bool fast);
    void waitForServiceStartMethodToFinish();
    void checkServiceStartMethodResult(int base);
    void printStartupHeader(const std::wstring& message);

    JavaVmManager jvmManager;
    PidFile pidFile;
    // The PID file was handed to the JVM's exit hook, which may remove it.
    bool pidFilePublished = false;
    LauncherParameters* parameters;
    std::future<void> startResult;
    IConsole* console;
};
