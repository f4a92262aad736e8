// Feeds arbitrary bytes to the inventory library's release-file reader.
#include "release_info.h"

#include <stdint.h>
#include <string.h>

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    inventory_release_info info;
    inventory_parse_release((const char*)data, size, &info);
    // Traps when the parsed arch is not terminated within INVENTORY_ARCH_MAX characters, so an
    // overrun shows up as a crash.
    if (info.has_arch && strlen(info.arch) >= INVENTORY_ARCH_MAX) {
        __builtin_trap();
    }
    (void)inventory_arch_matches(info.arch, "x86_64");
    (void)inventory_parse_version((const char*)data, size);
    // The first byte modulo 4 picks the third argument, 0 to 3; an empty input uses 0.
    int number = inventory_parse_version_number((const char*)data, size, size > 0 ? data[0] % 4 : 0);
    if (number < -1) {
        __builtin_trap();
    }
    return 0;
}
