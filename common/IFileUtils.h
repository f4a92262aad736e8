#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileContent.h"
#include "SafeOpen.h"

// File-system operations. Failures are LauncherOsException (exit code 20).
class IFileUtils {
public:
    virtual ~IFileUtils() = default;

    // Creates the directory and its missing parents (CREATED_DIRECTORY_MODE
    // less the umask; as root, below another user's directory, root's own: see
    // makeDirectoryAt); a relative path is taken from the current directory; a
    // directory directly under "/" is made like any other; nothing is made
    // behind a link of another user (whoever opens a file there refuses it).
    virtual void createDirectories(const std::wstring& path) = 0;
    // createDirectories of the text before the last '/'.
    virtual void createParentDirectories(const std::wstring& path) = 0;
    // Creates the file empty when missing; returns its absolute path (read
    // from the file opened, for messages). Opened as
    // openFileForWriting opens a console destination: an existing file must be
    // root's or this user's with a single link, or a character device. A name
    // of the process's own standard output or error (ownStandardStream) is
    // returned as it is, nothing opened.
    virtual std::wstring ensureFileExists(const std::wstring& path) = 0;
    // realpath: absolute, symbolic links resolved; the path must exist.
    virtual std::wstring getAbsolutePath(const std::wstring& path) = 0;
    // 0 for a 32-bit ELF file, 1 for a 64-bit one.
    virtual int getBinaryType(const std::wstring& path) = 0;
    virtual wchar_t getPathListSeparator() = 0;
    // false for a missing path; error for other stat failures.
    virtual bool exists(const std::wstring& path) = 0;
    virtual bool isDirectory(const std::wstring& path) = 0;
    // true when deleted, false when it did not exist.
    virtual bool deleteFile(const std::wstring& path) = 0;
    // The whole file (at most 10 MiB) with a zero tail. Only a regular file is
    // read, decided on the opened descriptor: anything else (a FIFO, socket,
    // device or directory) is IDS_FILE_READ_ERROR with IDS_NOT_A_REGULAR_FILE,
    // and the open never waits for a FIFO's writer.
    virtual std::shared_ptr<FileContent> readFile(const std::wstring& path) = 0;
    virtual void writeFile(const void* data, unsigned int size, const std::wstring& path) = 0;
    // Full paths of the non-directory entries whose name contains a match of
    // the wildcard mask ('*' any text); empty when the directory is missing.
    virtual std::vector<std::wstring> listFiles(const std::wstring& directory, const std::wstring& mask) = 0;
    // Checks that a regular file could be written at path, creating and
    // changing nothing: an existing file is opened for writing (trusted links
    // followed, see openFileForWriting), for a missing one its directory must
    // accept a new file. Returns the absolute path of the file, trusted links
    // resolved (read from the directory found, for messages);
    // IDS_FILE_READ_ERROR when it could not be written.
    virtual std::wstring probeFileForWriting(const std::wstring& path) = 0;

    // A file named on the command line, found once: path is resolved with
    // its missing parent directories made on the way (as
    // createParentDirectories makes them), and the file is reached only
    // through the directory found, never by a name looked up again.
    // Failures as those of createParentDirectories, then of the operation
    // named.
    //
    // createParentDirectories and ensureFileExists in one: opened receives
    // the file, open for appending (unopened for the process's own standard
    // stream, whose name is returned as it is).
    virtual std::wstring createDestination(const std::wstring& path, FileDescriptor& opened) = 0;
    // createParentDirectories and probeFileForWriting in one: place receives
    // the directory the file is to be created in and its name there.
    virtual std::wstring placeFileForWriting(const std::wstring& path, ResolvedPath& place) = 0;
    // Resolves path once with its missing parent directories made on the
    // way, as createParentDirectories makes them. Returns the place, or an
    // unresolved one with errorText set where the path leads through a link
    // of another user (linkRefused), through a file that is no directory
    // (errno ENOTDIR), or to a directory other than one the launcher made
    // there (errno ESTALE): what opens the file names the path with its own
    // message. Any other failure is createParentDirectories's:
    // IDS_UNABLE_TO_RESOLVE_PATH with the parent directory.
    virtual ResolvedPath resolveMakingParents(const std::wstring& path) = 0;
};

// The largest file readFile reads: 10 MiB.
constexpr unsigned long MAX_READABLE_FILE_SIZE = 10UL * 1024UL * 1024UL;
