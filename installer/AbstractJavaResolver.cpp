/*
 * Chooses the Java home to run from at most two candidates: the absolute JAVA_HOME, then the home
 * above the first executable java found on PATH. resolve tries them in that order and keeps the
 * first whose libjvm is 64-bit. It collects the other libraries so that the error can list them.
 * getJavaHomeCandidates reads both sources eagerly instead. All file-system and environment access
 * goes through the IOsUtilsFactory singleton.
 */
#include "AbstractJavaResolver.h"

#include "IOsUtilsFactory.h"
#include "JvmRunner.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

JavaInfo AbstractJavaResolver::resolve() {
    std::vector<std::wstring> thirtyTwoBitLibraries;
    JavaInfo chosen;
    // An empty candidate means that source gave nothing. A non-64-bit library is recorded for the
    // error message.
    auto choose = [&chosen, &thirtyTwoBitLibraries](const std::wstring& candidate) {
        if (candidate.empty()) {
            return false;
        }
        const std::wstring libJvm = findLibJvm(candidate);
        if (is64BitLibrary(libJvm)) {
            chosen = JavaInfo{candidate, libJvm, {}};
            return true;
        }
        thirtyTwoBitLibraries.push_back(libJvm);
        return false;
    };
    // PATH is searched, and so read, only when JAVA_HOME gives no 64-bit
    // Java: a PATH value the run never needs cannot end it.
    if (choose(getJavaHomeCandidateFromEnvironment()) || choose(getJavaHomeCandidateFromPath())) {
        return chosen;
    }
    // Empty here means both candidates were empty, since any non-empty one either returns true or
    // adds a library.
    if (thirtyTwoBitLibraries.empty()) {
        throwJavaNotFound();
    }
    // For example, two 32-bit libraries /a/libjvm.so and /b/libjvm.so are named as
    // "/a/libjvm.so;/b/libjvm.so".
    throw makeJavaNotFoundError(
        formatMessage("IDS_JVMLOAD_LIB_BAD_ARCH_EXPECTED_64", joinWithSeparator(thirtyTwoBitLibraries, L";")));
}

// Unlike resolve, this always reads PATH, even when JAVA_HOME is set.
std::vector<std::wstring> AbstractJavaResolver::getJavaHomeCandidates() {
    std::vector<std::wstring> candidates;
    const std::wstring fromEnvironment = getJavaHomeCandidateFromEnvironment();
    if (!fromEnvironment.empty()) {
        candidates.push_back(fromEnvironment);
    }
    const std::wstring fromPath = getJavaHomeCandidateFromPath();
    if (!fromPath.empty()) {
        candidates.push_back(fromPath);
    }
    if (candidates.empty()) {
        throwJavaNotFound();
    }
    return candidates;
}

std::wstring AbstractJavaResolver::getJavaHomeCandidateFromEnvironment() {
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    const std::wstring home = getJavaHomeFromEnvironment();
    if (home.empty()) {
        return home;
    }
    // A JAVA_HOME that is set but is not a directory is an error; there is no fallback to PATH.
    if (!fileUtils->isDirectory(home)) {
        throw makeJavaNotFoundError(formatMessage("IDS_BAD_JAVA_HOME", home));
    }
    return fileUtils->getAbsolutePath(home);
}

std::wstring AbstractJavaResolver::getJavaHomeCandidateFromPath() {
    IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
    const std::wstring found = findJavaHome();
    // A PATH result that is not a directory is dropped silently, unlike a bad JAVA_HOME.
    if (found.empty() || !fileUtils->isDirectory(found)) {
        return std::wstring();
    }
    return fileUtils->getAbsolutePath(found);
}

std::wstring AbstractJavaResolver::getJavaHomeFromEnvironment() {
    return IOsUtilsFactory::getInstance()->getProcessUtils()->getEnv(L"JAVA_HOME");
}

std::wstring AbstractJavaResolver::findJavaHome() {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    IFileUtils* fileUtils = factory->getFileUtils();
    const std::wstring path = factory->getProcessUtils()->getEnv(L"PATH");
    // Entries are tried in PATH order, and the first usable one wins.
    for (const std::wstring& entry : split(path, fileUtils->getPathListSeparator())) {
        const std::wstring candidate = entry + fileUtils->getPathSeparator() + getJavaExecutableName();
        // Entries that cannot be examined (missing, a file, no permission) and
        // anything but an executable regular file are skipped.
        if (!fileUtils->isExecutableFile(candidate)) {
            continue;
        }
        // For a PATH entry /usr/bin whose java links to /opt/jdk/bin/java, resolved is
        // /opt/jdk/bin/java, binDirectory is /opt/jdk/bin, and the home returned is /opt/jdk.
        const std::wstring resolved = fileUtils->getCanonicalPath(candidate);
        if (resolved.empty()) {
            continue;
        }
        const std::wstring binDirectory = fileUtils->getParentPath(resolved);
        if (binDirectory.empty()) {
            continue;
        }
        // A bin directory directly under "/" gives "", which the caller treats as not found.
        return fileUtils->getParentPath(binDirectory);
    }
    return std::wstring();
}

void AbstractJavaResolver::throwJavaNotFound() {
    throw makeJavaNotFoundError(LocalizationSupport::getMessage("IDS_JVMLOAD_JAVA_NOT_FOUND"));
}

bool is64BitLibrary(const std::wstring& libraryPath) {
    // Exactly 1 counts; 0 and any other value mean not 64-bit.
    return IOsUtilsFactory::getInstance()->getFileUtils()->getBinaryType(libraryPath) == 1;
}

std::wstring joinWithSeparator(const std::vector<std::wstring>& items, const std::wstring& separator) {
    std::wstring result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += items[i];
    }
    return result;
}
