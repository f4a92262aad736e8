#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class YamlNode;

// What the placeholders of one launcher.yml read stand for.
struct PlaceholderContext {
    // Reads PATH from the environment for "${env.path}".
    PlaceholderContext(const std::wstring& instanceRoot, const std::wstring& launcherDirectory,
                       const std::wstring& filePath);

    std::wstring instanceRoot;      // the command line's --instance value, possibly empty
    std::wstring launcherDirectory; // the executable's directory
    std::wstring filePath;          // the file being read
    std::wstring pathEnv;           // PATH at construction; empty when unset
};

// launcher.yml next to the launcher executable: defaults for the start mode
// under the top-level key "launcher-parameters". Read once per run (start
// mode only); a failure to read or interpret the file is kept as error text
// and exit code, never thrown.
class LauncherConfig {
public:
    // The configuration of this run: <executable directory>/launcher.yml in
    // start mode; the empty form in stop mode (the file is not looked at).
    static std::unique_ptr<LauncherConfig> load(const std::wstring& instanceRoot, bool startMode);
    // The same for the launcher.yml in directory.
    static std::unique_ptr<LauncherConfig> loadFromDirectory(const std::wstring& directory,
                                                             const std::wstring& instanceRoot, bool startMode);
    // No file: only the file name (may be empty) and version 8.
    static std::unique_ptr<LauncherConfig> createEmpty(const std::wstring& fileName);
    // A failed read: file name, error text and exit code; version 8.
    static std::unique_ptr<LauncherConfig> createFailed(const std::wstring& fileName, const std::wstring& error,
                                                        int exitCode);
    // Interprets the NUL-ended text of a launcher.yml; throws LauncherException
    // (code 2) for syntax and content errors.
    static std::unique_ptr<LauncherConfig> parse(const char* text, const PlaceholderContext& context);

    // A UTF-8 value as wide text with its placeholders substituted; a
    // "${instance.root}" without an instance root is a configuration error.
    static std::wstring resolveValue(const std::string& value, const PlaceholderContext& context);
    // Replaces every occurrence of what; the search resumes after each inserted text.
    static std::wstring replaceAll(const std::wstring& text, const std::wstring& what, const std::wstring& with);

    LauncherConfig(const LauncherConfig&) = delete;
    LauncherConfig& operator=(const LauncherConfig&) = delete;

    // The value of a scalar key; empty when the key is absent.
    std::wstring getValue(const std::wstring& key) const;
    std::wstring getWorkDir() const;
    std::wstring getServiceName() const;
    std::wstring getJavaHome() const;
    std::wstring getPidFile() const;
    std::wstring getLogFile() const;
    std::wstring getClassPath() const;
    std::wstring getModulePath() const;
    std::wstring getMainClass() const;
    // quiet is exactly "true".
    bool isQuiet() const;

    const std::vector<std::wstring>& getJvmOptions() const;
    const std::vector<std::wstring>& getMainClassArgs() const;
    // Banner texts by language key (a locale name, a language or "default").
    const std::map<std::wstring, std::wstring>& getBanner() const;
    int getMinimalJavaVersion() const;
    const std::wstring& getMinimalJavaVersionText() const;
    // Texts of what the file holds but the reader does not take, such as list
    // items indented deeper than their key; the read goes on without them.
    const std::vector<std::wstring>& getWarnings() const;

    const std::wstring& getFileName() const;
    bool isFileRead() const;
    bool hasError() const;
    const std::wstring& getError() const;
    int getExitCode() const;

    void logState() const;

private:
    // The read form.
    LauncherConfig(const std::wstring& fileName, std::map<std::wstring, std::wstring> values,
                   std::vector<std::wstring> jvmOptions, std::vector<std::wstring> mainClassArgs,
                   std::map<std::wstring, std::wstring> banner, int minimalJavaVersion,
                   const std::wstring& minimalJavaVersionText, std::vector<std::wstring> warnings);
    // The empty and the failed form.
    LauncherConfig(const std::wstring& fileName, const std::wstring& error, int exitCode);

    static std::unique_ptr<LauncherConfig> parseDocument(const YamlNode* tree, const PlaceholderContext& context);
    static const YamlNode* readList(const YamlNode* first, std::vector<std::wstring>& list,
                                    const PlaceholderContext& context);
    static void readBanner(const YamlNode* first, std::map<std::wstring, std::wstring>& banner,
                           const PlaceholderContext& context);
    static int parseMinimalJavaVersion(const std::string& text, const std::wstring& fileName);

    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> jvmOptions;
    std::vector<std::wstring> mainClassArgs;
    std::wstring fileName;
    bool fileRead;
    int minimalJavaVersion;
    std::wstring minimalJavaVersionText;
    std::wstring error;
    int exitCode;
    std::map<std::wstring, std::wstring> banner;
    std::vector<std::wstring> warnings;
};
