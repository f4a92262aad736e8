/*
 * Runs one static method of a Java class on a JVM thread of its own and reports the outcome
 * through a std::future. start() works on the calling thread: it finds the class, keeps the class
 * and its class loader as global references in a shared CallState, and starts a detached thread
 * that runs run(). That thread attaches a new JVM thread and sets the context class loader when
 * none is set. It then calls the first applicable variant, publishes success or the error through
 * the promise, and calls the finished callback. A process-wide count of unfinished call threads
 * lets waitForCallThreads wait for them.
 */
#include "JMethodCaller.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "JvmEnv.h"
#include "LauncherException.h"
#include "LauncherJavaMethodInvocationException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"JMethodCaller";

// Counts the call threads that have not finished yet. Never destroyed, so a
// thread still finishing while the process exits finds it intact.
struct CallThreadCount {
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
};

CallThreadCount& callThreads() {
    static CallThreadCount* const count = new CallThreadCount();
    return *count;
}

void callThreadStarting() {
    std::lock_guard<std::mutex> lock(callThreads().mutex);
    ++callThreads().running;
}

void callThreadFinished() {
    CallThreadCount& count = callThreads();
    std::lock_guard<std::mutex> lock(count.mutex);
    --count.running;
    // notify_all runs after every decrement; waiters re-check running == 0 through their
    // predicate, so wakeups before zero are harmless.
    count.finished.notify_all();
}

} // namespace

bool JMethodCaller::waitForCallThreads(std::chrono::milliseconds timeout) {
    CallThreadCount& count = callThreads();
    std::unique_lock<std::mutex> lock(count.mutex);
    // Returns true once no call thread is running, and false when the timeout passes first. With
    // none running it returns true at once.
    return count.finished.wait_for(lock, timeout, [&count] { return count.running == 0; });
}

// Everything the call thread uses. The caller and its thread hold it
// together; whichever lets go last frees it.
struct JMethodCaller::CallState {
    std::promise<void> promise;
    std::wstring className;
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    std::string threadName;
    JavaVM* jvm = nullptr;
    jobject classRef = nullptr;
    jobject classLoaderRef = nullptr;
    std::function<void()> finishedCallback;
    std::atomic<bool> prepared{false};
    bool isStartMethod = false;
};

JMethodCaller::JMethodCaller(JavaVM* jvm, std::wstring className, const char* threadName,
                             std::vector<std::unique_ptr<IMethodVariant>> variants,
                             std::function<void()> finishedCallback, bool isStartMethod)
    : state(std::make_shared<CallState>()) {
    // An empty list is refused at construction, so internalRun always has at least one variant to
    // try and to name in its error.
    if (variants.empty()) {
        throw makeInternalError(L"Empty method call variants");
    }
    state->className = std::move(className);
    state->variants = std::move(variants);
    state->threadName = threadName == nullptr ? "" : threadName;
    state->jvm = jvm;
    state->finishedCallback = std::move(finishedCallback);
    state->isStartMethod = isStartMethod;
}

JMethodCaller::~JMethodCaller() = default;

std::future<void> JMethodCaller::start() {
    // started allows one start per caller. A second call logs and throws an internal error without
    // touching the state.
    if (started.test_and_set()) {
        Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"start", L"Cannot run JMethodCaller twice");
        throw makeInternalError(L"Cannot run JMethodCaller twice");
    }
    // prepare runs on the calling thread, attached to the JVM, so a missing class or a failing
    // getClassLoader throws from start itself and no thread is made.
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(state->jvm);
    prepare(*env);
    // This release store pairs with the acquire load in run, so the references written by prepare
    // are visible to the call thread.
    state->prepared.store(true, std::memory_order_release);
    std::future<void> future = state->promise.get_future();
    // The thread is counted before it exists, so waitForCallThreads cannot miss one that has just
    // started. The catch undoes the count when the thread cannot be created.
    callThreadStarting();
    try {
        // The thread gets its own shared_ptr, so the state lives on even after this JMethodCaller
        // is destroyed.
        std::shared_ptr<CallState> shared = state;
        std::thread([shared]() mutable {
            run(shared);
            // The state goes before the thread counts as finished.
            shared.reset();
            callThreadFinished();
        }).detach();
    } catch (const std::system_error& e) {
        callThreadFinished();
        // No thread owns the references: release them here.
        JNIEnv* jni = env->getEnv();
        // Only classLoaderRef is checked for null: getClassLoader can return null, while classRef
        // comes from a class that prepare found.
        jni->DeleteGlobalRef(state->classRef);
        if (state->classLoaderRef != nullptr) {
            jni->DeleteGlobalRef(state->classLoaderRef);
        }
        state->classRef = nullptr;
        state->classLoaderRef = nullptr;
        throw makeOsError(toWide(e.what()));
    }
    return future;
}

void JMethodCaller::prepare(JvmEnv& env) {
    // On a null class, throwMainClassFindError reads the pending exception, if there is one, to
    // pick the message.
    JniClass cls = env.tryFindClass(state->className);
    if (cls.isNull()) {
        throwMainClassFindError(env);
    }
    JniClass classClass = env.getObjectClass(cls.get());
    JniObject classObject = classClass.wrapObject(cls.get());
    JniEntity loader = classObject.callObjectMethod("getClassLoader", "()Ljava/lang/ClassLoader;");
    if (env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", L"java.lang.Class.getClassLoader()"));
    }
    // Global references are made only after every check has passed, so a failure in prepare leaves
    // none behind.
    state->classRef = cls.newGlobalRef();
    state->classLoaderRef = loader.newGlobalRef();
}

void JMethodCaller::throwMainClassFindError(JvmEnv& env) {
    const char* key = "IDS_CANNOT_FIND_CLASS";
    std::wstring logText = L"Cannot find class";
    JniEntity throwable = env.wrapLocalRef(env.exceptionOccurred());
    if (throwable.isNull()) {
        Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"throwMainClassFindError",
                           L"Exception is NULL but the class is also NULL.");
    } else {
        // The exception is cleared before FindClass and IsInstanceOf, which cannot run with one
        // pending; the throwable stays reachable through its local reference.
        env.exceptionClear();
        JNIEnv* jni = env.getEnv();
        JniClass formatError = env.findClass("java/lang/ClassFormatError");
        JniClass noClassDef = env.findClass("java/lang/NoClassDefFoundError");
        JniClass throwableClass = env.findClass("java/lang/Throwable");
        const std::wstring message = getThrowableMessage(env, static_cast<jthrowable>(throwable.get()), throwableClass);
        // ClassFormatError gets its own key, NoClassDefFoundError keeps the find key, and any
        // other throwable gets IDS_CANNOT_LOAD_CLASS. The Java message goes only to the log.
        if (jni->IsInstanceOf(throwable.get(), formatError.get())) {
            key = "IDS_CANNOT_LOAD_CLASS_INCORRECT_FORMAT";
            logText = L"Incorrect class format" + message;
        } else if (jni->IsInstanceOf(throwable.get(), noClassDef.get())) {
            logText = L"Cannot find class: " + message;
        } else {
            key = "IDS_CANNOT_LOAD_CLASS";
            logText = L"Cannot load class: " + message;
        }
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"throwMainClassFindError", logText, L"class",
               state->className);
    // Every path ends here with exit code JAVA_CLASS_ERROR and the class name in the message.
    throw LauncherException(ExitCode::JAVA_CLASS_ERROR, formatMessage(key, state->className));
}

std::wstring JMethodCaller::getThrowableMessage(JvmEnv& env, jthrowable throwable, JniClass& throwableClass) {
    JniObject object = throwableClass.wrapObject(throwable);
    JniEntity message = object.callObjectMethod("getMessage", "()Ljava/lang/String;");
    if (env.exceptionCheck()) {
        env.exceptionClear();
        return std::wstring();
    }
    std::wstring result;
    // A null message, a failed call or a failed conversion all give an empty string, with any
    // pending exception cleared.
    if (message.isNull() || !env.getString(static_cast<jstring>(message.get()), result)) {
        env.exceptionClear();
        return std::wstring();
    }
    return result;
}

void JMethodCaller::run(const std::shared_ptr<CallState>& state) {
    std::exception_ptr error;
    // Failing the prepared check still publishes an error through the promise, so the future gets
    // an outcome either way.
    if (!state->prepared.load(std::memory_order_acquire)) {
        error = std::make_exception_ptr(makeInternalError(L"JMethodCaller illegal state: data was not prepared"));
    } else {
        try {
            // Errors are mapped to launcher errors. A LauncherJavaMethodInvocationException keeps
            // its type, and any other LauncherException is rebuilt from its code and message. A
            // std::exception becomes an OS error with its what() text, and anything else an
            // internal error.
            internalRun(*state);
        } catch (const LauncherJavaMethodInvocationException& e) {
            error = std::make_exception_ptr(e);
        } catch (const LauncherException& e) {
            error = std::make_exception_ptr(LauncherException(e.getCode(), e.getMessage()));
        } catch (const std::exception& e) {
            error = std::make_exception_ptr(makeOsError(toWide(e.what())));
        } catch (...) {
            error = std::make_exception_ptr(makeInternalError(L"Unknown error on the Java call thread"));
        }
    }
    // The callback is copied and run only after the promise is set, so a callback that looks at
    // the future finds the outcome there.
    const std::function<void()> callback = state->finishedCallback;
    if (error) {
        state->promise.set_exception(error);
    } else {
        state->promise.set_value();
    }
    if (callback) {
        try {
            callback();
        } catch (...) {
            // The outcome is published already; a failing callback must not end the process.
        }
    }
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"run",
                       error ? L"Thread finished exceptionally" : L"Thread finished successfully");
}

void JMethodCaller::internalRun(CallState& state) {
    // From here the global references are handed to deleteGlobalRefLater on this thread's env.
    // start deletes them itself only when no thread was made.
    std::unique_ptr<JvmEnv> env = JvmEnv::createNewThread(state.jvm, state.threadName.c_str());
    if (state.classLoaderRef != nullptr) {
        env->deleteGlobalRefLater(state.classLoaderRef);
    }
    env->deleteGlobalRefLater(state.classRef);
    // The loader is set before any variant is checked or called, so the called method runs with
    // the class's loader as context loader when the thread had none.
    setContextClassLoader(*env, state);
    // Variants are tried in list order and only the first applicable one is called; its exceptions
    // propagate to run.
    for (const auto& variant : state.variants) {
        const std::wstring description = variant->getDescription();
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"internalRun",
                   L"Try to use variant of jmethod", L"variant", description);
        if (variant->isApplicable(*env, state.classRef, state.className)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"internalRun",
                       L"Going to call JMethod in a separate thread", L"class", state.className, L"variant",
                       description);
            variant->call(*env, state.classRef, state.className);
            return;
        }
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"internalRun",
                   L"Unable to use variant of jmethod", L"variant", description);
    }
    std::wstring text;
    // Example: with one variant named start the text is "Cannot find method start"; with variants
    // start and main it is "Cannot find any method of: start, main".
    if (state.variants.size() == 1) {
        text = L"Cannot find method " + state.variants.front()->getMethodName();
    } else {
        text = L"Cannot find any method of: ";
        for (size_t i = 0; i < state.variants.size(); ++i) {
            text += (i == 0 ? L"" : L", ") + state.variants[i]->getMethodName();
        }
    }
    throw LauncherException(state.isStartMethod ? ExitCode::JAVA_START_METHOD_ERROR : ExitCode::JAVA_STOP_METHOD_ERROR,
                            text);
}

void JMethodCaller::setContextClassLoader(JvmEnv& env, CallState& state) {
    JniClass threadClass = env.findClass("java/lang/Thread");
    JniEntity currentThread = threadClass.callStaticObjectMethod("currentThread", "()Ljava/lang/Thread;");
    if (env.exceptionCheck() || currentThread.isNull()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", L"java.lang.Thread.currentThread()"));
    }
    JniObject thread = env.toJniObject(currentThread, threadClass);
    JniEntity loader = thread.callObjectMethod("getContextClassLoader", "()Ljava/lang/ClassLoader;");
    if (env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", L"java.lang.Thread.getContextClassLoader()"));
    }
    // An existing context class loader is left alone. Only a null one is replaced by the class's
    // loader, which may itself be null.
    if (!loader.isNull()) {
        return;
    }
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"setContextClassLoader",
                       L"Setting ClassLoader for the thread");
    thread.callVoidMethod("setContextClassLoader", "(Ljava/lang/ClassLoader;)V", state.classLoaderRef);
    // The exception from setContextClassLoader is read and cleared before another FindClass, and
    // its message is appended to the error text.
    JniEntity throwable = env.wrapLocalRef(env.exceptionOccurred());
    if (!throwable.isNull()) {
        env.exceptionClear();
        JniClass throwableClass = env.findClass("java/lang/Throwable");
        throw makeJavaInvocationError(
            L"Cannot set ContextClassLoader" +
            getThrowableMessage(env, static_cast<jthrowable>(throwable.get()), throwableClass));
    }
}

bool JMethodCaller::isTargetMethodExists() {
    // Unlike start, this checks on the calling thread, making no global references and calling
    // nothing. A class that cannot be found gives false, with its exception cleared.
    std::unique_ptr<JvmEnv> env = JvmEnv::attachToExistingThread(state->jvm);
    JniClass cls = env->tryFindClass(state->className);
    if (cls.isNull()) {
        env->exceptionClear();
        return false;
    }
    for (const auto& variant : state->variants) {
        const std::wstring description = variant->getDescription();
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"isTargetMethodExists",
                   L"Try to use variant of jmethod", L"variant", description);
        // Returns true as soon as one variant has its method, and false when none has.
        if (variant->isApplicable(*env, cls.get(), state->className)) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"isTargetMethodExists",
                       L"Going to call JMethod in a separate thread", L"class", state->className, L"variant",
                       description);
            return true;
        }
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"isTargetMethodExists",
                   L"Unable to use variant of jmethod", L"variant", description);
    }
    return false;
}
