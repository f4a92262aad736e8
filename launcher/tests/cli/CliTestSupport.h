#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

// The process-wide message catalogue the command line needs (the tests run
// under the C locale, so it is the English one).
inline void ensureCatalogue() {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
    (void)catalogue;
}

// A fresh directory for one test; removed again by the test's end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/launcher-cli-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            std::string command = "rm -rf '" + path + "'";
            (void)std::system(command.c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& str() const { return path; }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::wstring wfile(const std::string& name) const { return toWide(file(name)); }

private:
    std::string path;
};

inline bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readText(path));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}
