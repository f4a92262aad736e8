#include "LinuxConsole.h"

#include <cstdio>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

std::wstring lastErrorText() {
    return IOsUtilsFactory::getInstance()->getSystemUtils()->getLastErrorText();
}

} // namespace

LinuxConsole::LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText) {
    if (!stdoutPath.empty() && stdoutPath == stderrPath) {
        if (std::freopen(toUtf8(stdoutPath).c_str(), "a", stdout) == nullptr) {
            std::wstring error = lastErrorText();
            errorText = formatMessage("IDS_2DESTINATIONS_NOT_ACCESSIBLE", L"--cout", L"--cerr", stdoutPath, error);
        }
        dup2(fileno(stdout), fileno(stderr));
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        return;
    }
    if (!stdoutPath.empty()) {
        if (std::freopen(toUtf8(stdoutPath).c_str(), "a", stdout) == nullptr) {
            std::wstring error = lastErrorText();
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cout", stdoutPath, error);
        }
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (!stderrPath.empty()) {
        if (std::freopen(toUtf8(stderrPath).c_str(), "a", stderr) == nullptr) {
            std::wstring error = lastErrorText();
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cerr", stderrPath, error);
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
    std::fputs(toUtf8(text + L"\n").c_str(), stdout);
}

void LinuxConsole::writeErrorLine(const std::wstring& text) {
    std::fputs(toUtf8(text + L"\n").c_str(), stderr);
}
