#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "StringUtils.h"

// A fresh directory under the system temp directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/common-test-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        path = made ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            std::string command = "rm -rf '" + path + "'";
            if (std::system(command.c_str()) != 0) {
                // Nothing to do: a leftover temp directory is harmless.
            }
        }
    }
    const std::string& str() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::wstring wide(const std::string& name = "") const { return toWide(name.empty() ? path : path + "/" + name); }

    static void writeText(const std::string& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    static std::string readText(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path;
};
