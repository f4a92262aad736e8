#pragma once

#include <cstddef>
#include <iconv.h>

// Scope object around one iconv descriptor.
class IconvConverter {
public:
    IconvConverter(const char* sourceCodeSet, const char* targetCodeSet);
    ~IconvConverter();

    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool isInvalid() const;
    // One iconv call; keeps errno as the last error.
    size_t convert(char** input, size_t* inputLeft, char** output, size_t* outputLeft);
    // True when the last error is none of E2BIG, EINVAL, EILSEQ.
    bool hasFatalError() const;

private:
    iconv_t handle;
    int lastError;
};
