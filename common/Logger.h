#pragma once

#include <ostream>
#include <string>

#include "ILogger.h"

// Level names passed by reference to every log call.
extern const std::wstring LOG_ERROR;
extern const std::wstring LOG_WARN;
extern const std::wstring LOG_INFO;

// The process-wide technical log.
class Logger {
public:
    // Opens the log file (rotating an existing one); an empty path keeps the
    // NopLogger. A second call (also after shutdown) raises code 21.
    static void init(const std::wstring& path);
    // The current logger, never null. Use it for one call; do not store it.
    static ILogger* get();
    // Makes later records carry the current process id: called by the
    // process that detached into the background (a forked copy of the one
    // that opened the log).
    static void updatePid();
    // Ends file logging; safe while other threads log (their later records are
    // discarded). May be called any number of times.
    static void shutdown();
};

// Appends value to out, quoted when it holds a line feed, carriage return,
// comma, equals sign or a quote character.
void writeLogValue(std::wostream& out, const std::wstring& value);
