/*
 * Holds the JNIEnv for one thread, got in one of three ways: attaching a detached thread under a
 * name, reusing an existing attachment, or wrapping an env given from outside.
 * attachThreadToJvmThread chooses between the first two from GetEnv's result and from whether a
 * name was passed. It records in attachedHere whether the destructor must detach. Classes,
 * entities and strings are made through the held env, so they belong to this thread. Global
 * references queued with deleteGlobalRefLater are released in the destructor while that env is
 * still usable.
 */
#include "JvmEnv.h"

#include "JavaRuntime.h"
#include "JniStrings.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {
const wchar_t* const CLASS_NAME = L"JvmEnv";
}

std::unique_ptr<JvmEnv> JvmEnv::createNewThread(JavaVM* jvm, const char* threadName) {
    if (threadName == nullptr) {
        // The name marks the attach-new mode in attachThreadToJvmThread; without one the
        // constructor would demand an existing attachment instead.
        throw makeInternalError(L"Illegal argument: must create calling thread with a nonnull name");
    }
    return std::unique_ptr<JvmEnv>(new JvmEnv(jvm, threadName));
}

std::unique_ptr<JvmEnv> JvmEnv::attachToExistingThread(JavaVM* jvm) {
    return std::unique_ptr<JvmEnv>(new JvmEnv(jvm));
}

std::unique_ptr<JvmEnv> JvmEnv::wrapEnv(JavaVM* jvm, JNIEnv* env) {
    return std::unique_ptr<JvmEnv>(new JvmEnv(jvm, env));
}

JvmEnv::JvmEnv(JavaVM* jvm, const char* threadName) : jvm(jvm), env(nullptr), attachedHere(false) {
    if (jvm == nullptr) {
        throw makeInternalError(L"JvmEnv illegal state: jvm must not be null");
    }
    if (threadName == nullptr) {
        throw makeInternalError(L"Illegal argument: must create calling thread with a nonnull name");
    }
    attachThreadToJvmThread(threadName);
}

JvmEnv::JvmEnv(JavaVM* jvm) : jvm(jvm), env(nullptr), attachedHere(false) {
    if (jvm == nullptr) {
        throw makeInternalError(L"JvmEnv illegal state: jvm must not be null");
    }
    attachThreadToJvmThread(nullptr);
}

// env is taken as given; with attachedHere false, the destructor never detaches a thread it did
// not attach.
JvmEnv::JvmEnv(JavaVM* jvm, JNIEnv* env) : jvm(jvm), env(env), attachedHere(false) {
    if (jvm == nullptr) {
        throw makeInternalError(L"JvmEnv illegal state: jvm must not be null");
    }
}

JvmEnv::~JvmEnv() {
    // Global references are deleted first because DeleteGlobalRef needs this thread's env, which
    // DetachCurrentThread ends for a thread attached here.
    deleteGlobalRefs();
    if (attachedHere) {
        detach();
    }
}

void JvmEnv::attachThreadToJvmThread(const char* threadName) {
    void* current = nullptr;
    // GetEnv answers without attaching: JNI_OK with the env when the thread is attached,
    // JNI_EDETACHED when not, and JNI_EVERSION when the version is not supported.
    const jint result = jvm->GetEnv(&current, LAUNCHER_JNI_VERSION);
    if (result == JNI_EVERSION) {
        Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"attachThreadToJvmThread",
                           L"Cannot attache native thread to JVM thread. Version error.");
        throw makeJavaInvocationError(LocalizationSupport::getMessage("IDS_CANNOT_ATTACH_NATIVE_THREAD_TO_JVM_THREAD"));
    }
    if (result == JNI_EDETACHED) {
        // A null name means attachToExistingThread, which requires an existing attachment, so a
        // detached thread is refused here instead of being attached.
        if (threadName == nullptr) {
            throw makeInternalError(L"Illegal thread state: JvmEnv::attachToExistingThread() was called but current "
                                    L"thread is detached from a JVM thread");
        }
        JavaVMAttachArgs attachArgs;
        attachArgs.version = LAUNCHER_JNI_VERSION;
        attachArgs.name = const_cast<char*>(threadName);
        // A null group puts the new Java thread in the JVM's default thread group.
        attachArgs.group = nullptr;
        void* attached = nullptr;
        if (jvm->AttachCurrentThread(&attached, &attachArgs) != JNI_OK || attached == nullptr) {
            Logger::get()->log(LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"attachThreadToJvmThread",
                               L"Cannot attache native thread to JVM thread. Detached.");
            throw makeOsError(LocalizationSupport::getMessage("IDS_CANNOT_ATTACH_NATIVE_THREAD_TO_JVM_THREAD"));
        }
        env = static_cast<JNIEnv*>(attached);
        attachedHere = true;
        return;
    }
    // A name means createNewThread, which expects a detached thread; an attached one is refused
    // instead of being reused.
    if (threadName != nullptr) {
        throw makeInternalError(L"Illegal thread state: JvmEnv::createNewThread() was called but current thread is "
                                L"already attached to a JVM thread");
    }
    env = static_cast<JNIEnv*>(current);
    // The existing attachment was not made here, so this object will not detach it.
    attachedHere = false;
}

void JvmEnv::deleteGlobalRefs() {
    for (jobject globalRef : globalRefs) {
        if (globalRef != nullptr) {
            env->DeleteGlobalRef(globalRef);
        }
    }
    globalRefs.clear();
}

void JvmEnv::detach() {
    jvm->DetachCurrentThread();
    attachedHere = false;
}

JNIEnv* JvmEnv::getEnv() const {
    return env;
}

bool JvmEnv::isAttachedHere() const {
    return attachedHere;
}

JniClass JvmEnv::findClass(const char* name) {
    JniClass result(env, name);
    if (result.isNull()) {
        // Clearing before the throw leaves no Java exception pending for later JNI calls on this
        // thread; the null JniClass is destroyed during the throw.
        env->ExceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_CLASS", name));
    }
    return result;
}

JniClass JvmEnv::tryFindClass(const char* name) {
    return JniClass(env, name);
}

JniClass JvmEnv::tryFindClass(const std::wstring& name) {
    return JniClass(env, toUtf8(name));
}

JniClass JvmEnv::makeJniClass(jobject globalClassRef, const std::wstring& className) {
    // A new local reference lets the JniClass delete its own reference on destruction, while the
    // global one stays with whoever holds it.
    jobject local = globalClassRef == nullptr ? nullptr : env->NewLocalRef(globalClassRef);
    return JniClass(env, static_cast<jclass>(local), toUtf8(className));
}

JniClass JvmEnv::getObjectClass(jobject obj) {
    return JniClass(env, obj == nullptr ? nullptr : env->GetObjectClass(obj), "java/lang/Class");
}

JniObject JvmEnv::toJniObject(JniEntity& entity, JniClass& jniClass) {
    // release empties the entity, so only the JniObject deletes the reference; jniClass is kept by
    // address and must outlive the result.
    return JniObject(env, &jniClass, entity.release());
}

JniEntity JvmEnv::wrapLocalRef(jobject ref) {
    return JniEntity(env, ref);
}

jthrowable JvmEnv::exceptionOccurred() {
    return env->ExceptionOccurred();
}

bool JvmEnv::exceptionCheck() {
    return env->ExceptionCheck() == JNI_TRUE;
}

void JvmEnv::exceptionClear() {
    env->ExceptionClear();
}

void JvmEnv::deleteGlobalRefLater(jobject globalRef) {
    // Null entries are accepted here and skipped when the list is deleted.
    globalRefs.push_back(globalRef);
}

JniEntity JvmEnv::newString(const std::wstring& text) {
    return JniEntity(env, newJavaString(env, text));
}

bool JvmEnv::getString(jstring text, std::wstring& result) {
    return javaStringToWide(env, text, result);
}

const wchar_t* getJniResultText(jint code) {
    switch (code) {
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
        // Any value outside the seven JNI result codes listed above lands here.
        return L"#bad code#";
    }
}
