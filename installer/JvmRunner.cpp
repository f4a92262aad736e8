/*
 * Loads a Java runtime into this process, runs a class's static main through JNI and tears the
 * runtime down again. JvmRunner::create loads the dependency libraries and then libjvm.so, and
 * creates the JVM. isClassExists and start both use the JNIEnv that create obtained, and each
 * wraps its references in JniRef. destroyJvm, which the destructor also calls, destroys the JVM
 * first and only then unloads the libraries. JniRef decides how to delete a reference from the
 * type the JVM reports for it, not from how the reference was obtained.
 */
#include "JvmRunner.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

// libjvm.so is loaded at run time, so JNI_CreateJavaVM is looked up by name and called through
// this pointer type.
typedef jint(JNICALL* CreateJavaVmFunction)(JavaVM** jvm, void** env, void* args);

const char* const MAIN_METHOD = "main";
// One String[] parameter and a void return. A main with any other signature is not found and gives
// IDS_CANNOT_FIND_JMETHOD.
const char* const MAIN_SIGNATURE = "([Ljava/lang/String;)V";
const char* const STRING_CLASS = "java/lang/String";

// "Internal error: "<name>" must be not empty" (code 21).
void requireSet(bool isSet, const char* name, const char* condition = " must be not empty") {
    // For example, name "method" with condition " must be not null" gives: Internal error:
    // "method" must be not null.
    if (!isSet) {
        throw makeInternalError(L"Internal error: \"" + toWide(name) + L"\"" + toWide(condition));
    }
}

// The load failure as the loader reported it.
std::wstring loadErrorOf(ILibraryHandle& handle) {
    // When the loader gave no text of its own, the system's last error text is used instead.
    const std::wstring error = handle.getLoadError();
    if (!error.empty()) {
        return error;
    }
    return lastErrorText();
}

} // namespace

JniRef::JniRef(JNIEnv* env, jobject ref) : env(env), ref(ref) {}

// release throws for a reference of invalid type, and an exception leaving a destructor would end
// the program.
JniRef::~JniRef() {
    try {
        release();
    } catch (const std::exception&) {
        // Nothing more can be done with a reference of unknown kind.
    }
}

void JniRef::release() {
    if (env == nullptr || ref == nullptr) {
        return;
    }
    // The field is cleared before the delete, so after a throw or an explicit release, a later
    // call (such as the destructor's) returns early.
    jobject held = ref;
    ref = nullptr;
    // JNIInvalidRefType, such as for a stale reference, falls to the default case.
    switch (env->GetObjectRefType(held)) {
    case JNILocalRefType:
        env->DeleteLocalRef(held);
        break;
    case JNIGlobalRefType:
        env->DeleteGlobalRef(held);
        break;
    case JNIWeakGlobalRefType:
        env->DeleteWeakGlobalRef(static_cast<jweak>(held));
        break;
    default:
        throw std::runtime_error("Illegal state: object is not a valid java reference.");
    }
}

JniEnvWrapper::JniEnvWrapper(JNIEnv* env) : env(env) {}

std::wstring JniEnvWrapper::objectToString(const JniRef& object) {
    if (!object.isSet()) {
        return std::wstring();
    }
    JniRef objectClass(env, env->FindClass("java/lang/Object"));
    jmethodID toString = objectClass.isSet() ? env->GetMethodID(static_cast<jclass>(objectClass.get()), "toString",
                                                                "()Ljava/lang/String;")
                                             : nullptr;
    if (toString == nullptr) {
        // Clears the error that a failed FindClass or GetMethodID leaves pending, so the
        // environment stays usable.
        env->ExceptionClear();
        return std::wstring();
    }
    JniRef text(env, env->CallObjectMethod(object.get(), toString));
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return std::wstring();
    }
    std::wstring result;
    if (text.isSet()) {
        jstring string = static_cast<jstring>(text.get());
        // The JVM hands out modified UTF-8, hence modifiedUtf8ToWide. A null result comes with a
        // pending exception, which is cleared.
        const char* chars = env->GetStringUTFChars(string, nullptr);
        if (chars != nullptr) {
            result = modifiedUtf8ToWide(chars);
            env->ReleaseStringUTFChars(string, chars);
        } else {
            env->ExceptionClear();
        }
    }
    // Released explicitly so that a bad reference type throws here instead of being swallowed by
    // the destructor.
    text.release();
    objectClass.release();
    return result;
}

void JNICALL JvmSystemExitHook(jint /*status*/) {
    // The JVM ends the process with the status itself.
}

std::wstring getJniErrorText(jint result) {
    switch (result) {
    case JNI_OK:
        return L"success";
    case JNI_ERR:
        return L"unknown error";
    case JNI_EDETACHED:
        return L"thread detached from the VM";
    case JNI_EVERSION:
        return L"version error";
    case JNI_ENOMEM:
        return L"not enough memory";
    case JNI_EEXIST:
        return L"VM already created";
    case JNI_EINVAL:
        return L"invalid arguments";
    default:
        return L"#bad code#";
    }
}

std::vector<std::wstring> getLibJvmSubPaths() {
    return {L"/jre/lib/amd64/server/", L"/lib/amd64/server/", L"/jre/lib/i386/server/", L"/lib/i386/server/",
            L"/lib/server/"};
}

std::wstring findLibJvm(const std::wstring& javaHome) {
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    for (const std::wstring& subPath : getLibJvmSubPaths()) {
        const std::wstring candidate = javaHome + subPath + L"libjvm.so";
        if (fileUtils->exists(candidate)) {
            return candidate;
        }
    }
    throw makeJavaNotFoundError(formatMessage("IDS_CANNOT_FIND_JVMLIB", javaHome));
}

std::unique_ptr<JvmRunner> JvmRunner::create(const JavaInfo& javaInfo, const std::vector<std::wstring>& jvmOptions,
                                             const std::wstring& classPath) {
    ISystemUtils* systemUtils = IOsUtilsFactory::getInstance()->getSystemUtils();

    // Handles loaded so far are released on every failure below.
    std::vector<std::unique_ptr<ILibraryHandle>> dependencyHandles;
    for (const std::wstring& path : javaInfo.dependencies) {
        std::unique_ptr<ILibraryHandle> handle = systemUtils->loadLibrary(path);
        // loadLibrary returns a handle even when loading fails, so failure is seen only through
        // isNull.
        if (handle->isNull()) {
            throw makeJavaNotFoundError(formatMessage("IDS_UNABLE_LOAD_JVM_DEP", path, loadErrorOf(*handle)));
        }
        dependencyHandles.push_back(std::move(handle));
    }
    std::unique_ptr<ILibraryHandle> libjvm = systemUtils->loadLibrary(javaInfo.libJvmPath);
    if (libjvm->isNull()) {
        throw makeJavaNotFoundError(formatMessage("IDS_UNABLE_LOAD_LIBJVM", javaInfo.libJvmPath, loadErrorOf(*libjvm)));
    }
    CreateJavaVmFunction createJavaVm = reinterpret_cast<CreateJavaVmFunction>(libjvm->getSymbol("JNI_CreateJavaVM"));
    if (createJavaVm == nullptr) {
        throw makeJavaNotFoundError(formatMessage("IDS_LIBJVM_NO_CREATE_FN", javaInfo.libJvmPath));
    }

    // The class path goes after all the user's options.
    std::vector<std::wstring> allOptions(jvmOptions);
    allOptions.push_back(L"-Djava.class.path=" + classPath);
    std::vector<std::string> utf8Options;
    utf8Options.reserve(allOptions.size());
    for (const std::wstring& option : allOptions) {
        utf8Options.push_back(toUtf8(option));
    }
    // "exit" is always options[0], so two JVM options give three entries and nOptions 3.
    // optionString points into exitOption and utf8Options, so both must outlive the createJavaVm
    // call.
    std::string exitOption = "exit";
    std::vector<JavaVMOption> options(utf8Options.size() + 1);
    options[0].optionString = &exitOption[0];
    // The hook travels in extraInfo of the "exit" option, and the JVM calls it on System.exit.
    options[0].extraInfo = reinterpret_cast<void*>(&JvmSystemExitHook);
    for (size_t i = 0; i < utf8Options.size(); ++i) {
        options[i + 1].optionString = &utf8Options[i][0];
        options[i + 1].extraInfo = nullptr;
    }
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // Unrecognized option strings beginning with -X or _ are then ignored instead of failing
    // creation.
    args.ignoreUnrecognized = JNI_TRUE;

    JavaVM* jvm = nullptr;
    JNIEnv* env = nullptr;
    const jint result = createJavaVm(&jvm, reinterpret_cast<void**>(&env), &args);
    if (result != JNI_OK) {
        // The JVM's own version is not known here: the Java home stands in
        // the message's first place.
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CREATE_JVM_INSTANCE", javaInfo.javaHome,
                                                    javaInfo.libJvmPath, static_cast<int>(result),
                                                    getJniErrorText(result)));
    }

    // The handles leave their unique_ptrs only after the JVM exists. From here on, JvmRunner owns
    // them and deletes them.
    std::vector<ILibraryHandle*> dependencies;
    for (std::unique_ptr<ILibraryHandle>& handle : dependencyHandles) {
        dependencies.push_back(handle.release());
    }
    return std::unique_ptr<JvmRunner>(new JvmRunner(new JniEnvWrapper(env), jvm, libjvm.release(), dependencies));
}

JvmRunner::JvmRunner(JniEnvWrapper* env, JavaVM* jvm, ILibraryHandle* libjvm, std::vector<ILibraryHandle*> dependencies)
    : env(env), jvm(jvm), libjvm(libjvm), dependencies(std::move(dependencies)) {}

JvmRunner::~JvmRunner() {
    // Runs first, so the JVM is gone before any library handle is deleted.
    destroyJvm();
    for (ILibraryHandle* handle : dependencies) {
        delete handle;
    }
    delete libjvm;
    delete env;
}

bool JvmRunner::isClassExists(const std::string& className) {
    JNIEnv* jni = env->get();
    JniRef cls(jni, jni->FindClass(className.c_str()));
    if (!cls.isSet()) {
        // The lookup's NoClassDefFoundError is dropped so the JVM stays usable.
        jni->ExceptionClear();
        return false;
    }
    // Deleting the local reference at once keeps repeated probes from piling up local references.
    cls.release();
    return true;
}

bool JvmRunner::start(const std::string& mainClass, const std::vector<std::wstring>& arguments) {
    JNIEnv* jni = env->get();

    JniRef stringClass(jni, jni->FindClass(STRING_CLASS));
    // Cleared before the check, so a pending error from the lookup does not disturb the JNI calls
    // that follow.
    jni->ExceptionClear();
    if (!stringClass.isSet()) {
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_CLASS", STRING_CLASS));
    }
    // The elements start as null and are then set one per argument.
    JniRef array(jni, jni->NewObjectArray(static_cast<jsize>(arguments.size()), static_cast<jclass>(stringClass.get()),
                                          nullptr));
    if (!array.isSet()) {
        jni->ExceptionClear();
        throw makeJavaInvocationError(LocalizationSupport::getMessage("IDS_REF_MUST_BE_NOT_NULL"));
    }
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Modified UTF-8, so characters outside the BMP arrive intact.
        JniRef argument(jni, jni->NewStringUTF(toModifiedUtf8(arguments[i]).c_str()));
        if (!argument.isSet()) {
            jni->ExceptionClear();
            throw makeJavaInvocationError(LocalizationSupport::getMessage("IDS_REF_MUST_BE_NOT_NULL"));
        }
        jni->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i), argument.get());
        // Each argument's local reference is deleted within the loop, so a long argument list does
        // not exhaust the thread's local reference capacity.
        argument.release();
    }

    JniRef clazz(jni, jni->FindClass(mainClass.c_str()));
    jni->ExceptionClear();
    if (!clazz.isSet()) {
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_CLASS", mainClass));
    }
    jmethodID method = jni->GetStaticMethodID(static_cast<jclass>(clazz.get()), MAIN_METHOD, MAIN_SIGNATURE);
    jni->ExceptionClear();
    if (method == nullptr) {
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_JMETHOD", MAIN_METHOD, mainClass));
    }

    // requireSet turns a missing class, method or array into an internal error (code 21) before
    // the call.
    const std::function<void(JniEnvWrapper&)> callMain = [&clazz, method, &array](JniEnvWrapper& wrapper) {
        requireSet(clazz.isSet(), "clazz");
        requireSet(method != nullptr, "method", " must be not null");
        requireSet(array.isSet(), "array");
        wrapper.get()->CallStaticVoidMethod(static_cast<jclass>(clazz.get()), method, array.get());
    };
    callMain(*env);

    // Any exception that escaped main is a failure, whatever its toString
    // gives; ExceptionDescribe puts it and its stack trace on stderr.
    bool succeeded = true;
    // main's return value cannot show failure, so a pending exception is the only failure signal.
    if (jni->ExceptionCheck()) {
        succeeded = false;
        // The throwable is taken only to release its reference after describing it.
        JniRef throwable(jni, jni->ExceptionOccurred());
        jni->ExceptionDescribe();
        jni->ExceptionClear();
        throwable.release();
    }
    clazz.release();
    array.release();
    stringClass.release();
    return succeeded;
}

void JvmRunner::destroyJvm() {
    // Nulled afterwards, so a second call, such as the destructor's after an explicit destroyJvm,
    // does not destroy the JVM twice.
    if (jvm != nullptr) {
        jvm->DestroyJavaVM();
        jvm = nullptr;
    }
    if (libjvm != nullptr) {
        // libjvm is only unloaded here; the destructor deletes its handle.
        libjvm->unload();
    }
    // The dependencies are unloaded after libjvm, the reverse of the order create loaded them in.
    for (ILibraryHandle* handle : dependencies) {
        handle->unload();
    }
    for (ILibraryHandle* handle : dependencies) {
        delete handle;
    }
    // Emptied so a later call, or the destructor, finds no handles to touch again.
    dependencies.clear();
}
