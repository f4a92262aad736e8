/*
 * Guards relative Java home, JVM library and instance root paths. A relative path is checked
 * against the start directory through startDirectoryAllowed, and a refusal becomes a
 * RelativeJavaPathRefused carrying a localized message.
 */
#include "RelativeJavaPath.h"

#include <utility>

#include "LocalizationSupport.h"
#include "SafeOpen.h"
#include "StringUtils.h"

RelativeJavaPathRefused::RelativeJavaPathRefused(std::wstring message) : LauncherOsException(std::move(message)) {}

RelativeJavaPathRefused::RelativeJavaPathRefused(const RelativeJavaPathRefused& other) = default;

RelativeJavaPathRefused::~RelativeJavaPathRefused() = default;

void requireStartDirectoryForRelativePath(const std::wstring& path, JavaPathKind kind) {
    // An empty path counts as not relative, so neither it nor an absolute path is checked.
    if (path.empty() || path[0] == L'/') {
        return;
    }
    std::wstring reason;
    std::string here;
    if (!startDirectoryAllowed(reason, here)) {
        // The message key follows the kind; any kind other than JavaHome and JvmLibrary gets the
        // instance root key.
        const char* key = kind == JavaPathKind::JavaHome     ? "IDS_RELATIVE_JAVA_HOME_REFUSED"
                          : kind == JavaPathKind::JvmLibrary ? "IDS_RELATIVE_JVM_LIBRARY_REFUSED"
                                                             : "IDS_RELATIVE_INSTANCE_ROOT_REFUSED";
        throw RelativeJavaPathRefused(formatMessage(key, path, toWide(here), reason));
    }
}

RelativeJavaPathRefused withoutWorkDirectory(const RelativeJavaPathRefused& refusal) {
    return RelativeJavaPathRefused(refusal.getMessage() +
                                   LocalizationSupport::getMessage("IDS_RELATIVE_PATH_WITHOUT_WORK_DIRECTORY"));
}
