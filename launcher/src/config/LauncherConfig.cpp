/*
 * Reads launcher.yml from the executable's directory in start mode and turns it into a
 * LauncherConfig holding scalar settings, JVM options, main class arguments, banner texts and a
 * minimal Java version. load finds the directory; loadFromDirectory reads the file and turns any
 * LauncherException into the failed form; parse builds a YAML tree that parseDocument walks below
 * the root key "launcher-parameters". Scalar, list and banner values pass through resolveValue,
 * which substitutes placeholders from a PlaceholderContext built once per read. List items are
 * taken from the siblings that follow their key, and items indented under the key only produce a
 * warning.
 */
#include "LauncherConfig.h"

#include <algorithm>
#include <set>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "JvmOptionMask.h"
#include "LauncherCliConstants.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "LogMessage.h"
#include "StringUtils.h"
#include "YamlParser.h"

namespace {

const wchar_t* const CLASS_NAME = L"LauncherConfig";
const char* const ROOT_KEY = "launcher-parameters";

// Built on first use. Values of these keys are stored as text in values under the same names,
// widened, which is how the getters below find them.
const std::set<std::string>& scalarKeys() {
    static const std::set<std::string> keys = {"work-dir",   "service-name", "java-home",  "pid-file", "log-file",
                                               "class-path", "module-path",  "main-class", "daemon",   "quiet"};
    return keys;
}

const char* const KEY_JVM_OPTS = "jvm-opts";
const char* const KEY_MAIN_CLASS_ARGS = "main-class-args";
const char* const KEY_BANNER = "banner";
const char* const KEY_MINIMAL_JAVA_VERSION = "minimal-java-version";

const wchar_t* const PLACEHOLDER_ENV_PATH = L"${env.path}";
const wchar_t* const PLACEHOLDER_INSTANCE_ROOT = L"${instance.root}";
const wchar_t* const PLACEHOLDER_LAUNCHER_DIR = L"${launcher.dir}";
const wchar_t* const PLACEHOLDER_LAUNCHER_PID = L"${launcher.pid}";
const wchar_t* const PLACEHOLDER_LAUNCHER_VERSION = L"${launcher.version}";
const wchar_t* const PLACEHOLDER_LAUNCHER_ARCH = L"${launcher.arch}";
const wchar_t* const LAUNCHER_ARCH = L"x86-64";

// The default applies to the empty and failed forms and when the key is absent; the lowest and
// highest values bound an inclusive range.
const int DEFAULT_MINIMAL_JAVA_VERSION = 8;
const int LOWEST_MINIMAL_JAVA_VERSION = 8;
const int HIGHEST_MINIMAL_JAVA_VERSION = 65535;

// Both helpers throw the configuration error built by makeConfigError, which loadFromDirectory
// catches and keeps as error text and exit code.
[[noreturn]] void throwUnknownField(const std::wstring& fileName, const std::wstring& key) {
    throw makeConfigError(formatMessage("IDS_FILE_FORMAT_UNKNOWN_FIELD", fileName, key.c_str()));
}

[[noreturn]] void throwWrongStructure(const std::wstring& fileName) {
    throw makeConfigError(formatMessage("IDS_FILE_FORMAT_WRONG_STRUCTURE", fileName));
}

// Lines indented deeper than a list key become the key's children, which the
// list never takes: the usual YAML style of writing the items. The key line's
// own end-of-line comment is a child too and loses nothing.
bool hasIndentedItems(const YamlNode* key) {
    // Any child that is not a comment counts, so a key whose only child is its own end-of-line
    // comment gives no warning.
    for (const YamlNode* child = key->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getType() != YamlNodeType::Comment) {
            return true;
        }
    }
    return false;
}

} // namespace

PlaceholderContext::PlaceholderContext(const std::wstring& instanceRoot, const std::wstring& launcherDirectory,
                                       const std::wstring& filePath)
    : instanceRoot(instanceRoot),
      launcherDirectory(launcherDirectory),
      filePath(filePath),
      pathEnv(IOsUtilsFactory::getInstance()->getProcessUtils()->getEnv(L"PATH")) {}

std::unique_ptr<LauncherConfig> LauncherConfig::load(const std::wstring& instanceRoot, bool startMode) {
    // Stop mode never touches the file system: the empty form with an empty file name.
    if (!startMode) {
        return createEmpty(std::wstring());
    }
    // A failure to find the executable's directory is not a configuration
    // error: it reaches the caller.
    std::wstring directory = IOsUtilsFactory::getInstance()->getProcessUtils()->getExecutableDirectory();
    return loadFromDirectory(directory, instanceRoot, startMode);
}

std::unique_ptr<LauncherConfig> LauncherConfig::loadFromDirectory(const std::wstring& directory,
                                                                  const std::wstring& instanceRoot, bool startMode) {
    if (!startMode) {
        return createEmpty(std::wstring());
    }
    // A missing file is not an error: the empty form keeps the path, with isFileRead and hasError
    // both false.
    const std::wstring path = directory + L"/launcher.yml";
    // Only LauncherException is turned into the failed form, with its message and code; other
    // exceptions reach the caller.
    try {
        IFileUtils* fileUtils = IOsUtilsFactory::getInstance()->getFileUtils();
        if (!fileUtils->exists(path)) {
            return createEmpty(path);
        }
        std::shared_ptr<FileContent> content = fileUtils->readFile(path);
        PlaceholderContext context(instanceRoot, directory, path);
        // parse expects NUL-ended text.
        return parse(reinterpret_cast<const char*>(content->getData()), context);
    } catch (const LauncherException& e) {
        return createFailed(path, e.getMessage(), e.getCode());
    }
}

std::unique_ptr<LauncherConfig> LauncherConfig::createEmpty(const std::wstring& fileName) {
    return std::unique_ptr<LauncherConfig>(new LauncherConfig(fileName, std::wstring(), 0));
}

std::unique_ptr<LauncherConfig> LauncherConfig::createFailed(const std::wstring& fileName, const std::wstring& error,
                                                             int exitCode) {
    return std::unique_ptr<LauncherConfig>(new LauncherConfig(fileName, error, exitCode));
}

std::unique_ptr<LauncherConfig> LauncherConfig::parse(const char* text, const PlaceholderContext& context) {
    // The tree is freed when parse returns; the result holds only strings copied out of it.
    std::unique_ptr<YamlNode> tree = parseYaml(text);
    return parseDocument(tree.get(), context);
}

// The read form: fileRead is true and error stays empty, so hasError is false and the exit code is
// 0.
LauncherConfig::LauncherConfig(const std::wstring& fileName, std::map<std::wstring, std::wstring> values,
                               std::vector<std::wstring> jvmOptions, std::vector<std::wstring> mainClassArgs,
                               std::map<std::wstring, std::wstring> banner, int minimalJavaVersion,
                               const std::wstring& minimalJavaVersionText, std::vector<std::wstring> warnings)
    : values(std::move(values)),
      jvmOptions(std::move(jvmOptions)),
      mainClassArgs(std::move(mainClassArgs)),
      fileName(fileName),
      fileRead(true),
      minimalJavaVersion(minimalJavaVersion),
      minimalJavaVersionText(minimalJavaVersionText),
      exitCode(0),
      banner(std::move(banner)),
      warnings(std::move(warnings)) {}

// With an empty error (createEmpty) hasError is false; fileRead is false in both forms.
LauncherConfig::LauncherConfig(const std::wstring& fileName, const std::wstring& error, int exitCode)
    : fileName(fileName),
      fileRead(false),
      minimalJavaVersion(DEFAULT_MINIMAL_JAVA_VERSION),
      error(error),
      exitCode(exitCode) {}

std::unique_ptr<LauncherConfig> LauncherConfig::parseDocument(const YamlNode* tree, const PlaceholderContext& context) {
    const std::wstring& fileName = context.filePath;
    // An empty document is reported as an unknown field named "root".
    if (tree == nullptr) {
        throwUnknownField(fileName, L"root");
    }
    // The root must be a mapping entry named "launcher-parameters"; the error names its key, or an
    // empty key when the root is not a mapping entry.
    if (tree->getType() != YamlNodeType::MappingEntry || tree->getKey() != ROOT_KEY) {
        std::string key = tree->getType() == YamlNodeType::MappingEntry ? tree->getKey() : std::string();
        throwUnknownField(fileName, toWide(key));
    }

    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> jvmOptions;
    std::vector<std::wstring> mainClassArgs;
    std::map<std::wstring, std::wstring> banner;
    int minimalJavaVersion = DEFAULT_MINIMAL_JAVA_VERSION;
    // The text is kept next to the number so that logging shows the value as written: "+11" stays
    // "+11" while the number is 11.
    std::wstring minimalJavaVersionText = toWString(static_cast<long>(DEFAULT_MINIMAL_JAVA_VERSION));
    std::vector<std::wstring> warnings;

    const YamlNode* node = tree->getFirstChild();
    while (node != nullptr) {
        if (node->getType() == YamlNodeType::Comment) {
            node = node->getNextSibling();
            continue;
        }
        // List keys take their following sequence items through readList, so a sequence item seen
        // here follows a key that takes no list, such as a scalar key.
        if (node->getType() == YamlNodeType::SequenceItem) {
            throwWrongStructure(fileName);
        }
        const std::string key = node->getKey();
        if (scalarKeys().count(key) != 0) {
            // A repeated scalar key replaces the earlier value.
            values[toWide(key)] = resolveValue(node->getValue(), context);
            node = node->getNextSibling();
        } else if (key == KEY_JVM_OPTS || key == KEY_MAIN_CLASS_ARGS) {
            // The warning names the key, so it repeats only when the same list key appears twice
            // with indented items; the duplicate check keeps one copy.
            if (hasIndentedItems(node)) {
                const std::wstring warning =
                    formatMessage("IDS_FILE_FORMAT_INDENTED_LIST_ITEMS", fileName, toWide(key).c_str());
                if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) {
                    warnings.push_back(warning);
                }
            }
            // readList returns the first node after the items, so the loop goes on from there
            // without advancing again. For "jvm-opts:" followed by "- -Xmx1g" and "- -Dx=1" at the
            // key's indentation, both items are appended and node becomes the next key; a repeated
            // list key appends to the same vector.
            node = readList(node->getNextSibling(), key == KEY_JVM_OPTS ? jvmOptions : mainClassArgs, context);
        } else if (key == KEY_MINIMAL_JAVA_VERSION) {
            const std::string text = node->getValue();
            minimalJavaVersion = parseMinimalJavaVersion(text, fileName);
            minimalJavaVersionText = toWide(text);
            node = node->getNextSibling();
        } else if (key == KEY_BANNER) {
            // Unlike list items, banner entries are the children of the banner key.
            readBanner(node->getFirstChild(), banner, context);
            node = node->getNextSibling();
        } else {
            throwUnknownField(fileName, toWide(key));
        }
    }
    return std::unique_ptr<LauncherConfig>(
        new LauncherConfig(fileName, std::move(values), std::move(jvmOptions), std::move(mainClassArgs),
                           std::move(banner), minimalJavaVersion, minimalJavaVersionText, std::move(warnings)));
}

const YamlNode* LauncherConfig::readList(const YamlNode* first, std::vector<std::wstring>& list,
                                         const PlaceholderContext& context) {
    // Items at the key's own indentation are the key's siblings.
    const YamlNode* node = first;
    // A comment between items ends the list; parseDocument then skips the comment and rejects the
    // next item as wrong structure.
    while (node != nullptr && node->getType() == YamlNodeType::SequenceItem) {
        list.push_back(resolveValue(node->getValue(), context));
        node = node->getNextSibling();
    }
    return node;
}

void LauncherConfig::readBanner(const YamlNode* first, std::map<std::wstring, std::wstring>& banner,
                                const PlaceholderContext& context) {
    for (const YamlNode* node = first; node != nullptr; node = node->getNextSibling()) {
        // Every child must be a mapping entry; a comment under banner is rejected as wrong
        // structure too.
        if (node->getType() != YamlNodeType::MappingEntry) {
            throwWrongStructure(context.filePath);
        }
        banner[toWide(node->getKey())] = resolveValue(node->getValue(), context);
    }
}

int LauncherConfig::parseMinimalJavaVersion(const std::string& text, const std::wstring& fileName) {
    // An optional sign, then at least one digit and nothing else; an empty text or a lone sign is
    // invalid.
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    bool valid = pos < text.size();
    long value = 0;
    for (; valid && pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') {
            valid = false;
        } else if (value <= HIGHEST_MINIMAL_JAVA_VERSION) {
            value = value * 10 + (text[pos] - '0');
        }
    }
    // Any negative value, and "-0", falls below the lowest version and is rejected.
    if (negative) {
        value = -value;
    }
    if (!valid || value < LOWEST_MINIMAL_JAVA_VERSION || value > HIGHEST_MINIMAL_JAVA_VERSION) {
        throw makeConfigError(formatMessage("IDS_FILE_FORMAT_UNKNOWN_JAVA_VERSION", fileName, toWide(text)));
    }
    return static_cast<int>(value);
}

std::wstring LauncherConfig::replaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with) {
    std::wstring result = text;
    size_t pos = 0;
    while ((pos = result.find(what, pos)) != std::wstring::npos) {
        result.replace(pos, what.size(), with);
        // Skipping past the inserted text keeps it from being searched again, so a replacement
        // that contains what does not loop.
        pos += with.size();
    }
    return result;
}

std::wstring LauncherConfig::resolveValue(const std::string& value, const PlaceholderContext& context) {
    const std::wstring written = toWide(value);
    std::wstring result = written;
    // The check runs on the text as written, before any substitution, and the error quotes that
    // text.
    if (result.find(PLACEHOLDER_INSTANCE_ROOT) != std::wstring::npos && context.instanceRoot.empty()) {
        throw makeConfigError(formatMessage("IDS_INSTANCE_IN_FILE_BUT_NOT_IN_CLI", context.filePath, written));
    }
    // Later replacements scan the text already substituted, so a placeholder inside the instance
    // root or PATH value is replaced as well.
    result = replaceAll(result, PLACEHOLDER_INSTANCE_ROOT, context.instanceRoot);
    result = replaceAll(result, PLACEHOLDER_ENV_PATH, context.pathEnv);
    result = replaceAll(result, PLACEHOLDER_LAUNCHER_DIR, context.launcherDirectory);
    // The process ID is asked for only when the placeholder occurs.
    if (result.find(PLACEHOLDER_LAUNCHER_PID) != std::wstring::npos) {
        const long pid = IOsUtilsFactory::getInstance()->getProcessUtils()->getPid();
        result = replaceAll(result, PLACEHOLDER_LAUNCHER_PID, toWString(pid));
    }
    result = replaceAll(result, PLACEHOLDER_LAUNCHER_VERSION, LAUNCHER_VERSION);
    result = replaceAll(result, PLACEHOLDER_LAUNCHER_ARCH, LAUNCHER_ARCH);
    return result;
}

std::wstring LauncherConfig::getValue(const std::wstring& key) const {
    auto it = values.find(key);
    // An absent key and an empty value both give an empty text.
    return it == values.end() ? std::wstring() : it->second;
}

std::wstring LauncherConfig::getWorkDir() const {
    return getValue(L"work-dir");
}

std::wstring LauncherConfig::getServiceName() const {
    return getValue(L"service-name");
}

std::wstring LauncherConfig::getJavaHome() const {
    return getValue(L"java-home");
}

std::wstring LauncherConfig::getPidFile() const {
    return getValue(L"pid-file");
}

std::wstring LauncherConfig::getLogFile() const {
    return getValue(L"log-file");
}

std::wstring LauncherConfig::getClassPath() const {
    return getValue(L"class-path");
}

std::wstring LauncherConfig::getModulePath() const {
    return getValue(L"module-path");
}

std::wstring LauncherConfig::getMainClass() const {
    return getValue(L"main-class");
}

bool LauncherConfig::isQuiet() const {
    // Any other text, such as "True" or "yes", counts as false.
    return getValue(L"quiet") == L"true";
}

const std::vector<std::wstring>& LauncherConfig::getJvmOptions() const {
    return jvmOptions;
}

const std::vector<std::wstring>& LauncherConfig::getMainClassArgs() const {
    return mainClassArgs;
}

const std::map<std::wstring, std::wstring>& LauncherConfig::getBanner() const {
    return banner;
}

int LauncherConfig::getMinimalJavaVersion() const {
    return minimalJavaVersion;
}

const std::wstring& LauncherConfig::getMinimalJavaVersionText() const {
    return minimalJavaVersionText;
}

const std::vector<std::wstring>& LauncherConfig::getWarnings() const {
    return warnings;
}

const std::wstring& LauncherConfig::getFileName() const {
    return fileName;
}

bool LauncherConfig::isFileRead() const {
    return fileRead;
}

bool LauncherConfig::hasError() const {
    return !error.empty();
}

const std::wstring& LauncherConfig::getError() const {
    return error;
}

int LauncherConfig::getExitCode() const {
    return exitCode;
}

void LauncherConfig::logState() const {
    // A read file logs its settings, options and warnings; option lists pass through maskForLog
    // before being joined with ";".
    if (fileRead) {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"Launcher parameters file read:", L"fileName", fileName, CLI_OPTION_WORKDIR, getWorkDir(),
                   CLI_OPTION_SERVICENAME, getServiceName(), CLI_OPTION_PIDFILE, getPidFile(), CLI_OPTION_CLOG,
                   getLogFile(), CLI_SWITCH_QUIET, isQuiet());
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"Java parameters:",
                   CLI_OPTION_JAVAHOME, getJavaHome(), CLI_OPTION_JCLASSPATH, getClassPath(), CLI_OPTION_JMODULEPATH,
                   getModulePath(), CLI_OPTION_JIFACECLASS, getMainClass(), L"minimalJavaVersion",
                   minimalJavaVersionText);
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"JVM options:", L"options",
                   joinStrings(maskForLog(jvmOptions), L";"));
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"main class arguments:",
                   L"options", joinStrings(maskForLog(mainClassArgs), L";"));
        for (const std::wstring& warning : warnings) {
            logMessage(Logger::get(), LOG_WARN, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", warning, L"fileName",
                       fileName);
        }
    } else if (hasError()) {
        logMessage(Logger::get(), LOG_ERROR, CLASS_NAME, LOG_WFILE, __LINE__, L"logState", L"Cannot read file",
                   L"fileName", fileName, L"errors", error);
    } else {
        logMessage(Logger::get(), LOG_INFO, CLASS_NAME, LOG_WFILE, __LINE__, L"logState",
                   L"No launcher parameters file read.", L"fileName", fileName);
    }
}
