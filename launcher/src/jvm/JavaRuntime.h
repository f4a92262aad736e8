#pragma once

// What the launcher relies on in a Java runtime's libjvm.so: the JNI
// invocation interface (JNI_CreateJavaVM, DestroyJavaVM, GetEnv,
// AttachCurrentThread, DetachCurrentThread) and the native interface of
// jni.h, version 1.8.

#include <jni.h>

// The JNI version asked for on creation, GetEnv and AttachCurrentThread.
constexpr jint LAUNCHER_JNI_VERSION = 0x10008;

// Exported by libjvm.so; looked up by name after loading the library.
constexpr const char* JNI_CREATE_JAVA_VM_SYMBOL = "JNI_CreateJavaVM";
using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** vm, void** env, void* initArgs);

// Functions the runtime calls through the "exit" and "abort" creation options.
using JvmExitHookFunction = void(JNICALL*)(jint exitCode);
using JvmAbortHookFunction = void(JNICALL*)();

// HotSpot suspends and resumes threads with SIGUSR2 unless this environment
// variable names another signal; the launcher keeps SIGUSR2 for fast stop.
constexpr const char* JAVA_SUSPEND_RESUME_SIGNAL_VARIABLE = "_JAVA_SR_SIGNUM";
constexpr const char* JAVA_SUSPEND_RESUME_SIGNAL_DEFAULT = "40";
