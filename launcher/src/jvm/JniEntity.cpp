/*
 * Wraps JNI local references so that the owning entity deletes each one on destruction, and moves
 * hand a reference on by nulling the source. JniObject adds a borrowed JniClass for method lookup.
 * Its calls resolve the ID through findMethod, which throws before any call is made, then pass the
 * variadic arguments as a va_list to the matching Call...MethodV.
 */
#include "JniEntity.h"

#include <cstdarg>
#include <utility>

#include "JniClass.h"
#include "JniStrings.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

JniEntity::JniEntity() : env(nullptr), ref(nullptr) {}

JniEntity::JniEntity(JNIEnv* env, jobject ref) : env(env), ref(ref) {}

// Only ref is cleared; the moved-from entity keeps env, and its destructor then has nothing to
// delete.
JniEntity::JniEntity(JniEntity&& other) noexcept : env(other.env), ref(other.ref) {
    other.ref = nullptr;
}

JniEntity& JniEntity::operator=(JniEntity&& other) noexcept {
    if (this != &other) {
        // The reference held before the assignment is deleted with this entity's own env before
        // the other's is taken; a self-move skips this so a held reference is not deleted.
        if (ref != nullptr) {
            env->DeleteLocalRef(ref);
        }
        env = other.env;
        ref = other.ref;
        other.ref = nullptr;
    }
    return *this;
}

JniEntity::~JniEntity() {
    if (ref != nullptr) {
        env->DeleteLocalRef(ref);
    }
}

bool JniEntity::isNull() const {
    return ref == nullptr;
}

jobject JniEntity::get() const {
    return ref;
}

jobject JniEntity::getRef() const {
    return ref;
}

jobject JniEntity::newGlobalRef() const {
    // Null stays null without a JNI call; the global reference is separate from the local one,
    // which this entity still deletes on destruction.
    return ref == nullptr ? nullptr : env->NewGlobalRef(ref);
}

jobject JniEntity::release() {
    jobject result = ref;
    ref = nullptr;
    return result;
}

JniObject::JniObject(JNIEnv* env, JniClass* jniClass, jobject ref) : JniEntity(env, ref), jniClass(jniClass) {}

// other.jniClass is read after the base move, which only clears ref, so the class pointer is still
// intact.
JniObject::JniObject(JniObject&& other) noexcept : JniEntity(std::move(other)), jniClass(other.jniClass) {}

JniObject& JniObject::operator=(JniObject&& other) noexcept {
    JniEntity::operator=(std::move(other));
    jniClass = other.jniClass;
    return *this;
}

JniObject::~JniObject() = default;

JniClass* JniObject::getJniClass() const {
    return jniClass;
}

jmethodID JniObject::findMethod(const char* name, const char* signature) {
    // GetMethodID expects modified UTF-8, so the name is re-encoded; an ASCII name passes
    // unchanged.
    jmethodID id = env->GetMethodID(jniClass->get(), utf8ToModifiedUtf8(name).c_str(), signature);
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_FIND_JMETHOD", name, jniClass->getName().c_str()));
    }
    return id;
}

JniEntity JniObject::callObjectMethod(const char* name, const char* signature, ...) {
    jmethodID id = findMethod(name, signature);
    va_list args;
    va_start(args, signature);
    jobject result = env->CallObjectMethodV(ref, id, args);
    va_end(args);
    // A Java null result gives an empty entity, for which isNull is true.
    return JniEntity(env, result);
}

jint JniObject::callIntMethod(const char* name, const char* signature, ...) {
    jmethodID id = findMethod(name, signature);
    va_list args;
    va_start(args, signature);
    jint result = env->CallIntMethodV(ref, id, args);
    va_end(args);
    return result;
}

void JniObject::callVoidMethod(const char* name, const char* signature, ...) {
    jmethodID id = findMethod(name, signature);
    va_list args;
    va_start(args, signature);
    env->CallVoidMethodV(ref, id, args);
    va_end(args);
}
