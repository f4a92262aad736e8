#pragma once

// Texts of the launcher's command line: the version, the mode words, the
// display names of the help and version switches, and the switch and option
// names. Other components use the same constants as log keys and as texts to
// search for (for example "--pidfile" in another launcher's command line).

// The launcher's version, printed by --version and substituted for
// ${launcher.version} in launcher.yml.
inline constexpr const wchar_t* LAUNCHER_VERSION = L"3.10.5+8";

// Mode words.
inline constexpr const wchar_t* CLI_MODE_HELP = L"help";
inline constexpr const wchar_t* CLI_MODE_START = L"start";
inline constexpr const wchar_t* CLI_MODE_STOP = L"stop";

// Display names of the version and help switches; a parse result records the
// switches under these names.
inline constexpr const wchar_t* CLI_SWITCH_VERSION = L"--version | -v";
inline constexpr const wchar_t* CLI_SWITCH_HELP = L"--help | -? | -h";

// The spellings those two switches accept.
inline constexpr const wchar_t* CLI_VERSION_LONG = L"--version";
inline constexpr const wchar_t* CLI_VERSION_SHORT = L"-v";
inline constexpr const wchar_t* CLI_HELP_LONG = L"--help";
inline constexpr const wchar_t* CLI_HELP_SHORT = L"-h";
inline constexpr const wchar_t* CLI_HELP_QUESTION = L"-?";

// Switches without a value.
inline constexpr const wchar_t* CLI_SWITCH_DAEMON = L"--daemon";
inline constexpr const wchar_t* CLI_SWITCH_QUIET = L"--quiet";
inline constexpr const wchar_t* CLI_SWITCH_FAST = L"--fast";

// Options with a value.
inline constexpr const wchar_t* CLI_OPTION_INSTANCE = L"--instance";
inline constexpr const wchar_t* CLI_OPTION_PROCNAME = L"--procname";
inline constexpr const wchar_t* CLI_OPTION_WORKDIR = L"--workdir";
inline constexpr const wchar_t* CLI_OPTION_PIDFILE = L"--pidfile";
inline constexpr const wchar_t* CLI_OPTION_COUT = L"--cout";
inline constexpr const wchar_t* CLI_OPTION_CERR = L"--cerr";
inline constexpr const wchar_t* CLI_OPTION_CSTD = L"--cstd";
inline constexpr const wchar_t* CLI_OPTION_CLOG = L"--clog";
inline constexpr const wchar_t* CLI_OPTION_SERVICENAME = L"--servicename";
inline constexpr const wchar_t* CLI_OPTION_JAVAHOME = L"--javahome";
inline constexpr const wchar_t* CLI_OPTION_JVMDLL = L"--jvmdll";
inline constexpr const wchar_t* CLI_OPTION_JVMOPT = L"--jvmopt";
inline constexpr const wchar_t* CLI_OPTION_JCLASSPATH = L"--jclasspath";
inline constexpr const wchar_t* CLI_OPTION_JMODULEPATH = L"--jmodulepath";
inline constexpr const wchar_t* CLI_OPTION_JIFACECLASS = L"--jifaceclass";
inline constexpr const wchar_t* CLI_OPTION_JIFACEARG = L"--jifacearg";
inline constexpr const wchar_t* CLI_OPTION_PID = L"--pid";
inline constexpr const wchar_t* CLI_OPTION_TIMEOUT = L"--timeout";
