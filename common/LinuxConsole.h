#pragma once

#include "IConsole.h"

// Redirects standard output and standard error into the named files (append;
// a regular file or a character device, never through another user's link);
// an empty path leaves that stream alone. A name of the process's own
// standard output or error (ownStandardStream) makes the stream write into
// that one as it is then: standard output is redirected first, so a
// standard-error path naming standard output merges error into output.
// Failures are reported through errorText (a later failure replaces an
// earlier one), never thrown; a stream whose file was refused stays as it
// was.
class LinuxConsole : public IConsole {
public:
    LinuxConsole(const std::wstring& stdoutPath, const std::wstring& stderrPath, std::wstring& errorText);
    // With the destinations opened from their paths already (stdoutFile,
    // stderrFile; -1 where a path is to be opened here): those files are
    // written to, and their paths only decide what is merged and shown.
    LinuxConsole(const std::wstring& stdoutPath, int stdoutFile, const std::wstring& stderrPath, int stderrFile,
                 std::wstring& errorText);

    void write(const std::wstring& text) override;
    void writeError(const std::wstring& text) override;
    void writeLine(const std::wstring& text) override;
    void writeErrorLine(const std::wstring& text) override;
};
