/*
 * Supplies process facts and actions on Linux: the arguments and the executable's own path read
 * from /proc/self, environment access with strict UTF-8 checks, directory changes, sleeping, and
 * running a child program whose combined output is returned. Failures become LauncherOsException
 * with the errno text, or a makeConfigError error when a path or value is not valid UTF-8.
 * runCommand builds everything before fork, connects one pipe to the child's stdout and stderr,
 * reads until end of file and always reaps the child.
 */
#include "PosixProcessUtils.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

const size_t MAX_PATH_LENGTH = 4096;

// The errno text is read first, before building the message can change errno.
[[noreturn]] void throwCannotStart(const std::wstring& executablePath) {
    const std::wstring error = lastErrorText();
    throw LauncherOsException(formatMessage("IDS_UNABLE_TO_START_PROCESS", executablePath, error));
}

void closeQuietly(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

// Makes fd the given standard descriptor in a forked child. Only
// async-signal-safe calls are allowed there.
bool connectStream(int fd, int standardFd) {
    if (fd == standardFd) {
        // dup2 to itself would keep the close-on-exec flag.
        return fcntl(fd, F_SETFD, 0) == 0;
    }
    return dup2(fd, standardFd) == standardFd;
}

// Retries waitpid when a signal interrupts it; returns the child's pid, or -1 on any other error.
pid_t waitForChild(pid_t child) {
    pid_t result;
    int status;
    do {
        result = waitpid(child, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

std::vector<std::wstring> PosixProcessUtils::getCommandLineArgs() {
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr) {
        const std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_CANNOT_GET_COMMAND_LINE_ARGS", error));
    }
    std::vector<std::wstring> args;
    std::string current;
    int c;
    // An argument longer than the path buffer is collected whole.
    while ((c = std::fgetc(file)) != EOF) {
        // Each NUL ends an argument, so "a\0\0b\0" gives "a", "" and "b"; a last piece without a
        // NUL is kept as well.
        if (c == 0) {
            args.push_back(toWide(current));
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    if (!current.empty()) {
        args.push_back(toWide(current));
    }
    std::fclose(file);
    return args;
}

std::vector<std::wstring> PosixProcessUtils::convertArgs(int count, char** args) {
    std::vector<std::wstring> result;
    // A negative count gives an empty result.
    result.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        result.push_back(toWide(args[i]));
    }
    return result;
}

std::vector<std::wstring> PosixProcessUtils::convertArgs(int count, wchar_t** args) {
    std::vector<std::wstring> result;
    result.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // A null entry becomes an empty string.
        result.emplace_back(args[i] != nullptr ? args[i] : L"");
    }
    return result;
}

int PosixProcessUtils::getPid() {
    return static_cast<int>(getpid());
}

std::wstring PosixProcessUtils::getExecutablePath() {
    return readExecutableLink("/proc/self/exe");
}

std::wstring readExecutableLink(const char* link) {
    char buffer[MAX_PATH_LENGTH] = {0};
    // readlink adds no terminator; reading at most 4095 bytes into the zeroed 4096-byte buffer
    // leaves one in place, and a result of exactly 4095 is treated as possibly cut.
    const ssize_t length = readlink(link, buffer, MAX_PATH_LENGTH - 1);
    if (length >= static_cast<ssize_t>(MAX_PATH_LENGTH - 1)) {
        // The target may have been cut: never hand out a wrong path.
        errno = ENAMETOOLONG;
    }
    if (length < 0 || length >= static_cast<ssize_t>(MAX_PATH_LENGTH - 1)) {
        // Without its own location the program would take the lib directory
        // of whatever directory a guess leads to.
        const std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", link, error));
    }
    std::wstring path;
    if (!utf8ToWideStrict(buffer, path)) {
        throw makeConfigError(formatMessage("IDS_EXECUTABLE_PATH_NOT_UTF8", toDisplayText(buffer)));
    }
    return path;
}

std::wstring PosixProcessUtils::getExecutableDirectory() {
    const std::wstring path = getExecutablePath();
    const size_t position = path.rfind(L'/');
    // Example: "/opt/app/bin/tool" gives "/opt/app/bin", which getAbsolutePath then resolves,
    // throwing if it cannot; a path without a slash is used whole.
    const std::wstring directory = position == std::wstring::npos ? path : path.substr(0, position);
    return IOsUtilsFactory::getInstance()->getFileUtils()->getAbsolutePath(directory);
}

void PosixProcessUtils::changeCurrentDirectory(const std::wstring& path) {
    if (chdir(toUtf8(path).c_str()) != 0) {
        const std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_CANNOT_CWD", path, error));
    }
}

void PosixProcessUtils::sleepMilliseconds(uint64_t milliseconds) {
    struct timespec duration;
    // Example: 2500 gives 2 s and 500000000 ns; a signal ends the sleep early, because the
    // remaining time is not waited for.
    duration.tv_sec = static_cast<time_t>(milliseconds / 1000);
    duration.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    nanosleep(&duration, nullptr);
}

std::wstring PosixProcessUtils::getEnv(const std::wstring& name) {
    std::wstring value;
    if (!getValidEnv(name, value)) {
        throw makeInvalidEnvValueError(name, value);
    }
    return value;
}

bool PosixProcessUtils::getValidEnv(const std::wstring& name, std::wstring& value) {
    const char* raw = std::getenv(toUtf8(name).c_str());
    // Returns true only when the value converts strictly; otherwise value gets the display form
    // for the error message and false is returned.
    if (utf8ToWideStrict(raw, value)) {
        return true;
    }
    value = toDisplayText(raw);
    return false;
}

LauncherException makeInvalidEnvValueError(const std::wstring& name, const std::wstring& shownValue) {
    // The name fills two placeholders of the message.
    return makeConfigError(formatMessage("IDS_ENV_HAS_INVALID_VALUE", name, shownValue, name));
}

void PosixProcessUtils::setEnv(const std::wstring& name, const std::wstring& value) {
    // The last argument 1 overwrites any existing value.
    setenv(toUtf8(name).c_str(), toUtf8(value).c_str(), 1);
}

int PosixProcessUtils::getOsType() {
    return 1;
}

bool PosixProcessUtils::isRoot() {
    return geteuid() == 0;
}

std::wstring PosixProcessUtils::runCommand(const std::wstring& executablePath,
                                           const std::vector<std::wstring>& arguments) {
    // Everything the child needs is prepared before fork.
    const std::string executable = toUtf8(executablePath);
    std::vector<std::string> narrowArgs;
    narrowArgs.reserve(arguments.size() + 1);
    narrowArgs.push_back(executable);
    for (const std::wstring& argument : arguments) {
        narrowArgs.push_back(toUtf8(argument));
    }
    std::vector<char*> argv;
    for (std::string& argument : narrowArgs) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);

    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program; only the copies that dup2 puts on
    // stdout and stderr survive exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throwCannotStart(executablePath);
    }
    const pid_t child = fork();
    if (child < 0) {
        // errno is saved across the closes so the message reports the fork failure.
        const int error = errno;
        closeQuietly(fds[0]);
        closeQuietly(fds[1]);
        errno = error;
        throwCannotStart(executablePath);
    }
    if (child == 0) {
        if (connectStream(fds[1], STDOUT_FILENO) && connectStream(fds[1], STDERR_FILENO)) {
            execv(executable.c_str(), argv.data());
        }
        // Not executable: the child ends without output.
        _exit(127);
    }
    // The parent drops its write end; otherwise read would never see end of file after the child
    // exits.
    close(fds[1]);

    std::string output;
    char chunk[4096];
    int readError = 0;
    // Reads until every writer has closed, retrying on EINTR; any other error stops the loop and
    // is thrown after the child has been reaped.
    for (;;) {
        const ssize_t count = read(fds[0], chunk, sizeof(chunk));
        if (count > 0) {
            output.append(chunk, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            readError = errno;
            break;
        }
    }
    close(fds[0]);
    // Always reaped, so no zombie stays behind; the exit status is not used.
    waitForChild(child);
    if (readError != 0) {
        errno = readError;
        throwCannotStart(executablePath);
    }
    // stdout and stderr arrive interleaved in one text.
    return toWide(output);
}

// Returns the same result as getExecutableDirectory.
std::wstring PosixProcessUtils::getApplicationDirectory() {
    return getExecutableDirectory();
}
