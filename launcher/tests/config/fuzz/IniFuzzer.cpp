// Feeds arbitrary bytes to the service ini file reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FileContent.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "ServiceInstanceParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The catalogue is built once per process and kept alive across inputs, so the messages of any
    // LauncherException thrown below can be looked up.
    static LocalizationSupport catalog(*IOsUtilsFactory::getInstance()->getSystemUtils());
    // Inputs above 1 MiB are skipped, which also keeps the cast of size to unsigned int in range;
    // an empty input still builds an empty content.
    if (size > 1024 * 1024) {
        return 0;
    }
    try {
        FileContent content(static_cast<unsigned int>(size), L"fuzz", true);
        if (size > 0) {
            std::memcpy(content.getData(), data, size);
        }
        auto parameters = ServiceInstanceParameters::create(L"");
        parameters->interpret(content);
        parameters->hasParameters();
    } catch (const LauncherException&) {
    }
    return 0;
}
