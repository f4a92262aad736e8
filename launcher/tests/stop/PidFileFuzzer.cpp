// arbitrary contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "PidFile.h"

namespace {

void loadCatalogue() {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadCatalogue();
    std::wostringstream startErrors;
    const int pid = parseStartCheckPid(reinterpret_cast<const char*>(data), size, L"/run/app.pid", startErrors);
    // Accepted only with 1 to 9 bytes; a refusal always says why.
    if (startErrors.str().empty() && (size == 0 || size > 9)) {
        std::abort();
    }
    if (!startErrors.str().empty() && pid != -1) {
        std::abort();
    }
    // One to nine digits are always accepted with their value.
    bool allDigits = size >= 1 && size <= 9;
    long value = 0;
    for (size_t i = 0; allDigits && i < size; ++i) {
        allDigits = data[i] >= '0' && data[i] <= '9';
        value = value * 10 + (data[i] - '0');
    }
    if (allDigits && (!startErrors.str().empty() || pid != value)) {
        std::abort();
    }
    return 0;
}
