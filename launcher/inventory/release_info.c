#include "release_info.h"

#include <string.h>

/* A feature version never has more digits than this; longer runs are junk. */
#define MAX_VERSION_DIGITS 6

static int is_version_end(char c)
{
    return c == '.' || c == '-' || c == '+' || c == '_';
}

int inventory_parse_version(const char *text, size_t length)
{
    size_t start = 0;
    if (length >= 2 && text[0] == '1' && text[1] == '.') {
        start = 2;
    }
    int value = 0;
    size_t i = start;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
        if (i - start >= MAX_VERSION_DIGITS) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (i == start) {
        return -1;
    }
    if (i < length && !is_version_end(text[i])) {
        return -1;
    }
    return value;
}

static int starts_with(const char *line, size_t length, const char *prefix)
{
    size_t n = strlen(prefix);
    return length >= n && memcmp(line, prefix, n) == 0;
}

/* The value of a key=value line without one pair of enclosing double quotes. */
static void unquote(const char **value, size_t *length)
{
    if (*length >= 2 && (*value)[0] == '"' && (*value)[*length - 1] == '"') {
        (*value)++;
        *length -= 2;
    }
}

void inventory_parse_release(const char *data, size_t size, inventory_release_info *info)
{
    static const char VERSION_KEY[] = "JAVA_VERSION=";
    static const char ARCH_KEY[] = "OS_ARCH=";
    int version_seen = 0;

    info->version = -1;
    info->has_arch = 0;
    info->arch[0] = '\0';

    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r' && data[end] != '\0') {
            end++;
        }
        const char *line = data + pos;
        size_t length = end - pos;

        if (!version_seen && starts_with(line, length, VERSION_KEY)) {
            const char *value = line + sizeof(VERSION_KEY) - 1;
            size_t value_length = length - (sizeof(VERSION_KEY) - 1);
            unquote(&value, &value_length);
            info->version = inventory_parse_version(value, value_length);
            version_seen = 1;
        } else if (!info->has_arch && starts_with(line, length, ARCH_KEY)) {
            const char *value = line + sizeof(ARCH_KEY) - 1;
            size_t value_length = length - (sizeof(ARCH_KEY) - 1);
            unquote(&value, &value_length);
            if (value_length >= sizeof(info->arch)) {
                value_length = sizeof(info->arch) - 1;
            }
            memcpy(info->arch, value, value_length);
            info->arch[value_length] = '\0';
            info->has_arch = 1;
        }
        pos = end + 1;
    }
}

static int is_x86_64(const char *arch)
{
    return strcmp(arch, "x86_64") == 0 || strcmp(arch, "amd64") == 0;
}

int inventory_arch_matches(const char *release_arch, const char *wanted)
{
    if (strcmp(release_arch, wanted) == 0) {
        return 1;
    }
    return is_x86_64(release_arch) && is_x86_64(wanted);
}
