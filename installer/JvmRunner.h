#pragma once

#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "ILibraryHandle.h"
#include "JavaInfo.h"

// One JNI reference together with the environment it belongs to.
class JniRef {
public:
    JniRef() = default;
    JniRef(JNIEnv* env, jobject ref);
    // Releases the reference; errors are swallowed here (call release to see them).
    ~JniRef();
    JniRef(const JniRef&) = delete;
    JniRef& operator=(const JniRef&) = delete;

    jobject get() const { return ref; }
    bool isSet() const { return ref != nullptr; }
    // Deletes the reference according to its type (local, global, weak global)
    // and clears it; any other type throws std::runtime_error.
    void release();

private:
    JNIEnv* env = nullptr;
    jobject ref = nullptr;
};

// The JNI environment of the thread that created the JVM.
class JniEnvWrapper {
public:
    explicit JniEnvWrapper(JNIEnv* env);
    JNIEnv* get() const { return env; }
    // The object's toString(); "" for an empty holder, a null result or when
    // toString throws (its exception is described and cleared).
    std::wstring objectToString(const JniRef& object);

private:
    JNIEnv* env;
};

// The installer's in-process JVM. Every call must come from the thread that
// called create.
class JvmRunner {
public:
    // Loads the dependency libraries and libjvm.so, creates the JVM with the
    // "exit" hook, the options and "-Djava.class.path=" + classPath (last).
    // Errors: IDS_UNABLE_LOAD_JVM_DEP, IDS_UNABLE_LOAD_LIBJVM,
    // IDS_LIBJVM_NO_CREATE_FN (code 4), IDS_CANNOT_CREATE_JVM_INSTANCE (code 5).
    static std::unique_ptr<JvmRunner> create(const JavaInfo& javaInfo, const std::vector<std::wstring>& jvmOptions,
                                             const std::wstring& classPath);
    ~JvmRunner();
    JvmRunner(const JvmRunner&) = delete;
    JvmRunner& operator=(const JvmRunner&) = delete;

    // className in JNI form, such as "javafx/application/Application".
    bool isClassExists(const std::string& className);
    // Calls the static main(String[]) of mainClass (JNI form) with the
    // arguments. true when it returned without a Java exception; a Java
    // exception is described on standard error and gives false.
    // Errors: IDS_CANNOT_FIND_CLASS, IDS_CANNOT_FIND_JMETHOD,
    // IDS_REF_MUST_BE_NOT_NULL (code 5).
    bool start(const std::string& mainClass, const std::vector<std::wstring>& arguments);
    // DestroyJavaVM (waits for the non-daemon Java threads), then unloads.
    void destroyJvm();

private:
    JvmRunner(JniEnvWrapper* env, JavaVM* jvm, ILibraryHandle* libjvm, std::vector<ILibraryHandle*> dependencies);

    JniEnvWrapper* env;
    JavaVM* jvm;
    ILibraryHandle* libjvm;
    std::vector<ILibraryHandle*> dependencies;
};

// The JVM's "exit" hook: does nothing, the JVM then ends the process itself.
void JNICALL JvmSystemExitHook(jint status);

// Readable name of a JNI result code; "#bad code#" for an unknown one.
std::wstring getJniErrorText(jint result);
// Directories under a Java home searched for libjvm.so, in order.
std::vector<std::wstring> getLibJvmSubPaths();
// The first existing <home><subpath>libjvm.so; none: IDS_CANNOT_FIND_JVMLIB (code 4).
std::wstring findLibJvm(const std::wstring& javaHome);
