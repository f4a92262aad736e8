/*
 * Supplies the English message texts, keyed by message identifier, together with the language code
 * that selects them. LocalizationSupport builds this table as a local, looks up its code to index
 * it, and has loadMessages copy the entries into its own map. Each value points at a string
 * literal with static storage, so the pointers stay valid after the table object is destroyed.
 * Most texts are wide printf formats, so their %ls and %d conversions fix how many arguments a
 * caller passes, of which kind and in which order.
 */
#include "LocalizationResource_Root.h"

// LocalizationSupport picks this table when an explicit language, or else the system locale name
// or language, equals "en"; it also falls back to this table whenever no code matches, so English
// is loaded even for unknown languages.
std::wstring LocalizationResource_Root::getLanguageCode() {
    return L"en";
}

// 139 entries.
void LocalizationResource_Root::loadMessages(std::map<std::string, const char*>& messages) {
    // Assigning through operator[] inserts a missing key or overwrites an existing one, so loading
    // into a map that already holds a key replaces its text. This header takes two wide strings
    // and then an int process ID, in that order.
    messages["IDS_STARTUP_HEADER"] = "%ls started (launcher %ls, x86-64), PID=%d";
    messages["IDS_STARTED_HEADER"] = "Press Ctrl+C to exit.";
    messages["IDS_STOPPED_HEADER"] = "Launcher has stopped.";
    // In this and the next message the first %ls is a path and the second the error description,
    // so the path argument comes first.
    messages["IDS_UNABLE_TO_RESOLVE_PATH"] = "Unable to resolve path '%ls'. Error: %ls";
    messages["IDS_UNABLE_TO_CONVERT_PATH_TO_ABS"] = "Unable to convert path to absolute '%ls'. Error: %ls";
    // The first %ls is the option name and the second the destination path; the _EX variant below
    // adds the error description as a third argument.
    messages["IDS_DESTINATION_IS_NOT_ACCESSIBLE"] = "'%ls' destination '%ls' is not accessible.";
    messages["IDS_DESTINATION_IS_NOT_ACCESSIBLE_EX"] = "'%ls' destination '%ls' is not accessible. Error: %ls";
    // Four wide arguments: two option names, the shared path and the error text. LinuxConsole
    // passes "--cout", "--cerr", the common redirect path and lastErrorText() in that order when
    // reopening stdout on one file for both streams fails.
    messages["IDS_2DESTINATIONS_NOT_ACCESSIBLE"] = "%ls and %ls destinations are not accessible: %ls. Error: %ls";
    messages["IDS_OPTION_DUPLICATION_PROHIBITED"] = "%ls can not be duplicated, only one occurrence is allowed";
    messages["IDS_CANNOT_SET_INSTANCE_ROOT"] = "Cannot set instance root: '%ls'. Error: %ls";
    // Both placeholders are option names, the one given first being reported as the one in
    // conflict.
    messages["IDS_OPTIONS_CONFLICT"] = "%ls is conflicting with %ls";
    messages["IDS_OPTION_WITHOUT_VALUE"] = "Option %ls value is not set";
    // The option names in this text are literal; only the offending destination is a placeholder.
    messages["IDS_LOG_REUSE_OF_OTHER_STREAMS_PROHIBITED"] = "--clog cannot reuse destination of --cout or --cerr: %ls";
    // Three wide arguments: the log file being rotated, the name it moves to, then the error
    // description.
    messages["IDS_CANNOT_ROTATE_LOG"] = "Cannot rotate launcher log: source '%ls', target '%ls'. Error: %ls";
    // These three take the text the user supplied for the PID or timeout as a wide string, not a
    // number, so even an unparsable value can be quoted back.
    messages["IDS_PID_INVALID_SYNTAX"] = "Invalid PID syntax: '%ls'";
    messages["IDS_PID_INVALID_VALUE"] = "Invalid PID: '%ls'";
    messages["IDS_INVALID_TIMEOUT"] = "Invalid timeout '%ls'";
    // The PID-file messages here quote the file path as their only argument.
    messages["IDS_PIDFILE_ZEROSIZE"] = "Zero-sized PID file '%ls'";
    messages["IDS_PIDFILE_BAD_CHARS"] = "Illegal characters in PID file '%ls'";
    messages["IDS_PIDFILE_EXTRACHARS"] = "Extra characters in PID file '%ls'";
    // No placeholder: neither the file nor the PID it names appears in the text.
    messages["IDS_PIDFILE_EXISTS_PROCESS_RUNNING"] =
        "PID file exists and the process with PID referenced there is running";
    messages["IDS_PIDFILE_CANNOT_BE_DELETED"] = "PID file '%ls' exists and cannot be deleted. Error: %ls";
    messages["IDS_FILE_TOO_BIG"] = "File '%ls' is too big";
    messages["IDS_CANNOT_DELETE_FILE"] = "Cannot delete file '%ls'. Error: %ls";
    messages["IDS_FILE_READ_ERROR"] = "Cannot read file '%ls'. Error: %ls";
    messages["IDS_FILE_WRITE_ERROR"] = "Cannot write file '%ls'. Error: %ls";
    messages["IDS_FILE_CREATION_ERROR"] = "Cannot create file '%ls'. Error: %ls";
    // Each of these names the file first; the unknown field, Java version or instance reference
    // follows as the second argument.
    messages["IDS_FILE_FORMAT_UNKNOWN_FIELD"] = "Error reading file '%ls'. Unknown field '%ls'.";
    messages["IDS_FILE_FORMAT_UNKNOWN_JAVA_VERSION"] = "Error reading file '%ls'. Unknown Java version '%ls'.";
    messages["IDS_FILE_FORMAT_WRONG_STRUCTURE"] = "Error reading file '%ls'. Wrong structure.";
    messages["IDS_INSTANCE_IN_FILE_BUT_NOT_IN_CLI"] =
        "Error reading file '%ls'. Launcher has no --instance parameter but config file has a reference to it '%ls'.";
    messages["IDS_CANNOT_GET_COMMAND_LINE_ARGS"] = "Cannot read command line. Error: %ls";
    messages["IDS_NONE_OF_2OPTIONS_ARE_SET"] = "None of CLI arguments %ls and %ls are set";
    messages["IDS_INSTANCE_IN_STOP_MODE"] = "Parameter --instance is only supported in start mode";
    messages["IDS_OPTS_MUT_EX_MET"] = "Mutually exclusive CLI arguments %ls and %ls are set";
    messages["IDS_UNSUPPORTED_MODE"] = "Unknown mode '%ls'";
    messages["IDS_UNEXPECTED_CLI_ARGS"] = "Unexpected CLI arguments: %ls";
    messages["IDS_CANNOT_START_WAITING_FOR_STOP_SIGNAL"] = "Cannot start waiting for a stop signal. Error: %ls";
    messages["IDS_STOP_SIGNAL_WAIT_FAILED"] = "Cannot wait for a stop signal. Error: %ls";
    messages["IDS_CANNOT_OPEN_STOPPING_PROCESS_EVENT"] = "Cannot open stopping process event. Error: %ls";
    messages["IDS_GRACEFUL_SHUTDOWN_TIMED_OUT"] = "Graceful shutdown is not finished timely and will be terminated.";
    messages["IDS_APP_DIDNT_SUCCEEDED"] = "Flow did not succeeded in graceful manner";
    messages["IDS_UNABLE_TO_RESOLVE"] = "Unable to resolve %ls";
    messages["IDS_CANNOT_GUESS_JAVAHOME"] =
        "Cannot guess JAVA_HOME it is not set explicitly and there is no environment variable";
    messages["IDS_CANNOT_FIND_CLASS"] = "Cannot find Java class %ls";
    messages["IDS_CANNOT_LOAD_CLASS_INCORRECT_FORMAT"] = "Cannot load Java class %ls. Incorrect class format.";
    messages["IDS_CANNOT_LOAD_CLASS"] = "Cannot load Java class %ls.";
    // The function name comes before the class name here; the Russian text keeps the same order.
    messages["IDS_CANNOT_FIND_JMETHOD"] = "Cannot find function '%ls' in class '%ls'";
    messages["IDS_CANNOT_CALL"] = "Cannot call %ls.";
    messages["IDS_UNABLE_LOAD_JVM_DEP"] = "Cannot load JVM library dependency %ls. Error: %ls";
    messages["IDS_UNABLE_LOAD_LIBJVM"] = "Cannot load JVM library from '%ls'. Error: %ls";
    messages["IDS_LIBJVM_NO_CREATE_FN"] = "JVM library '%ls' has no JNI_CreateJavaVM function";
    // Arguments are a wide string, the library path, an int error code and a wide error text; the
    // third must be an int to match %d.
    messages["IDS_CANNOT_CREATE_JVM_INSTANCE"] = "Cannot create JVM %ls instance with library '%ls'. Error %d: %ls";
    messages["IDS_CANNOT_CREATE_JVM_INSTANCE_VER"] =
        "Cannot create JVM %d instance with library '%ls'. Java version is not sufficient for the application.";
    // The kind of signature comes first, then the file in which it was checked.
    messages["IDS_WRONG_FILE_SIGNATURE"] = "Wrong %ls signature in '%ls'";
    messages["IDS_DLL_UNKNOWN_BINTYPE"] = "Unknown binary type of library '%ls'";
    messages["IDS_DLL_NOT_ELF"] = "A library format is not ELF: '%ls'";
    messages["IDS_WILDCARDS_ONLY_FOR_FILES"] = "Only file names can contain wildcards, directory paths must not: '%ls'";
    messages["IDS_CANNOT_FIND_MODULE_PATH"] = "Modulepath was set but no files meet the mask. Search path: %ls";
    messages["IDS_CANNOT_FIND_CLASS_PATH"] = "Classpath was set but no files meet the mask. Search path: %ls";
    messages["IDS_CANNOT_CWD"] = "Cannot change current directory to '%ls'. Error: %ls";
    // The PID is an int and comes before the error text.
    messages["IDS_FAILED_TO_CHECK_PROCESS_RUNNING"] = "Cannot detect whether process PID=%d is running. Error: %ls";
    messages["IDS_CANNOT_ATTACH_NATIVE_THREAD_TO_JVM_THREAD"] = "Cannot attach native thread to JVM thread.";
    messages["IDS_CLASS_AND_MODULE_PATHS_ARE_EMPTY"] = "Neither --jclasspath nor --jmodulepath is set.";
    // The usage and option descriptions from here through IDS_CLISWITCH_TIMEOUT have no
    // placeholders and no entry in the Russian table, so with "ru" loaded getMessage returns their
    // key names.
    messages["IDS_CLI_MODE_DESCR_HELP"] = "Show usage information for a given mode.";
    messages["IDS_CLI_MODE_DESCR_START"] = "Launch Java-code in dedicated JVM.";
    messages["IDS_CLI_MODE_DESCR_STOP"] = "Communicate with another instance of launcher to stop it gracefully.";
    messages["IDS_CLI_SWITCH_DESCR_VERSION"] = "show version";
    messages["IDS_CLI_SWITCH_DESCR_HELP"] = "show brief usage information";
    messages["IDS_CLI_USAGE_USAGE"] = "Usage:";
    messages["IDS_CLI_USAGE_COMMON_PARAMS"] = "Common parameters:";
    messages["IDS_CLI_USAGE_MODE"] = "Mode:";
    messages["IDS_CLI_USAGE_PARAMS"] = "Parameters:";
    messages["IDS_CLISWITCH_DAEMON"] = "Launcher is running as a service";
    messages["IDS_CLISWITCH_PROCNAME"] =
        "Tag to identify current launcher process when using external tools like ps+grep";
    messages["IDS_CLISWITCH_INSTANCE"] =
        "The path to the instance directory which defines default values for logging and configuration";
    messages["IDS_CLISWITCH_WORKDIR"] = "The path to the directory the application should work within";
    messages["IDS_CLISWITCH_PIDFILE"] = "The path to the file to store launcher process PID";
    messages["IDS_CLISWITCH_COUT"] = "The name of the file to redirect standard output stream to";
    messages["IDS_CLISWITCH_CERR"] = "The name of the file to redirect standard error stream to";
    // Adjacent literals are joined by the compiler into one text, as in the other long entries
    // below.
    messages["IDS_CLISWITCH_CSTD"] = "The name of the file to redirect standard output and error streams to; always "
                                     "dominates over --cout and --cerr";
    messages["IDS_CLISWITCH_CLOG"] = "The name of the launcher log file";
    messages["IDS_CLISWITCH_SERVICENAME"] = "The name of the service being started";
    messages["IDS_CLISWITCH_JHOME"] =
        "Java home directory (JDK or JRE). The option is mutually exclusive with --jvmdll";
    messages["IDS_CLISWITCH_JVMDLL"] = "The path to a JVM library. The option is mutually exclusive with --javahome";
    messages["IDS_CLISWITCH_CLISWITCH_JVMOPT"] = "The JVM optional argument; this option is repetitive";
    messages["IDS_CLISWITCH_JCLASSPATH"] = "Java classpath with wildcards substitution";
    messages["IDS_CLISWITCH_JMODULEPATH"] = "Java module-path with wildcards substitution";
    messages["IDS_CLISWITCH_JIFACECLASS"] = "The path to the Java class with contract-conforming interface";
    messages["IDS_CLISWITCH_JIFACEARG"] = "The Java class main function argument; this option is repetitive";
    messages["IDS_CLISWITCH_QUIET"] = "Do not print out startup message.";
    messages["IDS_CLISWITCH_PID"] = "The PID of another launcher process this launcher should stop. The option is "
                                    "mutually exclusive with --pidfile";
    messages["IDS_CLISWITCH_TIMEOUT"] = "The number of milliseconds to wait until another launcher process would stop. "
                                        "On this timeout expiration another process would be killed";
    // Each stop report takes the int PID of the stopped launcher as its only argument.
    messages["IDS_LAUNCHER_NOT_FOUND_NOTHING_STOPPED"] = "Launcher with PID=%d not found, nothing was stopped";
    messages["IDS_LAUNCHER_STOPPED_GRACEFULLY"] = "Launcher with PID=%d stopped gracefully";
    messages["IDS_LAUNCHER_KILLED"] = "Launcher with PID=%d was forced to stop";
    messages["IDS_LAUNCHER_KILL_ERROR"] = "Launcher with PID=%d is still exist regardless of killing attempt";
    // Both begin with a space and a lowercase word and carry no placeholder, so they read as the
    // tail of another sentence rather than on their own.
    messages["IDS_PIDFILE_WAS_REMOVED"] = " and its PID-file was removed";
    messages["IDS_PIDFILE_FAILED_TO_REMOVE"] = " but its PID-file was not removed";
    // No placeholders from here through IDS_SERVICE_CONFIG_NOT_FOUND; only the first three of
    // these also have Russian texts.
    messages["IDS_CANNOT_FIND_INI_IN_SERVICE"] = "Cannot open service configuration file";
    messages["IDS_JAVA_EXIT_ABNORMALLY"] = "JVM exited with nonzero exit code";
    messages["IDS_JAVA_HALTED"] = "JVM halted";
    messages["IDS_PIDFILE_OF_ANOTHER_IS_DIRECTORY"] = "PID-file of another instance is a directory";
    messages["IDS_PIDFILE_OF_ANOTHER_WAS_REMOVED"] = "PID-file of another instance was removed";
    messages["IDS_ANOTHER_ASKED_TO_STOP"] = "A stop request was sent to another launcher instance";
    messages["IDS_NORMAL_EXIT"] = "Normal exit";
    messages["IDS_JAVA_HOME_FROM_SYSENV"] = "Using a JAVA_HOME value from a system environment";
    messages["IDS_SERVICE_CONFIG_NOT_FOUND"] = "Service configuration file not found";
    messages["IDS_INSUFFICIENT_JAVA_VERSION_ERROR"] = "Java version less than 1.8 is not supported.";
    messages["IDS_INSUFFICIENT_JAVA_VERSION_WARNING"] = "Java version more than 11 is not fully supported.";
    // The escaped quotes put literal double quotes around lib in the shown text.
    messages["IDS_CANNOT_FIND_LIB"] = "Missing \"lib\" directory.";
    messages["IDS_REF_MUST_BE_NOT_NULL"] = "Unexpected empty JNI reference";
    messages["IDS_UNABLE_TO_START_PROCESS"] = "Unable to start process \"%ls\". Error: %ls";
    messages["IDS_UNEXPECTED_EXCEPTION"] = "Unexpected Java exception";
    // The embedded \n breaks the message into two lines wherever it is printed.
    messages["IDS_JVMLOAD_JAVA_NOT_FOUND"] =
        "JAVA_HOME environment variable is not set and Java is not found in PATH.\nPlease set the JAVA_HOME "
        "environment variable to the location of your Java installation.";
    // The path of the library whose bitness was wrong is the only argument; the _32 variant below
    // mirrors it.
    messages["IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_64"] =
        "'%ls' is a 32-bit library, but expected 64-bit library.\nPlease install Java x86_64 and set the JAVA_HOME "
        "environment variable to the location of your Java installation.";
    messages["IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_32"] =
        "'%ls' is a 64-bit library, but expected 32-bit library.\nPlease install Java x86 and set the JAVA_HOME "
        "environment variable to the location of your Java installation.";
    messages["IDS_BAD_JAVA_HOME"] = "Directory '%ls' does not exist.\nPlease set the JAVA_HOME environment variable to "
                                    "the location of your Java installation.";
    messages["IDS_CANNOT_FIND_JVMLIB"] = "Cannot find JVM library in '%ls'\nPlease set the JAVA_HOME environment "
                                         "variable to the location of your Java installation.";
    // The variable name appears twice, so a caller passes three wide strings: name, value, name
    // again, e.g. "JAVA_HOME", the bad value, "JAVA_HOME".
    messages["IDS_ENV_HAS_INVALID_VALUE"] =
        "%ls environment variable has invalid value: '%ls'.\nPlease unset or correct the %ls environment variable.";
    messages["IDS_JAVAFX_NOT_FOUND"] = "Installed Java '%ls' does not contain JavaFX.\nPlease install Java with JavaFX "
                                       "and set the JAVA_HOME environment variable to the location of your Java "
                                       "installation.\nWithout JavaFX you can use CLI version of Velmora Installer.";
    // Takes the class name like IDS_CANNOT_FIND_CLASS, but adds a second line of advice.
    messages["IDS_MAIN_CLASS_NOT_FOUND"] = "Cannot find Java class %ls.\nCheck integrity of Tessaly:Installer.";
    messages["IDS_IS_NOT_BUNDLE_HOME"] = "Directory '%ls' is not a bundle with Java.";
    messages["IDS_MACOS_ELEVATE_PERM_ERR"] = "Cannot elevate privileges. Error: %ls";
    messages["IDS_MACOS_SESSION_GET_ERROR"] = "Cannot get session. Error: %ls";
    messages["IDS_JVMLOAD_JAVA_NOT_FOUND_MACOS"] =
        "Java is not installed.\nPlease set the JAVA_HOME environment variable to the location of your Java "
        "installation or install Java.";
    messages["IDS_ERROR_DIALOG_LABEL"] = "Cannot start Velmora Installer";
    messages["IDS_ERROR_DIALOG_TITLE"] = "Velmora Installer";
    messages["IDS_CHECK_WM_NOT_STARTED"] = "Window manager not started.\nYou can use CLI version of Velmora Installer.";
    // The argument's position is an int, unlike the wide path in the next entry.
    messages["IDS_ARGUMENT_NOT_UTF8"] = "Argument %d is not valid UTF-8 text.";
    messages["IDS_EXECUTABLE_PATH_NOT_UTF8"] = "The program's path is not valid UTF-8 text: '%ls'.\nPlease move the "
                                               "program to a directory whose path is valid UTF-8 text.";
    messages["IDS_NOT_A_REGULAR_FILE"] = "Not a regular file";
    messages["IDS_LIB_ENTRY_NOT_UTF8"] = "Left out of the class path, its name is not valid UTF-8 text: '%ls'";
    // Only the path is an argument in these two; the ':' quoted in this text is literal, not a
    // conversion.
    messages["IDS_LIB_ENTRY_HAS_PATH_LIST_SEPARATOR"] =
        "Left out of the class path, its path holds the path-list separator ':': '%ls'";
    // These two are complete texts with no path; the two directory checks after them quote the
    // directory.
    messages["IDS_LINK_OF_ANOTHER_USER"] = "Symbolic link of another user, not followed";
    messages["IDS_LINK_WITH_SEVERAL_LINKS"] = "Symbolic link with more than one hard link, not followed";
    messages["IDS_PATH_DIRECTORY_OF_ANOTHER_USER"] = "Directory '%ls' belongs to another user";
    messages["IDS_PATH_DIRECTORY_WRITABLE_BY_ALL"] = "Directory '%ls' is writable by all users and not sticky";
    // The sign is named in words, since a bare % in a text passed to formatText would be read as
    // the start of a conversion.
    messages["IDS_PATH_WITH_PERCENT_SIGN"] =
        "The path holds a percent sign, which the JVM replaces in the names of its crash files";
}
