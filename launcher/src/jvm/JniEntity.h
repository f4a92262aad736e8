#pragma once

#include <jni.h>

class JniClass;

// Owns one JNI local reference of the current thread; deletes it with
// DeleteLocalRef on destruction. Movable, not copyable.
class JniEntity {
public:
    JniEntity();
    JniEntity(JNIEnv* env, jobject ref);
    JniEntity(JniEntity&& other) noexcept;
    JniEntity& operator=(JniEntity&& other) noexcept;
    JniEntity(const JniEntity&) = delete;
    JniEntity& operator=(const JniEntity&) = delete;
    virtual ~JniEntity();

    virtual bool isNull() const;
    virtual jobject get() const;
    virtual jobject getRef() const;
    // A new global reference to the object; the caller owns it.
    virtual jobject newGlobalRef() const;

    // Gives up ownership: the reference is returned and the entity is empty.
    jobject release();

protected:
    JNIEnv* env;
    jobject ref;
};

// A Java object together with the class its methods are looked up in. The
// class is not owned and must outlive the object.
class JniObject : public JniEntity {
public:
    JniObject(JNIEnv* env, JniClass* jniClass, jobject ref);
    JniObject(JniObject&& other) noexcept;
    JniObject& operator=(JniObject&& other) noexcept;
    ~JniObject() override;

    JniClass* getJniClass() const;

    // Instance calls: GetMethodID, then the call with the remaining arguments
    // passed on unchanged. A missing method (or an exception pending at the
    // lookup) is code 5 IDS_CANNOT_FIND_JMETHOD; the lookup's Java exception
    // is cleared. The call itself is not followed by an exception test.
    JniEntity callObjectMethod(const char* name, const char* signature, ...);
    jint callIntMethod(const char* name, const char* signature, ...);
    void callVoidMethod(const char* name, const char* signature, ...);

private:
    jmethodID findMethod(const char* name, const char* signature);

    JniClass* jniClass;
};
