// Fuzz target: the start check's PID-file reader on arbitrary file contents. The content
// lives in an in-memory file reached through its /proc/self/fd entry.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "IOsUtilsFactory.h"
#include "LocalizationSupport.h"
#include "PidFile.h"
#include "StringUtils.h"

namespace {

int contentFd() {
    static const int fd = [] {
        static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
        const int created = memfd_create("pid-file", 0);
        if (created < 0) {
            std::abort();
        }
        return created;
    }();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = contentFd();
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    const PidFile pidFile(L"/proc/self/fd/" + toWString(static_cast<long>(fd)));

    std::wostringstream startErrors;
    const int pid = pidFile.read(startErrors);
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
