#pragma once

#include <filesystem>
#include <string>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"

// The tests run under the C locale, so the catalogue is the English one.
inline void ensureCatalog() {
    static LocalizationSupport catalog(*IOsUtilsFactory::getInstance()->getSystemUtils());
}

inline std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) {
        result.push_back(static_cast<char>(c));
    }
    return result;
}

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/TempDir.h"

using testsupport::readFile;

// A temporary directory (see testsupport::TempDir) that writes files into
// itself, parent directories included.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("launcher-config") {}

    std::wstring wide() const { return std::wstring(path().begin(), path().end()); }

    void write(const std::string& name, const std::string& content) const {
        std::string full = file(name);
        std::filesystem::create_directories(full.substr(0, full.rfind('/')));
        testsupport::writeFile(full, content);
    }
};

inline std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}
