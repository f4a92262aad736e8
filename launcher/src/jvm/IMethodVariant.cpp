/*
 * Implements the two ways of calling a static void method of the service class through JNI: with a
 * String[] only, or with a java.util.HashMap of properties and a String[]. Each variant first
 * checks that the method exists with its signature. It then builds the Java arguments, logs the
 * call, invokes the method and turns a pending Java exception into a
 * LauncherJavaMethodInvocationException whose text comes from describeJavaException. Every JNI
 * step that can throw is followed by failOnPendingException, so no Java exception stays pending
 * into the next JNI call.
 */
#include "IMethodVariant.h"

#include <utility>

#include "IOsUtilsFactory.h"
#include "JvmEnv.h"
#include "JvmOptionMask.h"
#include "LauncherException.h"
#include "LauncherJavaMethodInvocationException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {

const wchar_t* const SINGLE_CLASS_NAME = L"SingleArgumentMethodVariant";
const wchar_t* const TWO_CLASS_NAME = L"TwoArgumentsMethodVariant";

// Causes followed at most; also ends a chain that loops back on itself.
constexpr int MAX_CAUSE_DEPTH = 64;

// A JNI call that can throw must not leave its exception pending for the
// next call: clear it and report the call as failed (code 5).
void failOnPendingException(JvmEnv& env, const wchar_t* target) {
    // Clearing before throwing is needed because most JNI functions must not be called while an
    // exception is pending. The target names what failed in the message.
    if (env.exceptionCheck()) {
        env.exceptionClear();
        throw makeJavaInvocationError(formatMessage("IDS_CANNOT_CALL", target));
    }
}

// new String[args.size()] filled with the arguments.
JniEntity makeStringArray(JvmEnv& env, const std::vector<std::wstring>& args) {
    JNIEnv* jni = env.getEnv();
    JniClass stringClass = env.findClass("java/lang/String");
    // The array starts with all elements null and is filled below. An empty args gives a
    // String[0], which TwoArgumentsMethodVariant uses as the empty varargs part of Paths.get.
    JniEntity array =
        env.wrapLocalRef(jni->NewObjectArray(static_cast<jsize>(args.size()), stringClass.get(), nullptr));
    failOnPendingException(env, L"java.lang.String[]");
    // Example: args {"-v", "run"} gives a two-element array with "-v" at index 0 and "run" at
    // index 1, in the vector's order.
    for (size_t i = 0; i < args.size(); ++i) {
        JniEntity value = env.newString(args[i]);
        failOnPendingException(env, L"java.lang.String()");
        jni->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), static_cast<jsize>(i), value.get());
        failOnPendingException(env, L"java.lang.String[]");
    }
    return array;
}

// Turns a pending Java exception of the called method into the launcher's
// error; logs the outcome either way, as the variant's call at line.
void finishCall(JvmEnv& env, const wchar_t* variantClass, int line, const std::wstring& className,
                const std::wstring& methodName) {
    // The exception is taken as a local reference before describeJavaException clears it. The log
    // entry gets the text on lines of its own by prefixing the platform line separator.
    if (env.exceptionCheck()) {
        JniEntity throwable = env.wrapLocalRef(env.exceptionOccurred());
        const std::wstring text = describeJavaException(env, static_cast<jthrowable>(throwable.get()));
        const std::wstring& separator = IOsUtilsFactory::getInstance()->getLineSeparator();
        logMessage(Logger::get(), LOG_ERROR, variantClass, LOG_WFILE, line, L"call", L"JMethod thrown",
                   L"callingClassName", className, L"callingMethodName", methodName, L"javaExceptionMessage",
                   separator + text);
        // The log is flushed on both paths before control leaves, so the entry is written out
        // whatever the caller does next.
        Logger::get()->flush();
        throw LauncherJavaMethodInvocationException(L"Java exception while invoking " + className + L"." + methodName +
                                                    L": " + text);
    }
    logMessage(Logger::get(), LOG_INFO, variantClass, LOG_WFILE, line, L"call", L"JMethod called successfully",
               L"class", className, L"jmethod", methodName);
    Logger::get()->flush();
}

bool hasMethod(JvmEnv& env, jobject classRef, const std::wstring& className, const std::wstring& methodName,
               const char* signature) {
    // Wraps the class reference under its name and asks for a static method with this exact JNI
    // signature.
    JniClass cls = env.makeJniClass(classRef, className);
    return cls.hasStaticMethod(methodName, signature);
}

// The text of a Java string object; "null" for a null reference.
bool appendJavaString(std::wostringstream& out, JvmEnv& env, const JniEntity& text) {
    if (text.isNull()) {
        out << L"null";
        return true;
    }
    std::wstring value;
    // A failed conversion clears any pending exception and returns false, which makes the caller
    // stop writing the description.
    if (!env.getString(static_cast<jstring>(text.get()), value)) {
        env.exceptionClear();
        return false;
    }
    out << value;
    return true;
}

} // namespace

std::wstring booleanToText(bool value) {
    return value ? L"TRUE" : L"FALSE";
}

std::wstring joinProperties(const std::map<std::wstring, bool>& properties, const wchar_t* separator) {
    std::wstring result;
    // Example: {"a": true, "b": false} with ";" gives "a = TRUE;b = FALSE;", with a separator
    // after the last entry too. An empty map gives an empty string.
    for (const auto& entry : properties) {
        result += entry.first + L" = " + booleanToText(entry.second) + separator;
    }
    return result;
}

std::wstring joinProperties(const std::map<std::wstring, std::wstring>& properties, const wchar_t* separator) {
    std::wstring result;
    for (const auto& entry : properties) {
        result += entry.first + L" = " + entry.second + separator;
    }
    return result;
}

std::wstring describeJavaException(JvmEnv& env, jthrowable throwable) {
    // The pending exception is cleared first because FindClass and the method calls below cannot
    // run while one is pending. The throwable itself stays usable through its reference.
    env.exceptionClear();
    JniClass throwableClass = env.findClass("java/lang/Throwable");
    JniClass stackTraceElementClass = env.findClass("java/lang/StackTraceElement");
    std::wostringstream out;
    appendJavaExceptionDescription(out, env, throwable, throwableClass, stackTraceElementClass);
    return out.str();
}

void appendJavaExceptionDescription(std::wostringstream& out, JvmEnv& env, jthrowable throwable,
                                    JniClass& throwableClass, JniClass& stackTraceElementClass) {
    JNIEnv* jni = env.getEnv();
    const std::wstring& separator = IOsUtilsFactory::getInstance()->getLineSeparator();
    // Throwables already written, to stop at a cause chain that loops.
    std::vector<JniObject> written;
    JniObject current = throwableClass.wrapObject(throwable);
    // Each round writes one throwable: its toString, then its frames, then it moves to getCause.
    // The loop ends at a null cause, after MAX_CAUSE_DEPTH throwables, or at the first throwable
    // already written, compared by JNI identity rather than by equals.
    for (int depth = 0; depth < MAX_CAUSE_DEPTH && !current.isNull(); ++depth) {
        for (const JniObject& seen : written) {
            if (jni->IsSameObject(seen.get(), current.get())) {
                return;
            }
        }
        // The stack trace is fetched before anything is written, so a throwable whose
        // getStackTrace fails or returns null adds nothing, not even its toString.
        JniEntity stack = current.callObjectMethod("getStackTrace", "()[Ljava/lang/StackTraceElement;");
        if (env.exceptionCheck()) {
            env.exceptionClear();
            return;
        }
        if (stack.isNull()) {
            return;
        }
        const jsize count = jni->GetArrayLength(static_cast<jarray>(stack.get()));
        JniEntity text = current.callObjectMethod("toString", "()Ljava/lang/String;");
        if (env.exceptionCheck()) {
            env.exceptionClear();
            return;
        }
        // Only causes get the "Caused by: " header on a new line; the first throwable starts the
        // text.
        if (depth > 0) {
            out << separator << L"Caused by: ";
        }
        if (!appendJavaString(out, env, text)) {
            return;
        }
        // Every failure inside the frame loop returns at once, so the text ends with the frames
        // written so far and no cause is followed.
        for (jsize i = 0; i < count; ++i) {
            JniEntity element = env.wrapLocalRef(jni->GetObjectArrayElement(static_cast<jobjectArray>(stack.get()), i));
            if (env.exceptionCheck()) {
                env.exceptionClear();
                return;
            }
            JniObject frame = env.toJniObject(element, stackTraceElementClass);
            JniEntity frameText = frame.callObjectMethod("toString", "()Ljava/lang/String;");
            if (env.exceptionCheck()) {
                env.exceptionClear();
                return;
            }
            out << separator << L"    ";
            if (!appendJavaString(out, env, frameText)) {
                return;
            }
        }
        JniEntity cause = current.callObjectMethod("getCause", "()Ljava/lang/Throwable;");
        if (env.exceptionCheck()) {
            env.exceptionClear();
            return;
        }
        // current is kept in written for the identity checks of later rounds before it is replaced
        // by the cause.
        written.push_back(std::move(current));
        current = env.toJniObject(cause, throwableClass);
    }
}

SingleArgumentMethodVariant::SingleArgumentMethodVariant(std::wstring methodName, std::vector<std::wstring> args)
    : methodName(std::move(methodName)), args(std::move(args)) {}

bool SingleArgumentMethodVariant::isApplicable(JvmEnv& env, jobject classRef, const std::wstring& className) {
    // Only the name and SIGNATURE are checked; the arguments play no part.
    return hasMethod(env, classRef, className, methodName, SIGNATURE);
}

void SingleArgumentMethodVariant::call(JvmEnv& env, jobject classRef, const std::wstring& className) {
    // The array is built before the log entry, so a failure while building it means the call is
    // neither logged nor made.
    JniEntity array = makeStringArray(env, args);
    logMessage(Logger::get(), LOG_INFO, SINGLE_CLASS_NAME, LOG_WFILE, __LINE__, L"call", L"Do call JMethod", L"class",
               className, L"method", methodName, L"args", joinStrings(maskForLog(args), L";"));
    Logger::get()->flush();
    // finishCall checks, right after the call, whether the method left a Java exception pending.
    JniClass cls = env.makeJniClass(classRef, className);
    cls.callStaticVoidMethod(methodName, SIGNATURE, array.get());
    finishCall(env, SINGLE_CLASS_NAME, __LINE__, className, methodName);
}

std::wstring SingleArgumentMethodVariant::getDescription() {
    return L"SingleArgumentMethodVariant(" + methodName + L")";
}

std::wstring SingleArgumentMethodVariant::getMethodName() {
    return methodName;
}

TwoArgumentsMethodVariant::TwoArgumentsMethodVariant(std::wstring methodName, std::vector<std::wstring> args,
                                                     std::map<std::wstring, bool> booleanProperties,
                                                     std::map<std::wstring, std::wstring> pathProperties)
    : methodName(std::move(methodName)),
      args(std::move(args)),
      booleanProperties(std::move(booleanProperties)),
      pathProperties(std::move(pathProperties)) {}

bool TwoArgumentsMethodVariant::isApplicable(JvmEnv& env, jobject classRef, const std::wstring& className) {
    return hasMethod(env, classRef, className, methodName, SIGNATURE);
}

void TwoArgumentsMethodVariant::call(JvmEnv& env, jobject classRef, const std::wstring& className) {
    static const char* const PUT = "put";
    static const char* const PUT_SIGNATURE = "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;";

    JniClass mapClass = env.findClass("java/util/HashMap");
    JniEntity newMap = mapClass.newObject();
    // A failure creating the map stops the call with code 5 before any property is added.
    failOnPendingException(env, L"java.util.HashMap()");
    JniObject map = env.toJniObject(newMap, mapClass);

    JniClass booleanClass = env.findClass("java/lang/Boolean");
    // Boolean.TRUE and Boolean.FALSE are fetched once, so each property value put in the map is
    // one of those two shared objects.
    JniEntity trueValue = booleanClass.getStaticObjectField("TRUE", "Ljava/lang/Boolean;");
    JniEntity falseValue = booleanClass.getStaticObjectField("FALSE", "Ljava/lang/Boolean;");
    for (const auto& entry : booleanProperties) {
        JniEntity key = env.newString(entry.first);
        failOnPendingException(env, L"java.lang.String()");
        JniEntity previous =
            map.callObjectMethod(PUT, PUT_SIGNATURE, key.get(), entry.second ? trueValue.get() : falseValue.get());
        failOnPendingException(env, L"java.util.HashMap.put()");
    }

    JniClass pathsClass = env.findClass("java/nio/file/Paths");
    // One empty String[] serves as the second argument of every Paths.get call, so each path is
    // made from its text alone.
    JniEntity noMoreParts = makeStringArray(env, {});
    for (const auto& entry : pathProperties) {
        JniEntity key = env.newString(entry.first);
        failOnPendingException(env, L"java.lang.String()");
        JniEntity value = env.newString(entry.second);
        failOnPendingException(env, L"java.lang.String()");
        // Example: an entry {"dir", "/srv/app"} puts key "dir" with Paths.get("/srv/app") as its
        // value.
        JniEntity path = pathsClass.callStaticObjectMethod(
            "get", "(Ljava/lang/String;[Ljava/lang/String;)Ljava/nio/file/Path;", value.get(), noMoreParts.get());
        failOnPendingException(env, L"java.nio.file.Paths.get()");
        JniEntity previous = map.callObjectMethod(PUT, PUT_SIGNATURE, key.get(), path.get());
        failOnPendingException(env, L"java.util.HashMap.put()");
    }

    // The String[] is made after both property loops, and the call passes the map and then the
    // array, matching SIGNATURE.
    JniEntity array = makeStringArray(env, args);
    // Both property maps are logged in full through joinProperties, while the arguments go to the
    // log only through maskForLog.
    logMessage(Logger::get(), LOG_INFO, TWO_CLASS_NAME, LOG_WFILE, __LINE__, L"call", L"Do call JMethod", L"class",
               className, L"method", methodName, L"booleanProperties", joinProperties(booleanProperties, L";"),
               L"pathProperties", joinProperties(pathProperties, L";"), L"args", joinStrings(maskForLog(args), L";"));
    Logger::get()->flush();
    JniClass cls = env.makeJniClass(classRef, className);
    cls.callStaticVoidMethod(methodName, SIGNATURE, map.get(), array.get());
    finishCall(env, TWO_CLASS_NAME, __LINE__, className, methodName);
}

std::wstring TwoArgumentsMethodVariant::getDescription() {
    return L"TwoArgumentsMethodVariant(" + methodName + L")";
}

std::wstring TwoArgumentsMethodVariant::getMethodName() {
    return methodName;
}
