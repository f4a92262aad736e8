#pragma once

#include <memory>
#include <string>
#include <vector>

class FileContent;

// The per-service ini file as the parameter merge sees it.
class IServiceInstanceParameters {
public:
    virtual const std::wstring& getJavaHome() const = 0;
    virtual const std::vector<std::wstring>& getJvmOptions() const = 0;
    virtual void logState() const = 0;

protected:
    // Owners hold and destroy the concrete class.
    ~IServiceInstanceParameters() = default;
};

// The service ini file "/etc/default/Tessaly/ZVK/<service name>": key=value
// lines with JAVA_HOME (the last one wins) and JAVA_OPT (one JVM option per
// line), "#" comment lines, LF, CR LF or CR line ends. Problems with the file
// never stop the launcher: the values stay empty, the technical log records
// why, and a file that is there but cannot be read is also named in a
// warning for the console (getWarning).
class ServiceInstanceParameters final : public IServiceInstanceParameters {
public:
    // Reads the file of the service at once; never throws a LauncherException.
    static std::unique_ptr<ServiceInstanceParameters> create(const std::wstring& serviceName);
    // The same with another directory (ending in '/') in place of the system one.
    static std::unique_ptr<ServiceInstanceParameters> create(const std::wstring& serviceName,
                                                             const std::wstring& configDirectory);

    // "/etc/default/Tessaly/ZVK/"
    static const std::wstring& getConfigDirectory();

    // A name the ini file may have: not empty, not "." or "..", no '/'. Any
    // other name could reach a file outside the configuration directory.
    static bool isPlainFileName(const std::wstring& serviceName);

    ~ServiceInstanceParameters() = default;

    const std::wstring& getJavaHome() const override;
    const std::vector<std::wstring>& getJvmOptions() const override;
    void logState() const override;

    bool hasParameters() const;
    const std::wstring& getFilePath() const;
    bool isFileRead() const;
    const std::wstring& getError() const;
    // The line to show on standard error when the file is there but could not
    // be read (its settings are then absent): names the file and the reason.
    // Empty when the file was read, or when there is none (the common case).
    std::wstring getWarning() const;
    const std::vector<std::wstring>& getUnknownKeys() const;

    // Interprets the lines of an ini file's content (rewrites its CR bytes).
    void interpret(FileContent& content);

private:
    explicit ServiceInstanceParameters(const std::wstring& serviceName);

    void read(const std::wstring& configDirectory);

    std::wstring serviceName;
    std::wstring javaHome;
    std::vector<std::wstring> jvmOptions;
    std::wstring filePath;
    bool fileRead;
    std::wstring error;
    std::vector<std::wstring> unknownKeys;
    bool nameRefused;
};
