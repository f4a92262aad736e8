#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"
#include "support/Files.h"
#include "support/TempDir.h"

// The process-wide message catalogue the command line needs (the tests run
// under the C locale, so it is the English one).
inline void ensureCatalogue() {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
    (void)catalogue;
}

using testsupport::readFile;
using testsupport::writeFile;

// A temporary directory (see testsupport::TempDir) that also gives paths as
// the wide strings the command line classes take.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("launcher-cli") {}
    std::wstring wfile(const std::string& name) const { return toWide(file(name)); }
};

inline bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}
