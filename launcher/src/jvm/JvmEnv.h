#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "JniClass.h"
#include "JniEntity.h"

// The JNIEnv of the current thread for the one JVM. Either attaches the
// thread as a new named, non-daemon Java thread (and detaches it again on
// destruction) or uses the attachment the thread already has. Global
// references handed to it are deleted, in order, before the detach.
// Belongs to one thread; never copied.
class JvmEnv {
public:
    // The calling thread is not attached yet: attach it under the name.
    static std::unique_ptr<JvmEnv> createNewThread(JavaVM* jvm, const char* threadName);
    // The calling thread is attached already: use that attachment.
    static std::unique_ptr<JvmEnv> attachToExistingThread(JavaVM* jvm);
    // The environment returned by JNI_CreateJavaVM; nothing is attached or detached.
    static std::unique_ptr<JvmEnv> wrapEnv(JavaVM* jvm, JNIEnv* env);

    JvmEnv(JavaVM* jvm, const char* threadName);
    explicit JvmEnv(JavaVM* jvm);
    JvmEnv(JavaVM* jvm, JNIEnv* env);
    JvmEnv(const JvmEnv&) = delete;
    JvmEnv& operator=(const JvmEnv&) = delete;
    ~JvmEnv();

    JNIEnv* getEnv() const;
    bool isAttachedHere() const;

    // FindClass; a missing class is code 5 IDS_CANNOT_FIND_CLASS (the lookup's
    // Java exception is cleared).
    JniClass findClass(const char* name);
    // FindClass; a missing class gives a null JniClass and leaves the lookup's
    // Java exception pending for the caller to examine.
    JniClass tryFindClass(const char* name);
    JniClass tryFindClass(const std::wstring& name);
    // A local class reference made from a global one (code 21 when null).
    JniClass makeJniClass(jobject globalClassRef, const std::wstring& className);
    // The class of obj, named "java/lang/Class" (used on class objects).
    JniClass getObjectClass(jobject obj);
    // Moves the entity's reference into an object of the class.
    JniObject toJniObject(JniEntity& entity, JniClass& jniClass);
    JniEntity wrapLocalRef(jobject ref);

    jthrowable exceptionOccurred();
    bool exceptionCheck();
    void exceptionClear();

    // Deleted with DeleteGlobalRef when this object is destroyed.
    void deleteGlobalRefLater(jobject globalRef);

    // Strings without loss (UTF-16 across JNI).
    JniEntity newString(const std::wstring& text);
    // The characters of a Java string; false when they cannot be obtained.
    bool getString(jstring text, std::wstring& result);

private:
    void attachThreadToJvmThread(const char* threadName);
    void deleteGlobalRefs();
    void detach();

    JavaVM* jvm;
    JNIEnv* env;
    bool attachedHere;
    std::vector<jobject> globalRefs;
};

// The readable name of a JNI result code ("success", "unknown error", ...,
// "#bad code#" for a value JNI does not define).
const wchar_t* getJniResultText(jint code);
