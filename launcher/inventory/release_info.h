/*
 * Reading a Java home's "release" file: the Java feature version and the
 * architecture the runtime was built for. The text comes from the file
 * system, so every function here accepts arbitrary bytes (embedded zeros,
 * missing line ends, absurd lengths) and never reads past the given size.
 */
#ifndef INVENTORY_RELEASE_INFO_H
#define INVENTORY_RELEASE_INFO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INVENTORY_ARCH_MAX 64

typedef struct inventory_release_info {
    int version;                        /* feature version, -1 when unknown */
    int has_arch;                       /* an OS_ARCH line was seen */
    char arch[INVENTORY_ARCH_MAX];      /* its value without quotes, cut to fit */
} inventory_release_info;

/*
 * The feature version of a JAVA_VERSION value (quotes already removed):
 * "17.0.15" -> 17, "9-ea" -> 9, "21+35" -> 21, "1.8.0_292" -> 8 (the old
 * 1.N numbering). -1 when the value does not start with a plausible number.
 */
int inventory_parse_version(const char *text, size_t length);

/*
 * Scans the content of a release file. The first JAVA_VERSION= and OS_ARCH=
 * lines count; a line ends at LF, CR or a zero byte.
 */
void inventory_parse_release(const char *data, size_t size, inventory_release_info *info);

/* True when the release architecture is the one asked for ("amd64" and
 * "x86_64" name the same one). */
int inventory_arch_matches(const char *release_arch, const char *wanted);

#ifdef __cplusplus
}
#endif

#endif
