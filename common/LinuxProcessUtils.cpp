/*
 * Answers process questions on Linux: the arguments from /proc/self/cmdline or from argv, the
 * executable's path through /proc/self/exe, the working directory, sleeping and environment
 * values. Errors of the system become LauncherOsException with a localized message key. Input that
 * is not valid UTF-8 raises a user error through makeUserError, naming the argument index or
 * variable but not the value.
 */
#include "LinuxProcessUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"

std::vector<std::wstring> LinuxProcessUtils::getCommandLineArgs() {
    FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr) {
        throw LauncherOsException(formatMessage("IDS_CANNOT_GET_COMMAND_LINE_ARGS", lastErrorText()));
    }
    std::vector<std::wstring> args;
    // One argument is collected whole, however long it is.
    std::string current;
    // The reservation only sets the starting capacity; push_back grows the string past it.
    current.reserve(MAX_PATH_LENGTH - 1);
    int c;
    // Arguments are separated by NUL bytes, so "a\0\0bc\0" yields "a", an empty argument and "bc".
    while ((c = std::fgetc(file)) != EOF) {
        if (c == 0) {
            args.push_back(toWide(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // A last argument with no closing NUL is still kept.
    if (!current.empty()) {
        args.push_back(toWide(current));
    }
    std::fclose(file);
    return args;
}

std::vector<std::wstring> LinuxProcessUtils::convertArgs(int count, char** arguments) {
    std::vector<std::wstring> args;
    // A negative count reserves nothing and the loop does not run, so the result is empty.
    args.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        std::wstring converted;
        if (!utf8ToWideStrict(arguments[i], converted)) {
            // Conversion stops at the first bad argument; its index and whatever utf8ToWideStrict
            // left in converted go into the message.
            throw makeUserError(formatMessage("IDS_ARGUMENT_NOT_UTF8", i, converted));
        }
        args.push_back(converted);
    }
    return args;
}

std::vector<std::wstring> LinuxProcessUtils::convertArgs(int count, wchar_t** arguments) {
    std::vector<std::wstring> args;
    args.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        args.emplace_back(arguments[i]);
    }
    return args;
}

int LinuxProcessUtils::getPid() {
    return static_cast<int>(getpid());
}

std::wstring LinuxProcessUtils::getExecutablePath() {
    static const char* const SELF = "/proc/self/exe";
    char buffer[MAX_PATH_LENGTH] = {0};
    // readlink adds no terminator: the zeroed buffer and the limit of one less than its size keep
    // one. A result of 4095 bytes fills that limit, so it counts as possibly cut.
    ssize_t n = readlink(SELF, buffer, MAX_PATH_LENGTH - 1);
    if (n >= MAX_PATH_LENGTH - 1) {
        // The target may have been cut: never hand out a wrong path.
        errno = ENAMETOOLONG;
    }
    // When n is negative, errno is readlink's own.
    if (n < 0 || n >= MAX_PATH_LENGTH - 1) {
        std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", SELF, error));
    }
    std::wstring path;
    if (!utf8ToWideStrict(buffer, path)) {
        errno = EILSEQ;
        std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", SELF, error));
    }
    return path;
}

std::wstring LinuxProcessUtils::getExecutableDirectory() {
    std::wstring path = getExecutablePath();
    size_t slash = path.rfind(L'/');
    // A path with no slash is taken whole; getAbsolutePath then resolves links in the directory.
    std::wstring directory = slash == std::wstring::npos ? path : path.substr(0, slash);
    return IOsUtilsFactory::getInstance()->getFileUtils()->getAbsolutePath(directory);
}

void LinuxProcessUtils::changeCurrentDirectory(const std::wstring& path) {
    // Entered by the descriptor the checks were made on: a link put at the
    // name meanwhile cannot lead elsewhere.
    std::wstring reason;
    const FileDescriptor directory = openWorkDirectory(toUtf8(path), MissingDirectories::Fail, reason);
    if (!directory.isOpen()) {
        throw LauncherOsException(formatMessage("IDS_CANNOT_CWD", path, reason));
    }
    // The descriptor closes when directory leaves scope, after fchdir has made it the working
    // directory.
    changeCurrentDirectory(path, directory.get());
}

void LinuxProcessUtils::changeCurrentDirectory(const std::wstring& path, int directory) {
    if (fchdir(directory) != 0) {
        std::wstring error = lastErrorText();
        throw LauncherOsException(formatMessage("IDS_CANNOT_CWD", path, error));
    }
}

void LinuxProcessUtils::sleepMilliseconds(int64_t milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    struct timespec duration {};
    // For example, 2500 ms gives tv_sec 2 and tv_nsec 500000000. A signal can end nanosleep early,
    // and the time left is not slept.
    duration.tv_sec = static_cast<time_t>(milliseconds / 1000);
    duration.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000L);
    nanosleep(&duration, nullptr);
}

std::wstring LinuxProcessUtils::getEnv(const wchar_t* name) {
    std::string narrowName = toUtf8(name);
    // No UTF-8 check is made here, unlike getStrictEnv.
    const char* value = std::getenv(narrowName.c_str());
    return toWide(value);
}

std::wstring LinuxProcessUtils::getStrictEnv(const wchar_t* name) {
    std::string narrowName = toUtf8(name);
    std::wstring value;
    if (!utf8ToWideStrict(std::getenv(narrowName.c_str()), value)) {
        // The value itself is not shown: it may hold a secret.
        throw makeUserError(formatMessage("IDS_ENV_NOT_UTF8", name));
    }
    return value;
}
