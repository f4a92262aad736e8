/*
 * Creates and manages the process's single JVM. load loads the dependency libraries and libjvm.so,
 * looks up JNI_CreateJavaVM and creates the JVM with the user options plus the "exit" and "abort"
 * hooks. It then checks the Java feature version, through Runtime.version() when that class exists
 * and otherwise through the "java.version" property. start and stop each hand a list of method
 * variants to a JMethodCaller, which runs them on its own thread. unload destroys the JVM, waits
 * for the call threads and unloads the library. The hooks share one exit callback through an
 * atomic set by setExitHook.
 */
#include "JavaVmManager.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <utility>

#include "IOsUtilsFactory.h"
#include "JavaRuntime.h"
#include "JvmEnv.h"
#include "JvmOptionMask.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"JavaVmManager";
const char* const START_THREAD_NAME = "launcher-start-thread";
const char* const STOP_THREAD_NAME = "launcher-stop-thread";
constexpr int UNKNOWN_VERSION = 65535;

// Atomic because setExitHook writes it on the launcher thread while the hooks read it on a JVM
// thread; the release store pairs with the acquire load in runExitHook.
std::atomic<JvmExitCallback> jvmExitCallback{nullptr};

// Turns a dotted name into the slash form that FindClass expects, for example "a.b.Main" becomes
// "a/b/Main"; a name already in slash form stays as it is.
std::wstring toJniClassName(const std::wstring& className) {
    return replaceChar(className, L'.', L'/');
}

std::wstring stopMethodName(bool fast) {
    return fast ? L"stopFast" : L"stop";
}

// The hooks run on a JVM thread while the JVM ends: they must never throw.
// The record names the hook (func) and the line of its call (line).
void runExitHook(const char* key, int line, const wchar_t* func, const jint* exitCode) {
    try {
        const int pid = IOsUtilsFactory::getInstance()->getProcessUtils()->getPid();
        const std::wstring message = LocalizationSupport::getMessage(key);
        if (exitCode != nullptr) {
            logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, line, func, message, L"pid", pid, L"exitCode",
                       static_cast<int>(*exitCode));
        } else {
            logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, line, func, message, L"pid", pid);
        }
        Logger::get()->flush();
    } catch (...) {
        // Logging is best effort here; the callback must still run.
    }
    // The callback runs after the record has been flushed and before Logger::shutdown, so it can
    // still write to the log.
    const JvmExitCallback callback = jvmExitCallback.load(std::memory_order_acquire);
    if (callback != nullptr) {
        try {
            callback();
        } catch (...) {
        }
    }
    // Shut down last: nothing in this hook logs afterwards, and the JVM ends the process once the
    // hook returns.
    Logger::shutdown();
}

} // namespace

void JNICALL JvmSystemExitHook(jint exitCode) {
    runExitHook("IDS_JAVA_EXIT_ABNORMALLY", __LINE__, L"JvmSystemExitHook", &exitCode);
}

void JNICALL JvmAbortHook() {
    runExitHook("IDS_JAVA_HALTED", __LINE__, L"JvmAbortHook", nullptr);
}

JavaVmManager::JavaVmManager(const std::wstring& className, int minimalJavaVersion)
    : className(toJniClassName(className)), minimalJavaVersion(minimalJavaVersion), jvm(nullptr) {}

JavaVmManager::~JavaVmManager() {
    // The callers are released before unload destroys the JVM. Their call threads share ownership
    // of their own state, so they keep running; unload waits for them afterwards.
    try {
        startCaller.reset();
        stopCaller.reset();
        unload();
    } catch (...) {
        // Never let an exception leave the destructor.
    }
}

void JavaVmManager::setExitHook(JvmExitCallback callback) {
    jvmExitCallback.store(callback, std::memory_order_release);
}

void JavaVmManager::checkJvmLibArchitecture(const std::wstring& libjvmPath) {
    // Any binary type other than 1 is refused as a configuration error before anything is loaded.
    if (IOsUtilsFactory::getInstance()->getFileUtils()->getBinaryType(libjvmPath) != 1) {
        throw makeConfigError(formatMessage("IDS_DLL_BAD_ARCH", libjvmPath));
    }
}

void JavaVmManager::load(const std::vector<std::wstring>& jvmOptions, const std::wstring& libjvmPath,
                         const std::vector<std::wstring>& dependencyPaths) {
    // One JVM per process: the runtime cannot create a second one.
    if (jvm != nullptr) {
        throw makeInternalError(L"Illegal state: load() called while a JVM exists");
    }
    checkJvmLibArchitecture(libjvmPath);
    ISystemUtils* systemUtils = IOsUtilsFactory::getInstance()->getSystemUtils();
    // Dependencies are loaded in list order before libjvm.so and kept in dependencyLibraries, so
    // they stay loaded while the manager lives. The first one that fails stops load.
    for (const std::wstring& dependency : dependencyPaths) {
        std::shared_ptr<ILibraryHandle> handle = systemUtils->loadLibrary(dependency);
        if (!handle || handle->isNull()) {
            const std::wstring error = handle ? handle->getLoadError() : std::wstring();
            throw makeJavaNotFoundError(formatMessage("IDS_UNABLE_LOAD_JVM_DEP", dependency, error));
        }
        dependencyLibraries.push_back(handle);
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"load", L"JVM library dependency loaded",
                   L"jvmLibDependency", dependency);
    }

    jvmLibrary = systemUtils->loadLibrary(libjvmPath);
    if (!jvmLibrary || jvmLibrary->isNull()) {
        const std::wstring error = jvmLibrary ? jvmLibrary->getLoadError() : std::wstring();
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"load", L"Cannot load JVM library",
                   L"os", error, L"jvmLibPath", libjvmPath);
        throw makeJavaNotFoundError(formatMessage("IDS_UNABLE_LOAD_LIBJVM", libjvmPath, error));
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"load", L"JVM library loaded", L"jvmLibPath",
               libjvmPath);

    // A library that loads but does not export the creation function is reported as Java not
    // found, the same as a library that cannot be loaded.
    auto createJavaVM = reinterpret_cast<CreateJavaVMFunction>(jvmLibrary->getSymbol(JNI_CREATE_JAVA_VM_SYMBOL));
    if (createJavaVM == nullptr) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"load",
                   L"JVM library has no JNI_CreateJavaVM function", L"library", libjvmPath);
        throw makeJavaNotFoundError(formatMessage("IDS_LIBJVM_NO_CREATE_FN", libjvmPath));
    }

    // The log shows secrets masked; the JVM gets the real values.
    for (const std::wstring& option : jvmOptions) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"load", L"JVM argument", L"JVM argument",
                   maskForLog(option));
    }

    // Keep SIGUSR2 (fast stop) away from HotSpot's thread suspend/resume.
    if (std::getenv(JAVA_SUSPEND_RESUME_SIGNAL_VARIABLE) == nullptr) {
        // The getenv check together with overwrite set to 0 means a signal the user has already
        // chosen is never replaced.
        setenv(JAVA_SUSPEND_RESUME_SIGNAL_VARIABLE, JAVA_SUSPEND_RESUME_SIGNAL_DEFAULT, 0);
    }

    // The UTF-8 copies live in this vector until the end of load, so the optionString pointers
    // taken from them stay valid through the createJavaVM call.
    std::vector<std::string> optionTexts;
    optionTexts.reserve(jvmOptions.size());
    for (const std::wstring& option : jvmOptions) {
        optionTexts.push_back(toUtf8(option));
    }
    // Two extra slots hold the hooks after the user options. For example, 3 user options give 5
    // entries, with "exit" at index 3 and "abort" at index 4.
    std::vector<JavaVMOption> options(optionTexts.size() + 2);
    for (size_t i = 0; i < optionTexts.size(); ++i) {
        options[i].optionString = const_cast<char*>(optionTexts[i].c_str());
        options[i].extraInfo = nullptr;
    }
    options[optionTexts.size()].optionString = const_cast<char*>("exit");
    options[optionTexts.size()].extraInfo = reinterpret_cast<void*>(&JvmSystemExitHook);
    options[optionTexts.size() + 1].optionString = const_cast<char*>("abort");
    options[optionTexts.size() + 1].extraInfo = reinterpret_cast<void*>(&JvmAbortHook);

    JavaVMInitArgs initArgs;
    initArgs.version = LAUNCHER_JNI_VERSION;
    initArgs.nOptions = static_cast<jint>(options.size());
    initArgs.options = options.data();
    // Under the JNI invocation rules, unrecognized options that begin with "-X" or "_" are skipped
    // instead of making creation fail.
    initArgs.ignoreUnrecognized = JNI_TRUE;

    JNIEnv* createdEnv = nullptr;
    // On success createJavaVM stores the new JVM in jvm; the failure branch below resets jvm to
    // null.
    const jint result = createJavaVM(&jvm, reinterpret_cast<void**>(&createdEnv), &initArgs);

    std::wstring errorText;
    int exitCode = ExitCode::SUCCESS;
    if (result == JNI_OK) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"load", L"JVM created", L"result", 0);
        std::unique_ptr<JvmEnv> env = JvmEnv::wrapEnv(jvm, createdEnv);
        try {
            if (isJavaVersionSufficient(*env)) {
                // Only this return keeps the JVM. Every other outcome after a successful creation
                // destroys it again and throws.
                return;
            }
            errorText = formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE_VER", minimalJavaVersion, libjvmPath);
            exitCode = ExitCode::JAVA_VERSION_TOO_OLD;
        } catch (const LauncherException& e) {
            errorText = formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE",
                                      toWString(static_cast<long>(minimalJavaVersion)), libjvmPath, 0, e.getMessage());
            exitCode = e.getCode();
        }
        // A pending Java exception is cleared and the env wrapper released before unload destroys
        // the JVM that both belong to.
        createdEnv->ExceptionClear();
        env.reset();
        unload();
    } else {
        // Clearing jvm lets unload and the destructor skip destruction, and lets a later load pass
        // the check for an existing JVM.
        jvm = nullptr;
        // JNI_EVERSION means the runtime refused LAUNCHER_JNI_VERSION; this is reported as a Java
        // version that is too old, the same as a failed feature check.
        if (result == JNI_EVERSION) {
            errorText = formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE_VER", minimalJavaVersion, libjvmPath);
            exitCode = ExitCode::JAVA_VERSION_TOO_OLD;
        } else {
            errorText =
                formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE", toWString(static_cast<long>(minimalJavaVersion)),
                              libjvmPath, static_cast<int>(result), getJniErrorText(result));
            exitCode = ExitCode::JAVA_NOT_FOUND;
        }
    }
    // The "code" field is the JNI result, which is 0 when creation succeeded and the version test
    // refused the JVM or failed.
    logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"load", errorText, L"jvmLibPath", libjvmPath,
               L"code", static_cast<int>(result));
    throw LauncherException(exitCode, errorText);
}

bool JavaVmManager::isJavaVersionSufficient(JvmEnv& env) {
    try {
        // Runtime$Version exists only on runtimes newer than Java 8. A null class means the
        // property fallback is used, and the NoClassDefFoundError left pending by the failed
        // lookup is cleared first.
        JniClass versionClass = env.tryFindClass("java/lang/Runtime$Version");
        if (!versionClass.isNull()) {
            return isFeatureVersionSufficient(env, versionClass);
        }
        env.exceptionClear();
        return parseJavaVersion(getJavaVersionProperty(env)) >= minimalJavaVersion;
    } catch (const LauncherException& e) {
        env.exceptionClear();
        throw LauncherException(e.getCode(), e.getMessage());
    }
}

bool JavaVmManager::isFeatureVersionSufficient(JvmEnv& env, JniClass& versionClass) {
    JniClass runtimeClass = env.findClass("java/lang/Runtime");
    // Each failure, whether a null result or a pending exception, is reported as an invocation
    // error naming the Java call that failed.
    JniEntity version = runtimeClass.callStaticObjectMethod("version", "()Ljava/lang/Runtime$Version;");
    if (version.isNull() || env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", L"java.lang.Runtime.version()"));
    }
    JniObject versionObject = env.toJniObject(version, versionClass);
    const jint feature = versionObject.callIntMethod("feature", "()I");
    if (env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", L"java.lang.Runtime.Version.feature()"));
    }
    // For example, with minimalJavaVersion 11 a runtime whose feature is 17 passes and one whose
    // feature is 8 does not.
    return minimalJavaVersion <= feature;
}

std::wstring JavaVmManager::getJavaVersionProperty(JvmEnv& env) {
    // Built once and reused by all three failure points below.
    const std::wstring failure = formatMessage("IDS_CANNOT_CALL", L"java.lang.System.getProperty()");
    JniClass systemClass = env.findClass("java/lang/System");
    JniEntity name = env.newString(L"java.version");
    if (name.isNull() || env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(failure);
    }
    JniEntity value =
        systemClass.callStaticObjectMethod("getProperty", "(Ljava/lang/String;)Ljava/lang/String;", name.get());
    if (value.isNull() || env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(failure);
    }
    std::wstring text;
    // getString reports failure through its return value; a pending exception after it is treated
    // as failure as well.
    if (!env.getString(static_cast<jstring>(value.get()), text) || env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(failure);
    }
    return text;
}

// The numbering is the one a release file's JAVA_VERSION follows, but this
// reading stays apart from the release-file parser on purpose: it reads the
// "java.version" property of a JVM that is already running (only Java 8 gets
// here; later runtimes answer through Runtime.version()), and a text it cannot
// read gives that JVM the benefit of the doubt (a warning and a version high
// enough for any minimum), whereas an unreadable release file proves nothing
// about a Java home and refuses it. A version of one character such as "9" is
// therefore accepted here and refused in a release file.
int JavaVmManager::parseJavaVersion(const std::wstring& version) {
    // A text shorter than two characters, such as "9", gets a warning and the unknown version.
    if (version.size() < 2) {
        warnAboutVersionParsingError(version);
        return UNKNOWN_VERSION;
    }
    // The old "1.x" scheme keeps the feature number after the prefix. For example, "1.8.0_292" is
    // read from index 2 and gives 8, and "1." alone is too short and gets the unknown version.
    if (version[0] == L'1' && (version[1] == L'.' || version[1] == L'-')) {
        if (version.size() < 3) {
            warnAboutVersionParsingError(version);
            return UNKNOWN_VERSION;
        }
        return parseVersionNumber(version, 2);
    }
    return parseVersionNumber(version, 0);
}

int JavaVmManager::parseVersionNumber(const std::wstring& version, size_t start) {
    // The piece runs from start up to the next '.' or '-', or to the end of the text. For example,
    // "17-ea" from index 0 gives "17", and "1.8.0_292" from index 2 gives "8".
    const size_t end = version.find_first_of(L".-", start);
    const std::wstring piece = version.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!piece.empty()) {
        wchar_t* stop = nullptr;
        errno = 0;
        const long value = std::wcstol(piece.c_str(), &stop, 10);
        // The whole piece must be digits that wcstol accepts without overflow and that fit in an
        // int. For example, "8" gives 8, while "8u" or an empty piece leads to the warning and
        // 65535.
        if (stop != piece.c_str() && *stop == L'\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX) {
            return static_cast<int>(value);
        }
    }
    warnAboutVersionParsingError(version);
    return UNKNOWN_VERSION;
}

void JavaVmManager::warnAboutVersionParsingError(const std::wstring& version) {
    logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"warnAboutVersionParsingError",
               L"Cannot parse java.lang.System.getProperty(java.version) result to detect JVM version. Assuming the "
               L"version is sufficient to run the application.",
               L"Version", version);
}

JavaVM* JavaVmManager::getJavaVM() const {
    return jvm;
}

std::wstring JavaVmManager::getJniErrorText(jint code) {
    return getJniResultText(code);
}

std::future<void> JavaVmManager::start(const std::vector<std::wstring>& args,
                                       const std::map<std::wstring, bool>& booleanProperties,
                                       const std::map<std::wstring, std::wstring>& pathProperties,
                                       std::function<void()> callback) {
    // startCaller is set before its start runs, so even when that start throws (a missing class),
    // a second call here is refused.
    if (startCaller) {
        throw makeInternalError(L"Illegal Daemon state: start() called twice");
    }
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    // The two-argument variant comes first, so start(Map, String[]) is preferred when the class
    // has both signatures.
    variants.emplace_back(new TwoArgumentsMethodVariant(L"start", args, booleanProperties, pathProperties));
    variants.emplace_back(new SingleArgumentMethodVariant(L"start", args));
    startCaller.reset(
        new JMethodCaller(jvm, className, START_THREAD_NAME, std::move(variants), std::move(callback), true));
    return startCaller->start();
}

bool JavaVmManager::isStopMethodExists(const std::vector<std::wstring>& args, bool fast) {
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    variants.emplace_back(new SingleArgumentMethodVariant(stopMethodName(fast), args));
    // A probe caller whose start is never called, so no thread is created; it is destroyed when
    // this method returns.
    JMethodCaller probe(jvm, className, STOP_THREAD_NAME, std::move(variants), nullptr, false);
    return probe.isTargetMethodExists();
}

std::future<void> JavaVmManager::stop(const std::vector<std::wstring>& args, std::function<void()> callback,
                                      bool fast) {
    // Stopping before start returns an already completed future. No thread is started and the
    // callback is not called.
    if (!startCaller) {
        Logger::get()->log(LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"stop",
                           L"Attempting to stop java process while it is not started");
        std::promise<void> done;
        done.set_value();
        return done.get_future();
    }
    if (stopCaller) {
        throw makeInternalError(L"Illegal Daemon state: stop() called twice");
    }
    std::vector<std::unique_ptr<IMethodVariant>> variants;
    variants.emplace_back(new SingleArgumentMethodVariant(stopMethodName(fast), args));
    stopCaller.reset(
        new JMethodCaller(jvm, className, STOP_THREAD_NAME, std::move(variants), std::move(callback), false));
    return stopCaller->start();
}

void JavaVmManager::unload() {
    if (jvm == nullptr) {
        return;
    }
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"unload", L"Destroying JVM.");
    // Flushed so that the record reaches the log before DestroyJavaVM, which waits for the JVM's
    // non-daemon threads and can take long.
    Logger::get()->flush();
    jvm->DestroyJavaVM();
    // Cleared at once so getJavaVM returns null and a repeated unload or the destructor does
    // nothing.
    jvm = nullptr;
    // DestroyJavaVM has waited for the Java calls; let their threads finish
    // publishing and logging before the JVM library and the log go away.
    JMethodCaller::waitForCallThreads(std::chrono::seconds(10));
    // The library is unloaded only after the call threads have had their chance to finish, because
    // they may still run code that belongs to it.
    if (jvmLibrary) {
        jvmLibrary->unload();
        jvmLibrary.reset();
    }
    Logger::get()->log(LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"unload", L"JVM destroyed");
}
