#pragma once

#include <ostream>
#include <string>

// One PID file: the decimal process id of a running launcher, nothing before
// or after it (no sign, blank or line end). An empty path means that there is
// no PID file; every operation then does nothing or reports that state.
class PidFile {
public:
    explicit PidFile(std::wstring path);

    const std::wstring& getPath() const;
    // The path is not empty.
    bool isSet() const;
    // The path is set and names an existing file (LauncherOsException, code
    // 20, when that cannot be tested).
    bool exists() const;

    // Writes the id of the running process (the one that calls save, so the
    // detached one in daemon mode); pid is the id the caller expects there and
    // goes to the log. Nothing for an empty path. A file that cannot be written
    // is a LauncherException with code 3 and the file utilities' message.
    void save(int pid) const;

    // Deletes the file unless it is missing or a directory; logs the outcome
    // and never throws.
    void remove() const;

    // The start check's reader: at most 9 bytes, read as an unsigned decimal
    // number that must take up the whole file. Returns the id, or -1 after
    // writing the format error (IDS_PIDFILE_ZEROSIZE, IDS_PIDFILE_EXTRACHARS or
    // IDS_PIDFILE_BAD_CHARS with the path) to formatErrors. Read failures
    // propagate as LauncherException; an empty path is code 21.
    int read(std::wostream& formatErrors) const;

private:
    std::wstring path;
};
