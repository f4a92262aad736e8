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

// Makes each of the given standard streams write where path leads: the
// launcher's own standard output or error as it is now when path names it
// (ownStandardStream), else the file opened for appending (root's or this
// user's regular file with a single link, or a character device such as
// /dev/null; never through another user's link). The open descriptor is
// placed with dup2 rather than reopening the stream by name, so what was
// checked is what is written to; opened, when open (not -1), is that file,
// opened from path once already, and nothing is looked up by the name again.
// Returns false with reason set when the file is refused; the streams then
// stay as they were.
bool redirect(const std::wstring& path, int opened, std::initializer_list<FILE*> streams, std::wstring& reason) {
    FileDescriptor file;
    int target = ownStandardStream(path);
    if (target < 0 && opened >= 0) {
        target = opened;
    } else if (target < 0) {
        file = openFileForWriting(path, O_WRONLY | O_CREAT | O_APPEND, WritableKind::ConsoleDestination, reason);
        if (!file.isOpen()) {
            return false;
        }
        target = file.get();
    } else {
        // What was written to the stream written into comes first.
        std::fflush(target == STDOUT_FILENO ? stdout : stderr);
    }
    for (FILE* stream : streams) {
        std::fflush(stream);
        // dup2 leaves the standard descriptor inheritable, as it should be.
        if (fileno(stream) != target && dup2(target, fileno(stream)) < 0) {
            reason = lastErrorText();
            return false;
        }
    }
    return true;
}

// Sets the stream unbuffered, and so the other standard stream where path
// names it: both then write into one stream in the order written.
void setUnbuffered(FILE* stream, const std::wstring& path) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const int own = ownStandardStream(path);
    if (own >= 0 && own != fileno(stream)) {
        std::setvbuf(own == STDOUT_FILENO ? stdout : stderr, nullptr, _IONBF, 0);
    }
}

} // namespace

LinuxConsole::LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText)
    : LinuxConsole(stdoutPath, -1, stderrPath, -1, errorText) {}

LinuxConsole::LinuxConsole(const std::wstring& stdoutPath, int stdoutFile, const std::wstring& stderrPath,
                           int stderrFile, std::wstring& errorText) {
    std::wstring reason;
    if (!stdoutPath.empty() && stdoutPath == stderrPath) {
        if (!redirect(stdoutPath, stdoutFile, {stdout, stderr}, reason)) {
            errorText = formatMessage("IDS_2DESTINATIONS_NOT_ACCESSIBLE", L"--cout", L"--cerr", stdoutPath, reason);
        }
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        return;
    }
    // Standard output first: a standard-error destination naming standard
    // output then merges error into output, wherever that goes.
    if (!stdoutPath.empty()) {
        if (!redirect(stdoutPath, stdoutFile, {stdout}, reason)) {
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cout", stdoutPath, reason);
        }
        setUnbuffered(stdout, stdoutPath);
    }
    if (!stderrPath.empty()) {
        if (!redirect(stderrPath, stderrFile, {stderr}, reason)) {
            errorText = formatMessage("IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX", L"--cerr", stderrPath, reason);
        }
        setUnbuffered(stderr, stderrPath);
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
