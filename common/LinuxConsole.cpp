#include "LinuxConsole.h"

#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"

namespace {

// Opens path for appending (root's or this user's regular file with a single
// link, or a character device such as /dev/null; never through another
// user's link) and makes each of the given standard descriptors write into
// it. The open descriptor is placed with dup2 rather than reopening the
// stream by name, so what was checked is what is written to. Returns false
// with reason set when the file is refused; the streams then stay as they
// were.
bool redirect(const std::wstring& path, std::initializer_list<FILE*> streams, std::wstring& reason) {
    FileDescriptor file =
        openFileForWriting(path, O_WRONLY | O_CREAT | O_APPEND, WritableKind::ConsoleDestination, reason);
    if (!file.isOpen()) {
        return false;
    }
    for (FILE* stream : streams) {
        std::fflush(stream);
        // dup2 leaves the standard descriptor inheritable, as it should be.
        if (dup2(file.get(), fileno(stream)) < 0) {
            reason = lastErrorText();
            return false;
        }
    }
    return true;
}

} // namespace

LinuxConsole::LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText) {
    std::wstring reason;
    if (!stdoutPath.empty() && stdoutPath == stderrPath) {
        if (!redirect(stdoutPath, {stdout, stderr}, reason)) {
            errorText = formatMessage("IDS_2DESTINATIONS_NOT_ACCESSIBLE", L"--cout", L"--cerr", stdoutPath, reason);
        }
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        return;
    }
    if (!stdoutPath.empty()) {
        if (!redirect(stdoutPath, {stdout}, reason)) {
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cout", stdoutPath, reason);
        }
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    if (!stderrPath.empty()) {
        if (!redirect(stderrPath, {stderr}, reason)) {
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cerr", stderrPath, reason);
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
