// Fuzz target: the stop client's reader of another process's command line.
// The input becomes the argument area of a real process (this one, moved
// with PR_SET_MM_MAP to a buffer holding the input and a closing zero byte),
// and the reader takes it from that process's /proc/<pid>/cmdline entry.
// Oracle: one argument per zero-terminated run of bytes, in order, each the
// conversion of exactly those bytes; valid UTF-8 converts back unchanged.
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "StopRequestClient.h"
#include "StringUtils.h"

namespace {

constexpr size_t MAX_INPUT = 64 * 1024;
char argumentArea[MAX_INPUT + 1];

// The memory map fields of this process that PR_SET_MM_MAP needs besides the
// argument area.
prctl_mm_map currentMap() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<unsigned long long> values;
    std::string field;
    while (fields >> field) {
        values.push_back(std::strtoull(field.c_str(), nullptr, 10));
    }
    // values[0] is field 3 (state), so field n is values[n - 3].
    if (values.size() < 49) {
        std::abort();
    }
    prctl_mm_map map{};
    map.start_code = values[26 - 3];
    map.end_code = values[27 - 3];
    map.start_stack = values[28 - 3];
    map.start_data = values[45 - 3];
    map.end_data = values[46 - 3];
    map.start_brk = values[47 - 3];
    map.brk = static_cast<unsigned long long>(syscall(SYS_brk, 0));
    map.arg_start = values[48 - 3];
    map.arg_end = values[49 - 3];
    map.env_start = values[50 - 3];
    map.env_end = values[51 - 3];
    map.exe_fd = static_cast<uint32_t>(-1);
    return map;
}

void setArgumentArea(const uint8_t* data, size_t size) {
    static prctl_mm_map map = currentMap();
    std::memcpy(argumentArea, data, size);
    argumentArea[size] = '\0';
    map.arg_start = reinterpret_cast<uintptr_t>(argumentArea);
    map.arg_end = map.arg_start + size + 1;
    if (prctl(PR_SET_MM, PR_SET_MM_MAP, &map, sizeof(map), 0) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_INPUT) {
        return 0;
    }
    setArgumentArea(data, size);
    std::unique_ptr<StopRequestClient> client = StopRequestClient::create(getpid());
    const std::vector<std::wstring> args = client->getCommandLine();

    // The area ends with the zero byte added after the input.
    std::vector<std::string> pieces;
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t start = 0;;) {
        const void* zero = std::memchr(text + start, 0, size - start);
        const size_t stop = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
        pieces.emplace_back(text + start, stop - start);
        if (zero == nullptr) {
            break;
        }
        start = stop + 1;
    }
    if (args.size() != pieces.size()) {
        std::abort();
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (args[i] != toWide(pieces[i])) {
            std::abort();
        }
        if (isValidUtf8(pieces[i].c_str()) && toUtf8(args[i]) != pieces[i]) {
            std::abort();
        }
    }
    return 0;
}
