#pragma once

#include <stdexcept>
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
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

// A fresh directory under the test temporary directory, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "launcher-config-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        if (made == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path = made;
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }

    const std::string& get() const { return path; }
    std::wstring wide() const { return std::wstring(path.begin(), path.end()); }
    std::string file(const std::string& name) const { return path + "/" + name; }

    void write(const std::string& name, const std::string& content) const {
        std::string full = file(name);
        std::string dir = full.substr(0, full.rfind('/'));
        std::system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream out(full, std::ios::binary);
        out << content;
    }

private:
    std::string path;
};

inline std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
