/*
 * Provides the one shared NopLogger, whose log and flush do nothing.
 */
#include "NopLogger.h"

namespace {
NopLogger nopLogger;
}

void NopLogger::log(const std::wstring&, const wchar_t*, const wchar_t*, int, const wchar_t*, const std::wstring&) {}

void NopLogger::flush() {}

NopLogger& NopLogger::instance() {
    return nopLogger;
}
