// Process-wide pieces the discovery tests need: the message catalogue, a
// technical log whose records a test can read back, and small fakes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IConsole.h"
#include "IInventoryErrorConsumer.h"
#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "Logger.h"
#include "StringUtils.h"

namespace discovery_test {

inline void ensureCatalogue() {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
}

// The technical log goes to a file of its own for the whole test process;
// recordsSinceMark returns what was written after the last mark().
class LogCapture {
public:
    static LogCapture& instance() {
        static LogCapture capture;
        return capture;
    }

    void mark() {
        Logger::get()->flush();
        offset = currentText().size();
    }

    std::string recordsSinceMark() {
        Logger::get()->flush();
        std::string text = currentText();
        return text.size() > offset ? text.substr(offset) : std::string();
    }

private:
    LogCapture() {
        path = (std::filesystem::temp_directory_path() / ("discovery-test-log-" + std::to_string(getpid()) + ".log"))
                   .string();
        std::remove(path.c_str());
        Logger::init(toWide(path));
    }
    ~LogCapture() {
        Logger::shutdown();
        std::remove(path.c_str());
    }

    std::string currentText() {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string path;
    size_t offset = 0;
};

// Keeps every error text handed to it ("<null>" for a null pointer).
class RecordingConsumer : public IInventoryErrorConsumer {
public:
    void consume(const char* errorText) override { texts.push_back(errorText ? errorText : "<null>"); }
    std::vector<std::string> texts;
};

// Keeps what was written, one entry per call.
class RecordingConsole : public IConsole {
public:
    void write(const std::wstring& text) override { out.push_back(text); }
    void writeError(const std::wstring& text) override { err.push_back(text); }
    void writeLine(const std::wstring& text) override { out.push_back(text + L"\n"); }
    void writeErrorLine(const std::wstring& text) override { err.push_back(text + L"\n"); }
    std::vector<std::wstring> out;
    std::vector<std::wstring> err;
};

} // namespace discovery_test
