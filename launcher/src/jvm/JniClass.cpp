/*
 * Wraps a JNI local class reference together with the JNIEnv it belongs to and a UTF-8 name used
 * in error messages. The wrapper owns the local reference: it deletes it when destroyed or
 * overwritten, and a move hands it over by nulling the source. Method and field lookups convert
 * names to modified UTF-8, clear any pending Java exception and throw an invocation error when the
 * lookup fails. hasStaticMethod is the variant that does not throw. Calls forward their variadic
 * arguments to the JNI "V" functions and return results wrapped in JniEntity.
 */
#include "JniClass.h"

#include <cstdarg>
#include <utility>

#include "JniStrings.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

// When FindClass fails it returns null and leaves an exception pending; the object is then null,
// and callers check isNull.
JniClass::JniClass(JNIEnv* env, const std::string& name)
    : env(env), cls(env->FindClass(utf8ToModifiedUtf8(name).c_str())), name(name) {}

JniClass::JniClass(JNIEnv* env, jclass cls, const std::string& name) : env(env), cls(cls), name(name) {
    if (cls == nullptr) {
        throw makeInternalError(L"Illegal Argument: JniClass cannot be constructed with a null givenClass");
    }
}

// The source is nulled so that only one of the two objects deletes the local reference.
JniClass::JniClass(JniClass&& other) noexcept : env(other.env), cls(other.cls), name(other.name) {
    other.cls = nullptr;
}

JniClass& JniClass::operator=(JniClass&& other) noexcept {
    if (this != &other) {
        // The object's own reference is deleted before it takes over the other's, so that
        // reference does not leak.
        if (cls != nullptr) {
            env->DeleteLocalRef(cls);
        }
        env = other.env;
        cls = other.cls;
        name = other.name;
        other.cls = nullptr;
    }
    return *this;
}

JniClass::~JniClass() {
    if (cls != nullptr) {
        env->DeleteLocalRef(cls);
    }
}

bool JniClass::isNull() const {
    return cls == nullptr;
}

jclass JniClass::get() const {
    return cls;
}

jclass JniClass::getRef() const {
    return cls;
}

const std::string& JniClass::getName() const {
    return name;
}

// The caller owns the returned global reference; a null class gives null.
jobject JniClass::newGlobalRef() const {
    return cls == nullptr ? nullptr : env->NewGlobalRef(cls);
}

JniObject JniClass::wrapObject(jobject obj) {
    // A fresh local reference makes the JniObject independent of obj's own reference.
    return JniObject(env, this, obj == nullptr ? nullptr : env->NewLocalRef(obj));
}

jmethodID JniClass::findStaticMethod(const std::string& methodName, const char* signature) {
    jmethodID id = env->GetStaticMethodID(cls, utf8ToModifiedUtf8(methodName).c_str(), signature);
    // The check covers both a null ID and a pending NoSuchMethodError; the exception is cleared
    // before the error is thrown.
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_JMETHOD", methodName.c_str(), name.c_str()));
    }
    return id;
}

JniEntity JniClass::callStaticObjectMethod(const char* methodName, const char* signature, ...) {
    jmethodID id = findStaticMethod(methodName, signature);
    va_list args;
    va_start(args, signature);
    // A pending exception from the Java call is not checked here; callers test exceptionCheck
    // afterwards.
    jobject result = env->CallStaticObjectMethodV(cls, id, args);
    va_end(args);
    return JniEntity(env, result);
}

void JniClass::callStaticVoidMethod(const char* methodName, const char* signature, ...) {
    jmethodID id = findStaticMethod(methodName, signature);
    va_list args;
    va_start(args, signature);
    env->CallStaticVoidMethodV(cls, id, args);
    va_end(args);
}

void JniClass::callStaticVoidMethod(const std::wstring& methodName, const char* signature, ...) {
    // The wide name is converted to UTF-8 here and to modified UTF-8 inside findStaticMethod.
    jmethodID id = findStaticMethod(toUtf8(methodName), signature);
    va_list args;
    va_start(args, signature);
    env->CallStaticVoidMethodV(cls, id, args);
    va_end(args);
}

JniEntity JniClass::newObject() {
    // Looks up the no-argument constructor.
    jmethodID id = env->GetMethodID(cls, "<init>", "()V");
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_JMETHOD", "<init>", name.c_str()));
    }
    return JniEntity(env, env->NewObject(cls, id));
}

JniEntity JniClass::getStaticObjectField(const char* fieldName, const char* typeSignature) {
    jfieldID id = env->GetStaticFieldID(cls, utf8ToModifiedUtf8(fieldName).c_str(), typeSignature);
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_JFIELD", fieldName, name.c_str()));
    }
    return JniEntity(env, env->GetStaticObjectField(cls, id));
}

bool JniClass::hasStaticMethod(const std::wstring& methodName, const char* signature) {
    if (cls == nullptr) {
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, wideToModifiedUtf8(methodName).c_str(), signature);
    // A failed lookup gives false instead of an error, after the pending exception has been
    // cleared.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    return id != nullptr;
}
