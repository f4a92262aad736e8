#pragma once

#include <jni.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "IMethodVariant.h"

class JvmEnv;
class JniClass;

// Runs one static method of the service class on a thread of its own,
// attached to the JVM under threadName, and reports the outcome through a
// future: ready when the method returned, holding the error (a
// LauncherJavaMethodInvocationException for a Java exception, else a
// LauncherException) when it failed. The outcome is published before the
// finished callback runs. The call thread shares ownership of everything it
// uses, so the caller may be destroyed at any time, even while it runs.
class JMethodCaller {
public:
    // An empty variant list is code 21 "Empty method call variants".
    JMethodCaller(JavaVM* jvm, std::wstring className, const char* threadName,
                  std::vector<std::unique_ptr<IMethodVariant>> variants, std::function<void()> finishedCallback,
                  bool isStartMethod);
    JMethodCaller(const JMethodCaller&) = delete;
    JMethodCaller& operator=(const JMethodCaller&) = delete;
    ~JMethodCaller();

    // On the calling thread, which must be attached to the JVM: finds and
    // prepares the class (a missing or unloadable class is code 7), then
    // starts the call thread. A second call is code 21.
    std::future<void> start();
    // Whether the class exists and one variant applies; starts no thread.
    bool isTargetMethodExists();

    // Waits until every call thread has finished all its work (outcome,
    // callback, closing record) or the timeout has passed; true when none
    // runs any more. The JVM manager calls it after destroying the JVM, so no
    // call thread still writes to the log while the process shuts down.
    static bool waitForCallThreads(std::chrono::milliseconds timeout);

    // The message of a throwable ("" when it has none).
    static std::wstring getThrowableMessage(JvmEnv& env, jthrowable throwable, JniClass& throwableClass);

private:
    struct CallState;

    void prepare(JvmEnv& env);
    [[noreturn]] void throwMainClassFindError(JvmEnv& env);
    static void run(const std::shared_ptr<CallState>& state);
    static void internalRun(CallState& state);
    static void setContextClassLoader(JvmEnv& env, CallState& state);

    std::shared_ptr<CallState> state;
    std::atomic_flag started = ATOMIC_FLAG_INIT;
};
