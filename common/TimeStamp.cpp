/*
 * Formats the current local time: gettimeofday gives seconds and microseconds, localtime_r turns
 * the seconds into calendar fields, and the microseconds become truncated milliseconds.
 */
#include "TimeStamp.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

std::string formatLocalTimeStamp() {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // Room for any int in every field; the result is cut to 23 characters.
    char buffer[96] = {0};
    int n = std::snprintf(buffer, sizeof(buffer), "%04d/%02d/%02d-%02d:%02d:%02d.%03d", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                          static_cast<int>(now.tv_usec / 1000));
    if (n < 0) {
        return std::string();
    }
    // The cut keeps at most 23 characters: a five-digit year gives "10000/01/02-03:04:05.678",
    // which loses its last digit.
    return std::string(buffer, n < 23 ? static_cast<size_t>(n) : 23);
}
