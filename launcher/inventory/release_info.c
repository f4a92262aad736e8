/*
 * Reads a Java home's release data into a version and an architecture, and compares architectures.
 * inventory_parse_release splits the data into lines, passes each JAVA_VERSION value to
 * inventory_parse_version, which strips a pair of quotes and a leading "1." before
 * inventory_parse_version_number reads the feature number, and copies the first OS_ARCH value into
 * a fixed buffer. inventory_arch_matches treats x86_64 and amd64 as one name.
 */
#include "release_info.h"

#include <limits.h>
#include <string.h>

/* The white space a C conversion skips before a number. */
static int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* Reads digits from start up to the first '.', '-' or the end, after optional blanks and one '+';
   an empty field, another character or a value above INT_MAX gives -1. "17.0.2" from 0 gives 17. */
int inventory_parse_version_number(const char* text, size_t length, size_t start) {
    if (start > length) {
        return -1;
    }
    size_t end = start;
    while (end < length && text[end] != '.' && text[end] != '-') {
        end++;
    }
    size_t i = start;
    while (i < end && is_blank(text[i])) {
        i++;
    }
    if (i < end && text[i] == '+') {
        i++;
    }
    if (i == end) {
        return -1;
    }
    long value = 0;
    for (; i < end; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            return -1;
        }
    }
    return (int)value;
}

int inventory_parse_version(const char* text, size_t length) {
    if (length < 2) {
        return -1;
    }
    /* Quotes are removed only as a pair; "\"17" keeps its quote and then fails the digit check. */
    if (text[0] == '"' && text[length - 1] == '"') {
        text++;
        length -= 2;
        /* A value shorter than two characters, quoted or not, gives -1. */
        if (length < 2) {
            return -1;
        }
    }
    /* Up to Java 8 the feature number followed "1.": 1.8.0_292 is Java 8. */
    size_t start = 0;
    /* "1.8.0_292" starts at 2 and gives 8; "11.0.2" has '1' second, so no prefix is skipped and it
       gives 11. */
    if (text[0] == '1' && (text[1] == '.' || text[1] == '-')) {
        if (length < 3) {
            return -1;
        }
        start = 2;
    }
    return inventory_parse_version_number(text, length, start);
}

static int starts_with(const char* line, size_t length, const char* prefix) {
    size_t n = strlen(prefix);
    return length >= n && memcmp(line, prefix, n) == 0;
}

/* The value of a key=value line without one pair of enclosing double quotes. */
static void unquote(const char** value, size_t* length) {
    if (*length >= 2 && (*value)[0] == '"' && (*value)[*length - 1] == '"') {
        (*value)++;
        *length -= 2;
    }
}

void inventory_parse_release(const char* data, size_t size, inventory_release_info* info) {
    static const char VERSION_KEY[] = "JAVA_VERSION=";
    static const char ARCH_KEY[] = "OS_ARCH=";
    int version_seen = 0;

    info->version = -1;
    info->has_arch = 0;
    info->arch[0] = '\0';

    /* Bytes after an embedded NUL are ignored. */
    size = strnlen(data, size);
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        /* Both '\n' and '\r' end a line; a "\r\n" pair leaves an empty line between, which matches
           no key. */
        while (end < size && data[end] != '\n' && data[end] != '\r') {
            end++;
        }
        const char* line = data + pos;
        size_t length = end - pos;

        if (starts_with(line, length, VERSION_KEY)) {
            int version = inventory_parse_version(line + sizeof(VERSION_KEY) - 1, length - (sizeof(VERSION_KEY) - 1));
            /* -1 is below every version, so one unusable line spoils the lot. */
            if (!version_seen || version < info->version) {
                info->version = version;
            }
            version_seen = 1;
        } else if (!info->has_arch && starts_with(line, length, ARCH_KEY)) {
            const char* value = line + sizeof(ARCH_KEY) - 1;
            size_t value_length = length - (sizeof(ARCH_KEY) - 1);
            unquote(&value, &value_length);
            /* Longer values are cut to fit, leaving room for the terminating NUL. */
            if (value_length >= sizeof(info->arch)) {
                value_length = sizeof(info->arch) - 1;
            }
            memcpy(info->arch, value, value_length);
            info->arch[value_length] = '\0';
            info->has_arch = 1;
        }
        /* Skips the line's terminator; at the data's end the loop stops. */
        pos = end + 1;
    }
}

static int is_x86_64(const char* arch) {
    return strcmp(arch, "x86_64") == 0 || strcmp(arch, "amd64") == 0;
}

/* "amd64" against "x86_64" gives 1; "aarch64" against "x86_64" gives 0. */
int inventory_arch_matches(const char* release_arch, const char* wanted) {
    if (strcmp(release_arch, wanted) == 0) {
        return 1;
    }
    return is_x86_64(release_arch) && is_x86_64(wanted);
}
