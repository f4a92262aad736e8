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
    int version;                   /* lowest feature version, -1 when unknown */
    int has_arch;                  /* an OS_ARCH line was seen */
    char arch[INVENTORY_ARCH_MAX]; /* its value without quotes, cut to fit */
} inventory_release_info;

/*
 * The feature version of a JAVA_VERSION value as it stands after the equals
 * sign. One pair of enclosing double quotes is removed; a value shorter than
 * two characters (before or after that) is not a version. "1.N" and "1-N"
 * are the old numbering of Java N; any other value starts with the number.
 * "17.0.15" -> 17, "9-ea" -> 9, "1.8.0_292" -> 8; "9", "1.x" and "21+35"
 * -> -1. This is the one reading of JAVA_VERSION for both the inventory and
 * the launcher's JAVA_HOME check, so a Java home is judged alike on either
 * path.
 */
int inventory_parse_version(const char* text, size_t length);

/*
 * The decimal number from start up to the first '.' or '-' (or the end):
 * leading blanks and a plus sign are allowed, nothing else around the
 * digits, and the value must fit an int; otherwise -1.
 */
int inventory_parse_version_number(const char* text, size_t length, size_t start);

/*
 * Scans the content of a release file. The text ends at the first zero byte
 * and its lines at LF or CR. Every JAVA_VERSION= line counts: the version is
 * the lowest one, and -1 when there is none or one of them is not a version.
 * The first OS_ARCH= line gives the architecture.
 */
void inventory_parse_release(const char* data, size_t size, inventory_release_info* info);

/* True when the release architecture is the one asked for ("amd64" and
 * "x86_64" name the same one). */
int inventory_arch_matches(const char* release_arch, const char* wanted);

#ifdef __cplusplus
}
#endif

#endif
