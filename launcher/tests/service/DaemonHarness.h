// A Daemon over parameters made from a start command line, without a Java
// finder or a service ini file: enough for the parts of the service object
// that run before the JVM (path masks, JVM options, the PID file).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Daemon.h"
#include "IJavaFinder.h"
#include "JavaLibResolver.h"
#include "LauncherCliArgs.h"
#include "LauncherConfig.h"
#include "LauncherParameters.h"
#include "ServiceInstanceParameters.h"

class NoJavaFinder : public IJavaFinder {
public:
    JavaFinderResult find(int) override { return JavaFinderResult{}; }
    const std::wstring& getLastError() const override { return error; }
    std::wstring error;
};

class NoIni : public IServiceInstanceParameters {
public:
    const std::wstring& getJavaHome() const override { return home; }
    const std::vector<std::wstring>& getJvmOptions() const override { return options; }
    void logState() const override {}
    std::wstring home;
    std::vector<std::wstring> options;
};

class DaemonHarness {
public:
    // arguments: the whole command line, program name and mode included.
    Daemon& build(const std::vector<std::wstring>& arguments) {
        daemon.reset();
        cli = LauncherCliArgs::create(arguments);
        parameters = LauncherParameters::create(cli.get(), &ini, config.get(), &resolver, &finder);
        daemon = std::make_unique<Daemon>(parameters.get(), nullptr);
        return *daemon;
    }
    void destroyDaemon() { daemon.reset(); }

private:
    std::unique_ptr<LauncherCliArgs> cli;
    std::unique_ptr<LauncherConfig> config = LauncherConfig::createEmpty(L"");
    NoIni ini;
    JavaLibResolver resolver;
    NoJavaFinder finder;
    std::unique_ptr<LauncherParameters> parameters;
    std::unique_ptr<Daemon> daemon;
};
