/*
 * Owns one iconv descriptor, opened target-first as iconv_open expects and closed only when the
 * open succeeded; convert records each call's errno for hasFatalError to judge.
 */
#include "IconvConverter.h"

#include <cerrno>

namespace {
const iconv_t INVALID_HANDLE = reinterpret_cast<iconv_t>(-1);
}

IconvConverter::IconvConverter(const char* sourceCodeSet, const char* targetCodeSet)
    : handle(iconv_open(targetCodeSet, sourceCodeSet)), lastError(0) {}

IconvConverter::~IconvConverter() {
    if (!isInvalid()) {
        iconv_close(handle);
    }
}

bool IconvConverter::isInvalid() const {
    return handle == INVALID_HANDLE;
}

size_t IconvConverter::convert(char** input, size_t* inputLeft, char** output, size_t* outputLeft) {
    // Cleared first so lastError reflects only this call's failure, or 0.
    errno = 0;
    size_t result = iconv(handle, input, inputLeft, output, outputLeft);
    lastError = errno;
    return result;
}

bool IconvConverter::hasFatalError() const {
    return lastError != E2BIG && lastError != EINVAL && lastError != EILSEQ;
}
