#pragma once

// Main flow of the installer programs. The same sources build zvk-installer
// (INSTALLER_GUI=1: window-system test, JavaFX probe, error dialog) and
// zvk-installer-cli (INSTALLER_GUI=0: console only).

#include <string>
#include <vector>

#include "IConsole.h"
#include "JavaInfo.h"

#ifndef INSTALLER_GUI
#error "INSTALLER_GUI must be defined as 1 (graphical build) or 0 (console build)"
#endif

// JNI name of the Java installer's main class of this build.
extern const char* const INSTALLER_MAIN_CLASS;
// Class that must be loadable for the graphical installer to run.
extern const char* const JAVAFX_PROBE_CLASS;
// Directory under the logs directory for heap dumps and fatal-error logs.
extern const wchar_t* const CRASH_DIRECTORY_NAME;

// The whole run; returns the process exit code. invalidArgument is the
// 1-based position of the first program argument that was not valid UTF-8,
// 0 when all were; such a run is refused with exit code 2.
int runInstaller(const std::vector<std::wstring>& arguments, int invalidArgument = 0);

// QVX_INSTALLER_OPTS split into options (see splitInstallerOptions); a value
// that is not valid UTF-8 is refused (IDS_ENV_HAS_INVALID_VALUE, code 2).
std::vector<std::wstring> getInstallerOptions();
// Splits at white space outside quotes; a single or double quote opens a
// stretch that the same quote closes; quotes themselves are dropped.
std::vector<std::wstring> splitInstallerOptions(const std::wstring& text);

// Completes QVX_INSTALLER_LOGS ("/tmp" when unset or empty) and
// QVX_INSTALLER_SOURCE (the executable's directory when unset or empty);
// returns the logs directory.
std::wstring setupInstallerEnvironment();
std::wstring getDefaultLogsDirectory();
std::wstring getDefaultSourceDirectory();

JavaInfo findJava();
// Major version bucket of the Java home; 7 or older is refused with code 2,
// above 11 is reported as a warning.
int checkJavaVersion(IConsole& console, const std::wstring& javaHome);

// The user options followed by the options the installer adds.
std::vector<std::wstring> buildJvmOptions(const std::vector<std::wstring>& userOptions, int javaVersion,
                                          const std::wstring& logsDirectory);
// The Java installer writes under the logs directory with this process's
// rights: a path to it through a link of another user (or a link with more
// than one name) is refused with IDS_UNABLE_TO_RESOLVE_PATH naming the path
// and the reason (code 20), and so is a path holding '%', which the JVM would
// expand in the crash file options. A missing directory passes: it is made,
// by the same rule, only where the installer needs it.
void checkLogsDirectory(const std::wstring& logsDirectory);
// Creates the crash directory with mode 0700 (missing parents with the usual
// mode), the directory above it found by openRootsDirectory: the link rule
// of resolvePath and, as root, every directory on the way and above root's
// (a refusal: IDS_UNABLE_TO_RESOLVE_PATH naming that directory's path, code
// 20). An existing one is accepted only when it is a real directory owned by
// this user and not writable by group or others. false: not usable.
bool preparePrivateDirectory(const std::wstring& directory);

std::wstring getLibDirectory();
// The *.jar files of the lib directory joined with ':'. A file whose path is
// not valid UTF-8 or holds ':' is left out, and said on the console's error
// stream: either would put something other than that jar on the class path.
// No lib directory, or no jar left in it: IDS_CANNOT_FIND_LIB (code 2).
std::wstring buildClassPath(IConsole& console);
// The same for the given lib directory.
std::wstring buildClassPath(IConsole& console, const std::wstring& lib);

// Creates the JVM, checks the classes and runs the main method; false when
// the main method ended with a Java exception.
bool runInstallerApp(const JavaInfo& javaInfo, const std::wstring& classPath,
                     const std::vector<std::wstring>& jvmOptions, const std::vector<std::wstring>& arguments);

// The message on standard error and, when a window system is usable, in the
// error dialog (graphical build). exitCode: the run's exit code for this
// report, with which the process ends when the display is lost while the
// dialog is to be shown.
void reportError(IConsole& console, const std::wstring& message, int exitCode);

// Exit code of the graphical build when no window system is usable; also the
// code when the display is lost while a warning is shown.
constexpr int NO_WINDOW_SYSTEM_EXIT_CODE = 2;
