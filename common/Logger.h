#pragma once

#include <ostream>
#include <string>

#include "ILogger.h"
#include "SafeOpen.h"

// Level names passed by reference to every log call.
extern const std::wstring LOG_ERROR;
extern const std::wstring LOG_WARN;
extern const std::wstring LOG_INFO;

// The process-wide technical log.
class Logger {
public:
    // Opens the log file (rotating an existing one); an empty path keeps the
    // NopLogger. A second call (also after shutdown) raises code 21. The path
    // is resolved once, its missing parent directories made on the way (a
    // directory that cannot be made: code 20, IDS_UNABLE_TO_RESOLVE_PATH; a
    // link of another user on the way, or a directory found where the
    // launcher made another: code 10, as a log that cannot be created).
    // With place (resolved from path already, say by the command line's
    // check), nothing is looked up again: the log is created there, and path
    // is only shown.
    static void init(const std::wstring& path, const ResolvedPath* place = nullptr);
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
