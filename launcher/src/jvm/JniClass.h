#pragma once

#include <jni.h>

#include <string>

#include "JniEntity.h"

// A local reference to a Java class with its name in JNI form (slashes).
// Movable, not copyable; the reference is deleted on destruction.
class JniClass {
public:
    // FindClass of the name; a class that is not found leaves isNull true and
    // the lookup's Java exception pending.
    JniClass(JNIEnv* env, const std::string& name);
    // Takes ownership of a local class reference; null is code 21.
    JniClass(JNIEnv* env, jclass cls, const std::string& name);
    JniClass(JniClass&& other) noexcept;
    JniClass& operator=(JniClass&& other) noexcept;
    JniClass(const JniClass&) = delete;
    JniClass& operator=(const JniClass&) = delete;
    ~JniClass();

    bool isNull() const;
    jclass get() const;
    jclass getRef() const;
    const std::string& getName() const;
    // A new global reference to the class; the caller owns it.
    jobject newGlobalRef() const;

    // An object of this class holding a new local reference to obj.
    JniObject wrapObject(jobject obj);

    // Static calls: GetStaticMethodID, then the call with the remaining
    // arguments. A failed lookup is code 5 IDS_CANNOT_FIND_JMETHOD (its Java
    // exception cleared); the call is not followed by an exception test.
    JniEntity callStaticObjectMethod(const char* name, const char* signature, ...);
    void callStaticVoidMethod(const char* name, const char* signature, ...);
    void callStaticVoidMethod(const std::wstring& name, const char* signature, ...);
    // A new object made by the constructor without arguments.
    JniEntity newObject();
    // A failed lookup is code 5 with the bare key IDS_CANNOT_FIND_JFIELD.
    JniEntity getStaticObjectField(const char* name, const char* typeSignature);
    // Whether the class has the static method; never leaves an exception pending.
    bool hasStaticMethod(const std::wstring& name, const char* signature);

private:
    jmethodID findStaticMethod(const std::string& name, const char* signature);

    JNIEnv* env;
    jclass cls;
    std::string name;
};
