#pragma once

#include "LauncherException.h"

class IService;

// The routine a service host runs: the launcher's Daemon.
class IServiceObject {
public:
    virtual void printStartupHeaderIfNeeded(IService* service) = 0;
    virtual int run(IService* service) = 0;
    virtual int stop(IService* service) = 0;
    virtual void exceptionHandler(const LauncherException&) {}
    virtual ~IServiceObject() = default;
};
