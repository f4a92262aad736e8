// The smallest host of a Java service through the JNI invocation interface:
// the baseline the launcher's start is measured against. It links nothing of
// the launcher.
//
//   bench_jni_host <libjvm.so> <class name> [JVM option ...]
//
// Loads the library, creates the JVM with the given options plus the "exit"
// and "abort" hooks the launcher registers too, calls the class's static
// start(String[]) with an empty array on the main thread and destroys the
// JVM. Exit codes: 0 done, 1 usage, 2 library not loadable, 3 JVM not
// created, 4 class or method missing, 5 the method threw.

#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CreateJavaVm = jint(JNICALL*)(JavaVM**, void**, void*);

void JNICALL exitHook(jint) {}

void JNICALL abortHook() {}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "bench_jni_host: %s\n", message.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return fail(1, "usage: bench_jni_host <libjvm.so> <class name> [JVM option ...]");
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        return fail(2, std::string("cannot load ") + argv[1] + ": " + dlerror());
    }
    auto create = reinterpret_cast<CreateJavaVm>(dlsym(library, "JNI_CreateJavaVM"));
    if (create == nullptr) {
        return fail(2, std::string(argv[1]) + " has no JNI_CreateJavaVM");
    }

    std::vector<JavaVMOption> options;
    for (int i = 3; i < argc; ++i) {
        options.push_back(JavaVMOption{argv[i], nullptr});
    }
    options.push_back(JavaVMOption{const_cast<char*>("exit"), reinterpret_cast<void*>(&exitHook)});
    options.push_back(JavaVMOption{const_cast<char*>("abort"), reinterpret_cast<void*>(&abortHook)});
    JavaVMInitArgs initArgs{};
    initArgs.version = JNI_VERSION_1_8;
    initArgs.nOptions = static_cast<jint>(options.size());
    initArgs.options = options.data();
    initArgs.ignoreUnrecognized = JNI_TRUE;

    JavaVM* jvm = nullptr;
    JNIEnv* env = nullptr;
    const jint created = create(&jvm, reinterpret_cast<void**>(&env), &initArgs);
    if (created != JNI_OK) {
        return fail(3, "JNI_CreateJavaVM returned " + std::to_string(created));
    }

    // The class name comes dotted, as the launcher takes it.
    std::string className = argv[2];
    for (char& c : className) {
        if (c == '.') {
            c = '/';
        }
    }
    int code = 0;
    jclass serviceClass = env->FindClass(className.c_str());
    jmethodID start =
        serviceClass == nullptr ? nullptr : env->GetStaticMethodID(serviceClass, "start", "([Ljava/lang/String;)V");
    if (start == nullptr) {
        env->ExceptionClear();
        code = fail(4, "cannot find " + className + ".start(String[])");
    } else {
        jclass stringClass = env->FindClass("java/lang/String");
        jobjectArray args = env->NewObjectArray(0, stringClass, nullptr);
        env->CallStaticVoidMethod(serviceClass, start, args);
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            code = fail(5, className + ".start threw");
        }
    }
    jvm->DestroyJavaVM();
    return code;
}
