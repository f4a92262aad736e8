/*
 * Forwards each non-null error text from the inventory library to the console, wrapped in the
 * localized IDS_INVENTORY_CALL_ERROR message.
 */
#include "StdoutErrorPrinter.h"

#include "IConsole.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

StdoutErrorPrinter::StdoutErrorPrinter(IConsole* console) : console(console) {}

void StdoutErrorPrinter::consume(const char* errorText) {
    if (errorText == nullptr) {
        return;
    }
    console->writeLine(formatMessage("IDS_INVENTORY_CALL_ERROR", toWide(errorText)));
}
