/*
 * Supplies the Java launcher name to the shared resolution logic.
 */
#include "LinuxJavaResolver.h"

std::wstring LinuxJavaResolver::getJavaExecutableName() {
    return L"java";
}

JavaInfo resolveJava() {
    LinuxJavaResolver resolver;
    return resolver.resolve();
}
