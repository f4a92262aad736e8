/*
 * Drives one installer run. It reads options from QVX_INSTALLER_OPTS and fills in defaults for the
 * logs and source variables. It then resolves Java, checks its version, validates the logs
 * directory and adds crash-file options that point into a private directory there. Next it builds
 * the class path from the jars in lib and starts the main class through JvmRunner. runInstaller
 * orders these steps and turns LauncherException and std::exception into an exit code and an error
 * report on the console, plus a dialog in the GUI build.
 */
#include "InstallerFlow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <exception>
#include <memory>

#include "IOsUtilsFactory.h"
#include "JavaVersion.h"
#include "JvmRunner.h"
#include "LauncherException.h"
#include "LinuxJavaResolver.h"
#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"

#if INSTALLER_GUI
// The slash-separated class name that JvmRunner looks up and starts; the build flag selects the
// GUI or the console application.
const char* const INSTALLER_MAIN_CLASS = "com/_tessaly/installer/ui/fx/app/InstallerFxApp";
#else
const char* const INSTALLER_MAIN_CLASS = "com/_tessaly/installer/cli/app/InstallerCliApp";
#endif
// Checked only in the GUI build, so that a Java without JavaFX is reported before the installer
// starts.
const char* const JAVAFX_PROBE_CLASS = "javafx/application/Application";
const wchar_t* const CRASH_DIRECTORY_NAME = L"zvk-installer-crash";

namespace {

const wchar_t* const OPTS_VARIABLE = L"QVX_INSTALLER_OPTS";
const wchar_t* const LOGS_VARIABLE = L"QVX_INSTALLER_LOGS";
const wchar_t* const SOURCE_VARIABLE = L"QVX_INSTALLER_SOURCE";

const wchar_t* const HEAP_DUMP_FILE = L"oome-memory-dump.hprof";
// The JVM expands %p to the process id, so each crash writes its own file.
const wchar_t* const ERROR_FILE = L"fatal-error-%p.log";

// A substring match: "-XX:-HeapDumpOnOutOfMemoryError" counts as naming the option too.
bool anyContains(const std::vector<std::wstring>& options, const wchar_t* text) {
    for (const std::wstring& option : options) {
        if (option.find(text) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

// Splits on whitespace outside quotes. A single or double quote groups text up to the same quote
// and is itself dropped, with no escapes. For example, -Da="x y" -Xmx1g gives -Da=x y and -Xmx1g.
// A lone '' gives no option, and an unclosed quote runs to the end of the text.
std::vector<std::wstring> splitInstallerOptions(const std::wstring& text) {
    std::vector<std::wstring> options;
    std::wstring current;
    wchar_t quote = 0;
    for (wchar_t c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                current += c;
            }
        } else if (std::iswspace(static_cast<wint_t>(c))) {
            if (!current.empty()) {
                options.push_back(current);
                current.clear();
            }
        } else if (c == L'\'' || c == L'"') {
            quote = c;
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        options.push_back(current);
    }
    return options;
}

std::vector<std::wstring> getInstallerOptions() {
    // getEnv refuses text that is not valid UTF-8 with code 2, which is why runInstaller calls
    // this only inside its try block.
    return splitInstallerOptions(IOsUtilsFactory::getInstance()->getProcessUtils()->getEnv(OPTS_VARIABLE));
}

std::wstring getDefaultLogsDirectory() {
    return L"/tmp";
}

std::wstring getDefaultSourceDirectory() {
    return IOsUtilsFactory::getInstance()->getProcessUtils()->getExecutableDirectory();
}

// Sets the logs and source variables only when they are unset or empty, so that values already
// given are kept. Returns the logs directory in effect.
std::wstring setupInstallerEnvironment() {
    IProcessUtils* process = IOsUtilsFactory::getInstance()->getProcessUtils();
    std::wstring logs = process->getEnv(LOGS_VARIABLE);
    if (logs.empty()) {
        logs = getDefaultLogsDirectory();
        process->setEnv(LOGS_VARIABLE, logs);
    }
    if (process->getEnv(SOURCE_VARIABLE).empty()) {
        process->setEnv(SOURCE_VARIABLE, getDefaultSourceDirectory());
    }
    return logs;
}

JavaInfo findJava() {
    return resolveJava();
}

int checkJavaVersion(IConsole& console, const std::wstring& javaHome) {
    int version = getJavaVersion(javaHome);
    // A version value of 7 stops the run with code 2. A value of 12 only warns and continues.
    if (version == 7) {
        throw LauncherException(2, LocalizationSupport::getMessage("IDS_INSUFFICIENT_JAVA_VERSION_ERROR"));
    }
    if (version == 12) {
        reportError(console, LocalizationSupport::getMessage("IDS_INSUFFICIENT_JAVA_VERSION_WARNING"),
                    NO_WINDOW_SYSTEM_EXIT_CODE);
    }
    return version;
}

void checkLogsDirectory(const std::wstring& logsDirectory) {
    if (logsDirectory.find(L'%') != std::wstring::npos) {
        // The JVM expands %p and %% in its crash file options: it would write
        // elsewhere than in the directory checked and made here.
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", logsDirectory,
                                                LocalizationSupport::getMessage("IDS_PATH_WITH_PERCENT_SIGN")));
    }
    // Only a symbolic link that the link rule refused is an error here. A logs directory that does
    // not exist yet passes and is made later by preparePrivateDirectory.
    const ResolvedPath where = resolvePath(toUtf8(logsDirectory) + "/.");
    if (!where.isResolved() && where.linkRefused) {
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", logsDirectory, where.errorText));
    }
}

bool preparePrivateDirectory(const std::wstring& directory) {
    IFileUtils* files = IOsUtilsFactory::getInstance()->getFileUtils();
    const size_t slash = directory.rfind(files->getPathSeparator());
    // For example, /tmp/zvk-installer-crash gives parent /tmp and name zvk-installer-crash, /x
    // gives parent "/", and a bare name gives ".".
    const std::wstring parent = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : directory.substr(0, slash);
    const std::string name = toUtf8(slash == std::wstring::npos ? directory : directory.substr(slash + 1));
    // The JVM opens its crash files by name later: as root, the directories
    // on the way must be ones no other user can change (openRootsDirectory).
    // Missing ones are made on the way; the crash directory is made and
    // examined in the directory found, by descriptor, so that no link put on
    // the way since can lead either elsewhere.
    std::wstring errorText;
    const FileDescriptor where = openRootsDirectory(toUtf8(parent), MissingDirectories::Create, errorText);
    if (!where.isOpen()) {
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", parent, errorText));
    }
    // true only when the directory was created now, with no access for group or others.
    if (mkdirat(where.get(), name.c_str(), 0700) == 0) {
        return true;
    }
    // Any failure other than an existing entry stops the run.
    if (errno != EEXIST) {
        throw LauncherOsException(formatMessage("IDS_UNABLE_TO_RESOLVE_PATH", directory, lastErrorText()));
    }
    // Someone else may have made it first in a shared logs directory: only a
    // directory of ours that nobody else can write into is safe for crash files.
    struct stat info {};
    // An entry that cannot be examined is not used; the caller then adds no crash-file options.
    if (fstatat(where.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    // An existing entry is accepted only when it is a real directory (links are not followed), is
    // owned by the effective user and cannot be written by group or others.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::wstring> buildJvmOptions(const std::vector<std::wstring>& userOptions, int javaVersion,
                                          const std::wstring& logsDirectory) {
    std::vector<std::wstring> options = userOptions;
    // The two options are added only when the version value is above 8.
    if (javaVersion > 8) {
        options.push_back(L"--add-opens=java.base/java.lang=ALL-UNNAMED");
        options.push_back(L"-Djavax.xml.bind.JAXBContextFactory=org.eclipse.persistence.jaxb.JAXBContextFactory");
    }
    // When the user names the heap-dump option in any form, neither it nor a dump path is added,
    // so the user's choice stands.
    bool heapDumpNamed = anyContains(userOptions, L"HeapDumpOnOutOfMemoryError");
    if (!heapDumpNamed) {
        options.push_back(L"-XX:+HeapDumpOnOutOfMemoryError");
    }
    bool addDumpPath = !heapDumpNamed && !anyContains(userOptions, L"HeapDumpPath");
    bool addErrorFile = !anyContains(userOptions, L"ErrorFile");
    // The crash directory is only made when some option needs it. If it is not private, neither
    // path option is added and the JVM keeps its own defaults.
    if (addDumpPath || addErrorFile) {
        wchar_t separator = IOsUtilsFactory::getInstance()->getFileUtils()->getPathSeparator();
        std::wstring crashDirectory = logsDirectory + separator + CRASH_DIRECTORY_NAME;
        if (preparePrivateDirectory(crashDirectory)) {
            if (addDumpPath) {
                options.push_back(L"-XX:HeapDumpPath=" + crashDirectory + separator + HEAP_DUMP_FILE);
            }
            if (addErrorFile) {
                options.push_back(L"-XX:ErrorFile=" + crashDirectory + separator + ERROR_FILE);
            }
        }
    }
    return options;
}

std::wstring getLibDirectory() {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    return factory->getProcessUtils()->getApplicationDirectory() + factory->getFileUtils()->getPathSeparator() + L"lib";
}

std::wstring buildClassPath(IConsole& console) {
    return buildClassPath(console, getLibDirectory());
}

std::wstring buildClassPath(IConsole& console, const std::wstring& lib) {
    IFileUtils* files = IOsUtilsFactory::getInstance()->getFileUtils();
    // A missing lib directory and a lib without usable jars both end with the same code-2 message.
    if (!files->isDirectory(lib)) {
        throw LauncherException(2, LocalizationSupport::getMessage("IDS_CANNOT_FIND_LIB"));
    }
    std::vector<std::wstring> notUtf8;
    const std::vector<std::wstring> jars = files->listFiles(lib, L"*.jar", &notUtf8);
    // Jar names that are not valid UTF-8 are reported one per line but do not stop the run.
    for (const std::wstring& name : notUtf8) {
        console.writeErrorLine(formatMessage("IDS_LIB_ENTRY_NOT_UTF8", name));
    }
    std::wstring classPath;
    for (const std::wstring& jar : jars) {
        // For example, with ':' as the list separator, a jar named a:b.jar is reported and
        // skipped.
        if (jar.find(files->getPathListSeparator()) != std::wstring::npos) {
            // The JVM would cut such a path into two entries, the second one
            // relative to the working directory.
            console.writeErrorLine(formatMessage("IDS_LIB_ENTRY_HAS_PATH_LIST_SEPARATOR", jar));
            continue;
        }
        if (!classPath.empty()) {
            classPath += files->getPathListSeparator();
        }
        classPath += jar;
    }
    if (classPath.empty()) {
        // An empty class path is the working directory to the JVM: whatever
        // classes lie where the program was started would run.
        throw LauncherException(2, LocalizationSupport::getMessage("IDS_CANNOT_FIND_LIB"));
    }
    return classPath;
}

bool runInstallerApp(const JavaInfo& javaInfo, const std::wstring& classPath,
                     const std::vector<std::wstring>& jvmOptions, const std::vector<std::wstring>& arguments) {
    std::unique_ptr<JvmRunner> runner = JvmRunner::create(javaInfo, jvmOptions, classPath);
#if INSTALLER_GUI
    // Fails with code 4 and the Java home in the message when the probe class is absent.
    if (!runner->isClassExists(JAVAFX_PROBE_CLASS)) {
        throw LauncherException(4, formatMessage("IDS_JAVAFX_NOT_FOUND", javaInfo.javaHome));
    }
#endif
    if (!runner->isClassExists(INSTALLER_MAIN_CLASS)) {
        throw LauncherException(4, formatMessage("IDS_MAIN_CLASS_NOT_FOUND", toWide(INSTALLER_MAIN_CLASS)));
    }
    // start's result becomes exit code 0 for true and 15 for false in runInstaller.
    return runner->start(INSTALLER_MAIN_CLASS, arguments);
}

void reportError(IConsole& console, const std::wstring& message, int exitCode) {
    // The message always goes to standard error first, so it is kept even when the dialog cannot
    // show.
    console.writeErrorLine(message);
#if INSTALLER_GUI
    IWindowUtils* window = IOsUtilsFactory::getInstance()->getWindowUtils();
    if (window->isWindowManagerStarted()) {
        window->showErrorDialog(message, exitCode);
    }
#else
    (void)exitCode;
#endif
}

int runInstaller(const std::vector<std::wstring>& arguments, int invalidArgument) {
    std::wstring consoleError;
    // The console is opened without redirection; consoleError is filled in but not read here.
    std::unique_ptr<IConsole> console(IOsUtilsFactory::getInstance()->createConsole(L"", L"", consoleError));
    // The language comes from the options. Options that are not valid text
    // leave the choice to the locale; they are refused below, once the
    // catalogue can say so.
    std::wstring optionsText;
    // getValidEnv never refuses, so the language can be chosen from the options before
    // getInstallerOptions refuses invalid text with a localised message.
    const bool optionsValid =
        IOsUtilsFactory::getInstance()->getProcessUtils()->getValidEnv(OPTS_VARIABLE, optionsText);
    // Built outside the try block so that the messages written in the catch blocks still use the
    // chosen language.
    LocalizationSupport localization(
        getLanguageFromJvmOptions(optionsValid ? splitInstallerOptions(optionsText) : std::vector<std::wstring>()));
    int exitCode = 0;
    try {
        // A positive invalidArgument is put into the message; zero or a negative value means every
        // argument was accepted.
        if (invalidArgument > 0) {
            throw LauncherException(2, formatMessage("IDS_ARGUMENT_NOT_UTF8", invalidArgument));
        }
        const std::vector<std::wstring> userOptions = getInstallerOptions();
#if INSTALLER_GUI
        IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
        if (!factory->getWindowUtils()->isWindowManagerStarted()) {
            throw LauncherException(NO_WINDOW_SYSTEM_EXIT_CODE,
                                    LocalizationSupport::getMessage("IDS_CHECK_WM_NOT_STARTED"));
        }
        // An OS type value of 0 ends the run with exit code 0, before any environment or Java
        // work.
        if (factory->getProcessUtils()->getOsType() == 0) {
            return 0;
        }
#endif
        // The order matters: the environment defaults come before checkLogsDirectory, which
        // validates the logs directory they produce, and the version from checkJavaVersion selects
        // options in buildJvmOptions.
        std::wstring logs = setupInstallerEnvironment();
        JavaInfo javaInfo = findJava();
        int javaVersion = checkJavaVersion(*console, javaInfo.javaHome);
        checkLogsDirectory(logs);
        std::vector<std::wstring> jvmOptions = buildJvmOptions(userOptions, javaVersion, logs);
        std::wstring classPath = buildClassPath(*console);
        exitCode = runInstallerApp(javaInfo, classPath, jvmOptions, arguments) ? 0 : 15;
    } catch (const LauncherException& e) {
        exitCode = e.getCode();
        reportError(*console, e.getMessage(), exitCode);
    } catch (const std::exception& e) {
        exitCode = 21;
        reportError(*console, toWide(e.what()), exitCode);
    }
    return exitCode;
}
