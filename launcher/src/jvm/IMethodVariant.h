#pragma once

#include <jni.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

class JvmEnv;
class JniClass;

// One calling convention of a static void method of the service class.
class IMethodVariant {
public:
    // Whether the class has the static method with this variant's name and
    // signature; never leaves a Java exception pending.
    virtual bool isApplicable(JvmEnv& env, jobject classRef, const std::wstring& className) = 0;
    // Calls the method; a Java exception becomes a
    // LauncherJavaMethodInvocationException (code 5), a failed lookup a
    // LauncherException with code 5.
    virtual void call(JvmEnv& env, jobject classRef, const std::wstring& className) = 0;
    // Variant class name, "(", method name, ")".
    virtual std::wstring getDescription() = 0;
    virtual std::wstring getMethodName() = 0;
    virtual ~IMethodVariant() = default;
};

// static void name(String[] args)
class SingleArgumentMethodVariant : public IMethodVariant {
public:
    static constexpr const char* SIGNATURE = "([Ljava/lang/String;)V";

    SingleArgumentMethodVariant(std::wstring methodName, std::vector<std::wstring> args);

    bool isApplicable(JvmEnv& env, jobject classRef, const std::wstring& className) override;
    void call(JvmEnv& env, jobject classRef, const std::wstring& className) override;
    std::wstring getDescription() override;
    std::wstring getMethodName() override;

private:
    std::wstring methodName;
    std::vector<std::wstring> args;
};

// static void name(java.util.Map properties, String[] args); the map is a
// java.util.HashMap with the boolean properties as java.lang.Boolean and the
// path properties as java.nio.file.Path objects.
class TwoArgumentsMethodVariant : public IMethodVariant {
public:
    static constexpr const char* SIGNATURE = "(Ljava/util/Map;[Ljava/lang/String;)V";

    TwoArgumentsMethodVariant(std::wstring methodName, std::vector<std::wstring> args,
                              std::map<std::wstring, bool> booleanProperties,
                              std::map<std::wstring, std::wstring> pathProperties);

    bool isApplicable(JvmEnv& env, jobject classRef, const std::wstring& className) override;
    void call(JvmEnv& env, jobject classRef, const std::wstring& className) override;
    std::wstring getDescription() override;
    std::wstring getMethodName() override;

private:
    std::wstring methodName;
    std::vector<std::wstring> args;
    std::map<std::wstring, bool> booleanProperties;
    std::map<std::wstring, std::wstring> pathProperties;
};

// The Java exception text: toString of the throwable, one line per stack
// frame ("    " + frame), then "Caused by: " and the same for each cause.
// Clears the pending exception first.
std::wstring describeJavaException(JvmEnv& env, jthrowable throwable);
void appendJavaExceptionDescription(std::wostringstream& out, JvmEnv& env, jthrowable throwable,
                                    JniClass& throwableClass, JniClass& stackTraceElementClass);

// "TRUE" or "FALSE".
std::wstring booleanToText(bool value);
// Every entry as key + " = " + value + separator, in key order.
std::wstring joinProperties(const std::map<std::wstring, bool>& properties, const wchar_t* separator);
std::wstring joinProperties(const std::map<std::wstring, std::wstring>& properties, const wchar_t* separator);
