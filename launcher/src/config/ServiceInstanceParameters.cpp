/*
 * Reads the per-service ini file, named after the service inside a fixed configuration directory,
 * and keeps its Java home and JVM options for the launcher to merge. create builds the object and
 * calls read at once, so every getter sees the result of that single read. read refuses names that
 * are not a plain file name and skips a missing file; a LauncherException from reading or
 * interpreting becomes stored error text instead of propagating. interpret parses KEY=value lines
 * into locals and assigns the members after the loop, and logState reports which of these outcomes
 * happened.
 */
#include "ServiceInstanceParameters.h"

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "JvmOptionMask.h"
#include "LauncherCliConstants.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"

namespace {

const wchar_t* const CLASS_NAME = L"ServiceInstanceParameters";
const wchar_t* const KEY_JAVA_HOME = L"JAVA_HOME";
const wchar_t* const KEY_JAVA_OPT = L"JAVA_OPT";

} // namespace

std::unique_ptr<ServiceInstanceParameters> ServiceInstanceParameters::create(const std::wstring& serviceName) {
    return create(serviceName, getConfigDirectory());
}

std::unique_ptr<ServiceInstanceParameters> ServiceInstanceParameters::create(const std::wstring& serviceName,
                                                                             const std::wstring& configDirectory) {
    std::unique_ptr<ServiceInstanceParameters> parameters(new ServiceInstanceParameters(serviceName));
    // read runs before the object is handed out, so no caller ever sees it unread.
    parameters->read(configDirectory);
    return parameters;
}

const std::wstring& ServiceInstanceParameters::getConfigDirectory() {
    static const std::wstring directory = L"/etc/default/Tessaly/ZVK/";
    return directory;
}

// "a.ini" passes; "", ".", "..", "../x" and "sub/a" fail, so the name joined to the directory can
// only pick an entry directly inside it.
bool ServiceInstanceParameters::isPlainFileName(const std::wstring& serviceName) {
    return !serviceName.empty() && serviceName != L"." && serviceName != L".." &&
           serviceName.find(L'/') == std::wstring::npos;
}

ServiceInstanceParameters::ServiceInstanceParameters(const std::wstring& serviceName)
    : serviceName(serviceName), fileRead(false), nameRefused(false) {}

void ServiceInstanceParameters::read(const std::wstring& configDirectory) {
    // An empty name reads nothing and leaves filePath empty, which logState shows as
    // <unspecified>.
    if (serviceName.empty()) {
        return;
    }
    if (!isPlainFileName(serviceName)) {
        // Treated like a missing file: the name must not pick a file elsewhere.
        nameRefused = true;
        return;
    }
    // Plain concatenation, so the directory must end with a separator, as getConfigDirectory's
    // does.
    filePath = configDirectory + serviceName;
    try {
        IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
        // A missing file is not an error: error stays empty, fileRead stays false and getWarning
        // returns empty text.
        if (!fileUtils->exists(filePath)) {
            return;
        }
        std::shared_ptr<FileContent> content = fileUtils->readFile(filePath);
        interpret(*content);
        // Set only after interpret returns, so a throw leaves fileRead false with error set.
        fileRead = true;
    } catch (const LauncherException& e) {
        error = e.getMessage();
    }
}

void ServiceInstanceParameters::interpret(FileContent& content) {
    // Collected in locals and assigned at the end, so a throw mid-parse leaves the members as they
    // were at construction.
    std::wstring newJavaHome;
    std::vector<std::wstring> newJvmOptions;
    std::vector<std::wstring> newUnknownKeys;
    for (const std::wstring& rawLine : splitLines(content)) {
        std::wstring line = trim(rawLine);
        if (line.empty() || line[0] == L'#') {
            continue;
        }
        size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            continue;
        }
        // The key is not trimmed: "JAVA_HOME = /x" gives the key "JAVA_HOME " (with a space),
        // which lands in the unknown keys.
        std::wstring key = line.substr(0, equals);
        std::wstring value = line.substr(equals + 1);
        if (key == KEY_JAVA_HOME) {
            // A later JAVA_HOME line replaces an earlier one; only this value is trimmed.
            newJavaHome = trim(value);
        } else if (key == KEY_JAVA_OPT) {
            // Each JAVA_OPT line adds one option in file order, kept as written: "JAVA_OPT=
            // -Xmx1g" yields " -Xmx1g" with its leading space.
            newJvmOptions.push_back(value);
        } else if (!key.empty()) {
            newUnknownKeys.push_back(key);
        }
    }
    javaHome = newJavaHome;
    jvmOptions = newJvmOptions;
    unknownKeys = newUnknownKeys;
}

const std::wstring& ServiceInstanceParameters::getJavaHome() const {
    return javaHome;
}

const std::vector<std::wstring>& ServiceInstanceParameters::getJvmOptions() const {
    return jvmOptions;
}

bool ServiceInstanceParameters::hasParameters() const {
    return !javaHome.empty() || !jvmOptions.empty();
}

const std::wstring& ServiceInstanceParameters::getFilePath() const {
    return filePath;
}

bool ServiceInstanceParameters::isFileRead() const {
    return fileRead;
}

const std::wstring& ServiceInstanceParameters::getError() const {
    return error;
}

std::wstring ServiceInstanceParameters::getWarning() const {
    // Empty when the file was read, missing or refused; otherwise the stored error with the file
    // path.
    return error.empty() ? std::wstring() : formatMessage("IDS_SERVICE_INI_NOT_READ", filePath, error);
}

const std::vector<std::wstring>& ServiceInstanceParameters::getUnknownKeys() const {
    return unknownKeys;
}

void ServiceInstanceParameters::logState() const {
    const std::wstring fileName = filePath.empty() ? std::wstring(L"<unspecified>") : filePath;
    // Checked in this order: an error wins over a read file, and the not-found message closes the
    // remaining cases.
    if (!error.empty()) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   LocalizationSupport::getMessage("IDS_CANNOT_FIND_INI_IN_SERVICE"), L"serviceName", serviceName,
                   L"fileName", fileName, L"Exception", error);
        return;
    }
    if (fileRead) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"Reading service ini file: EOL type was detected by choosing most frequent one", L"filename",
                   fileName);
        for (const std::wstring& key : unknownKeys) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                       L"Unknown option in the service ini file", L"fileName", filePath, L"key", key);
        }
        if (!hasParameters()) {
            logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                       L"ServiceInstanceParameters: no parameters read from service ini file", L"serviceName",
                       serviceName, L"fileName", fileName);
            return;
        }
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"ServiceInstanceParameters: parameters read from service ini file:", CLI_OPTION_SERVICENAME,
                   serviceName, L"fileName", fileName, CLI_OPTION_JAVAHOME, javaHome);
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"ServiceInstanceParameters: JVM options read from service ini file:", L"options",
                   joinStrings(maskForLog(jvmOptions), L";"));
        return;
    }
    // A refused name logs this warning and then the not-found message too, with fileName
    // <unspecified> because filePath was never set.
    if (nameRefused) {
        logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"Service name is not a plain file name; the service ini file is not read", CLI_OPTION_SERVICENAME,
                   serviceName);
    }
    logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
               LocalizationSupport::getMessage("IDS_SERVICE_CONFIG_NOT_FOUND"), L"fileName", fileName);
}
