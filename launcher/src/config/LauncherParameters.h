#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "SimpleOptional.h"

struct ResolvedPath;

class IJavaFinder;
class IJavaLibResolver;
class IServiceInstanceParameters;
class LauncherCliArgs;
class LauncherConfig;

// The effective settings of one launcher run, merged from the command line,
// the service ini file, launcher.yml, the environment and (for the Java home)
// the Java finder. Precedence: command line, ini file, launcher.yml, finder;
// JVM options and main-class arguments are concatenated in that order, with
// JVM_OPTS last. Problems are collected as text with the exit code of the
// last one; the constructor never throws a LauncherException.
//
// Relative paths of the PID file, the Java home and the JVM library are made
// absolute against the directory the launcher started in, so a later change
// of the working directory does not move them. As root, a relative Java home
// or JVM library (from any source, the Java finder's included) holds that
// directory to the start directory's rule, also with a work directory.
class LauncherParameters {
public:
    // None of the objects is owned or may be null. The finder is used only
    // during this call; the other objects must outlive the parameters.
    static std::unique_ptr<LauncherParameters> create(const LauncherCliArgs* cliArgs,
                                                      const IServiceInstanceParameters* serviceInstanceParameters,
                                                      const LauncherConfig* config, IJavaLibResolver* javaLibResolver,
                                                      IJavaFinder* javaFinder);

    LauncherParameters(const LauncherParameters&) = delete;
    LauncherParameters& operator=(const LauncherParameters&) = delete;

    bool isStop() const;
    bool isStart() const;

    // Own errors, a command line in Error mode, or a launcher.yml error.
    bool hasError() const;
    // The launcher.yml error, a line separator when it is not empty, then the
    // errors collected here (one per line).
    std::wstring getError() const;
    // The launcher.yml exit code when not 0, else that of the last problem recorded here.
    int getExitCode() const;

    const std::wstring& getJavaHome() const;
    const std::wstring& getJvmLibPath() const;
    const std::vector<std::wstring>& getJvmLibDependencies() const;
    const std::vector<std::wstring>& getJvmOptions() const;
    const std::vector<std::wstring>& getMainClassArgs() const;
    // Absolute working directory of the service; empty when none is set.
    const std::wstring& getWorkDir() const;
    // The working directory as it was found and checked (O_PATH), to be
    // entered by its descriptor; -1 when none is set.
    int getWorkDirectory() const;

    // Stop mode: the PID to stop; -1 when none was found.
    int getPid() const;
    SimpleOptional<unsigned long> getTimeout() const;
    bool isFast() const;
    // --daemon only (the launcher.yml key daemon has no effect).
    bool isDaemon() const;
    // --quiet, or launcher.yml quiet equal to "true".
    bool isQuiet() const;

    // --pidfile, else launcher.yml pid-file; absolute in start mode.
    std::wstring getPidFilePath() const;
    // --pidfile, else launcher.yml pid-file, as given: a relative one is
    // looked up from the start directory itself when the start takes its
    // lock (see PidFile::PidFile).
    std::wstring getPidFileAsGiven() const;
    // --clog, else launcher.yml log-file.
    std::wstring getLogFilePath() const;
    // Where the command line found the --clog file (see
    // LauncherCliArgs::getLogFilePlace); null when the log file is
    // launcher.yml's or none.
    const ResolvedPath* getLogFilePlace() const;
    // Start mode: the start directory was refused (the error says so), judged
    // because no work directory was given or because a relative Java home or
    // JVM library would be taken from it.
    bool isStartDirectoryRefused() const;
    // --jclasspath, else launcher.yml class-path.
    std::wstring getClassPath() const;
    // --jmodulepath, else launcher.yml module-path.
    std::wstring getModulePath() const;
    // --jifaceclass, else launcher.yml main-class.
    std::wstring getMainClass() const;
    // The command line's --instance value.
    const std::wstring& getInstanceRoot() const;
    // launcher.yml minimal-java-version (8 when not set).
    int getMinimalJavaVersion() const;

    // The launcher.yml banner text for the startup header: the language of a
    // -Duser.language= JVM option, else the locale name, the language, or
    // "default"; empty when the banner has none of them.
    std::wstring getUserStartupMessage() const;

    void logState() const;

    // JVM_OPTS cut at every "--jvmopt"; each trimmed, non-empty piece is one option.
    static std::vector<std::wstring> splitJvmOptsEnv(const std::wstring& value);

private:
    LauncherParameters(const LauncherCliArgs* cliArgs, const IServiceInstanceParameters* serviceInstanceParameters,
                       const LauncherConfig* config, IJavaLibResolver* javaLibResolver, IJavaFinder* javaFinder);

    void buildStop();
    void buildStart();
    int resolvePid();
    int readPidFromFile(const std::wstring& path);
    // Makes and checks the work directory; without one, the refusal of the
    // start directory (empty when the service may run there).
    std::wstring makeWorkDir();
    std::wstring guessJavaHome();
    void makeJvmOptions();
    void makeMainClassArgs();
    std::wstring makeAbsolute(const std::wstring& path);
    void addError(const std::wstring& text, int code);

    const LauncherCliArgs* cliArgs;
    const IServiceInstanceParameters* serviceInstanceParameters;
    const LauncherConfig* config;
    IJavaLibResolver* javaLibResolver;
    IJavaFinder* javaFinder;
    std::wstring javaHome;
    std::wstring jvmLibPath;
    std::wstring workDir;
    FileDescriptor workDirectory;
    std::vector<std::wstring> jvmLibDependencies;
    std::vector<std::wstring> jvmOptions;
    std::vector<std::wstring> mainClassArgs;
    int pid;
    bool javaHomeFromJavaHomeEnv;
    bool pidFromFile;
    bool startDirectoryRefused;
    std::wstring jvmOptsEnv;
    std::wstring error;
    int exitCode;
    // Start mode: the PID-file path made absolute; the directory the relative
    // paths are taken from (found when first needed).
    std::wstring pidFilePath;
    std::wstring startupDirectory;
};
