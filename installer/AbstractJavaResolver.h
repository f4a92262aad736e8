#pragma once

#include "IJavaResolver.h"

class AbstractJavaResolver : public IJavaResolver {
public:
    // The first candidate with a 64-bit libjvm.so. A candidate without any
    // libjvm.so ends the search with IDS_CANNOT_FIND_JVMLIB (code 4); only
    // 32-bit libraries give IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_64 (code 4).
    JavaInfo resolve() override;
    // JAVA_HOME (must be a directory: else IDS_BAD_JAVA_HOME, code 4), then
    // the home found through PATH; none: throwJavaNotFound. resolve takes the
    // same candidates one at a time, so that PATH is read only when the
    // search comes to it.
    std::vector<std::wstring> getJavaHomeCandidates() override;
    std::wstring getJavaHomeFromEnvironment() override;
    // The directory above the one holding the real (symbolic links resolved)
    // java executable found first on PATH; "" when none. A PATH that is not
    // valid UTF-8 is refused (IDS_ENV_HAS_INVALID_VALUE, code 2).
    std::wstring findJavaHome() override;
    // IDS_JVMLOAD_JAVA_NOT_FOUND, code 4.
    [[noreturn]] void throwJavaNotFound() override;

protected:
    ~AbstractJavaResolver() = default;

private:
    // The absolute JAVA_HOME; "" when unset or empty. Not a directory:
    // IDS_BAD_JAVA_HOME (code 4).
    std::wstring getJavaHomeCandidateFromEnvironment();
    // The absolute home findJavaHome gives when it is a directory; "" otherwise.
    std::wstring getJavaHomeCandidateFromPath();
};

// getBinaryType of the library is 1 (64-bit ELF); its errors propagate.
bool is64BitLibrary(const std::wstring& libraryPath);
std::wstring joinWithSeparator(const std::vector<std::wstring>& items, const std::wstring& separator);
