// Feeds arbitrary argument vectors to the launcher's command-line grammar:
// the input is split at zero bytes into arguments (program name first) and
// converted as main converts them. Only the parser and the value parsers run:
// LauncherCliArgs::create would create the files the stream options name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CliParser.h"
#include "IOsUtilsFactory.h"
#include "LauncherCliArgs.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
    static std::unique_ptr<CliParser> parser = LauncherCliArgs::createCliParser();

    std::vector<std::wstring> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(toWide(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(toWide(current));

    std::unique_ptr<CliParseResult> result = parser->parse(args);
    const CliMode& mode = parser->getMode(result->getModeName());
    (void)parser->usage(mode, *result, LauncherCliArgs::getProgramName(args[0]));
    (void)result->getErrors();

    for (const std::wstring& arg : args) {
        try {
            (void)LauncherCliArgs::parsePid(arg);
        } catch (const LauncherException&) {
        }
        try {
            (void)LauncherCliArgs::parseTimeout(arg);
        } catch (const LauncherException&) {
        }
    }
    return 0;
}
