/*
 * Finds libjvm.so under a Java home by trying fixed sub-paths in order and returning the first
 * file that exists. When none exists it throws a Java-not-found error with the localized
 * IDS_CANNOT_FIND_JVMLIB message.
 */
#include "JavaLibResolver.h"

#include "IFileUtils.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

std::wstring JavaLibResolver::resolve(const std::wstring& javaHome) {
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    for (const std::wstring& subPath : getLibJvmSubPaths()) {
        // Joined as text: a home ending in '/' gives "//", which is harmless.
        std::wstring candidate = javaHome + subPath + L"libjvm.so";
        if (fileUtils->exists(candidate)) {
            return candidate;
        }
    }
    throw makeJavaNotFoundError(LocalizationSupport::getMessage("IDS_CANNOT_FIND_JVMLIB"));
}

std::vector<std::wstring> JavaLibResolver::resolveDependencies(const std::wstring&) {
    return {};
}

bool JavaLibResolver::hasError() const {
    return !error.empty();
}

const std::wstring& JavaLibResolver::getLastError() const {
    return error;
}

// Built once on first use and shared by every call. For a home "/opt/jdk" the first candidate
// tried is "/opt/jdk/jre/lib/amd64/server/libjvm.so".
const std::vector<std::wstring>& JavaLibResolver::getLibJvmSubPaths() {
    static const std::vector<std::wstring> subPaths = {
        L"/jre/lib/amd64/server/",
        L"/lib/amd64/server/",
        L"/lib/server/",
    };
    return subPaths;
}
