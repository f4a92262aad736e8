#pragma once

#include "IInventoryErrorConsumer.h"

class IConsole;

// Prints the inventory library's error texts on standard output.
class StdoutErrorPrinter : public IInventoryErrorConsumer {
public:
    // The console is not owned.
    explicit StdoutErrorPrinter(IConsole* console);

    // Nothing for a null text.
    void consume(const char* errorText) override;

private:
    IConsole* console;
};
