#pragma once

#include <jni.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ILibraryHandle.h"
#include "JMethodCaller.h"

class JvmEnv;

// Called (from a JVM thread) when the hosted Java program ends or aborts the JVM.
using JvmExitCallback = void (*)();

// Owns the one JVM of the process: loads libjvm.so, creates the JVM with the
// "exit" and "abort" hooks, checks the Java feature version, runs the static
// start and stop/stopFast methods of the service class on their own threads,
// and destroys the JVM. All operations run on the thread that called load
// (it stays attached to the JVM); only the hooks run elsewhere.
class JavaVmManager {
public:
    // className in dotted or slash form; minimalJavaVersion the lowest feature
    // version accepted.
    JavaVmManager(const std::wstring& className, int minimalJavaVersion);
    JavaVmManager(const JavaVmManager&) = delete;
    JavaVmManager& operator=(const JavaVmManager&) = delete;
    // Deletes the callers, then unloads. Never throws.
    ~JavaVmManager();

    // The callback both hooks call; set it before load.
    static void setExitHook(JvmExitCallback callback);

    // Creates the JVM or throws LauncherException: 21 a JVM exists already;
    // 2 library not 64-bit;
    // 4 library (or a dependency) not loadable, no JNI_CreateJavaVM, creation
    // failed; 6 Java version below the minimum or JNI version refused; 5 the
    // version test failed.
    void load(const std::vector<std::wstring>& jvmOptions, const std::wstring& libjvmPath,
              const std::vector<std::wstring>& dependencyPaths);

    // Runs start(Map, String[]) or else start(String[]) on "launcher-start-thread".
    // A missing or unloadable class is thrown here (code 7); the outcome of
    // the call (8 no start method, 5 Java exception, ...) arrives through the
    // future, before callback (may be empty) runs on the call thread. A
    // second call is code 21.
    std::future<void> start(const std::vector<std::wstring>& args,
                            const std::map<std::wstring, bool>& booleanProperties,
                            const std::map<std::wstring, std::wstring>& pathProperties, std::function<void()> callback);

    // Whether the class has static stopFast (fast) or stop taking String[].
    bool isStopMethodExists(const std::vector<std::wstring>& args, bool fast);

    // Runs stopFast (fast) or stop on "launcher-stop-thread". Before start: a
    // ready future. A second call is code 21.
    std::future<void> stop(const std::vector<std::wstring>& args, std::function<void()> callback, bool fast);

    // Destroys the JVM (waiting for its non-daemon threads, then up to 10 s
    // for the call threads to finish publishing, their callbacks and their
    // closing records) and releases the library. Does nothing when no JVM exists.
    void unload();

    // The JVM created by load; null before and after unload.
    JavaVM* getJavaVM() const;

    static std::wstring getJniErrorText(jint code);
    // The feature number of a java.version text ("1.8.0_292" -> 8, "17-ea" ->
    // 17); 65535 (after a warning) when it cannot be read.
    static int parseJavaVersion(const std::wstring& version);
    static int parseVersionNumber(const std::wstring& version, size_t start);

private:
    void checkJvmLibArchitecture(const std::wstring& libjvmPath);
    bool isJavaVersionSufficient(JvmEnv& env);
    bool isFeatureVersionSufficient(JvmEnv& env, JniClass& versionClass);
    std::wstring getJavaVersionProperty(JvmEnv& env);
    static void warnAboutVersionParsingError(const std::wstring& version);

    std::wstring className;
    int minimalJavaVersion;
    std::shared_ptr<ILibraryHandle> jvmLibrary;
    // Libraries libjvm.so needs, loaded first and kept while the manager lives.
    std::vector<std::shared_ptr<ILibraryHandle>> dependencyLibraries;
    JavaVM* jvm;
    std::unique_ptr<JMethodCaller> startCaller;
    std::unique_ptr<JMethodCaller> stopCaller;
};

// The JVM's "exit" hook: logs, flushes, calls the exit callback, shuts the
// log down and returns to the JVM, which then ends the process with exitCode.
void JNICALL JvmSystemExitHook(jint exitCode);
// The JVM's "abort" hook: the same without an exit code.
void JNICALL JvmAbortHook();
