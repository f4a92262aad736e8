/*
 * Redirects stdout, stderr or both into files opened for appending when constructed, then writes
 * wide text to them as UTF-8, the line variants adding "\n". An empty path leaves that stream
 * alone, and a failed reopen fills errorText with a localized message that the caller must check
 * afterwards.
 */
#include "LinuxConsole.h"

#include <unistd.h>

#include <cstdio>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

LinuxConsole::LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText) {
    if (!stdoutPath.empty() && stdoutPath == stderrPath) {
        if (std::freopen(toUtf8(stdoutPath).c_str(), "a", stdout) == nullptr) {
            errorText =
                formatMessage("IDS_2DESTINATIONS_NOT_ACCESSIBLE", L"--cout", L"--cerr", stdoutPath, lastErrorText());
        }
        // Descriptor 2 becomes a copy of descriptor 1, so both streams append to one file; both
        // are unbuffered so their writes stay in order.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        return;
    }
    if (!stdoutPath.empty()) {
        if (std::freopen(toUtf8(stdoutPath).c_str(), "a", stdout) == nullptr) {
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cout", stdoutPath, lastErrorText());
        }
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (!stderrPath.empty()) {
        if (std::freopen(toUtf8(stderrPath).c_str(), "a", stderr) == nullptr) {
            // If both reopens fail, this message replaces the --cout one, so errorText reports
            // only the last failure.
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cerr", stderrPath, lastErrorText());
        }
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void LinuxConsole::write(const std::wstring& text) {
    std::fputs(toUtf8(text).c_str(), stdout);
}

void LinuxConsole::writeError(const std::wstring& text) {
    std::fputs(toUtf8(text).c_str(), stderr);
}

void LinuxConsole::writeLine(const std::wstring& text) {
    write(text + L"\n");
}

void LinuxConsole::writeErrorLine(const std::wstring& text) {
    writeError(text + L"\n");
}
