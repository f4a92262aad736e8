/*
 * The Java inventory library loaded by the launcher. It offers the four entry
 * points the launcher resolves by name:
 *
 *   int graal_create_isolate(void *params, void **isolate, void **thread)
 *       0 and a new isolate thread stored through "thread", or a non-zero code.
 *   int graal_tear_down_isolate(void *thread)
 *       releases the isolate and everything it returned.
 *   const char *findJavaComponent(void *thread, int minimalVersion,
 *                                 const char *arch, const char *launcherPath,
 *                                 int flags)
 *       the Java home of the highest version that is at least minimalVersion
 *       and built for arch, or NULL when none fits.
 *   const char *getLastError(void *thread)
 *       the error text of the last findJavaComponent call, or NULL. A root
 *       that cannot be read is reported only when no home was found.
 *
 * Returned texts belong to the isolate: they stay valid until the next call
 * on the same isolate thread or its tear-down, and the caller never frees them.
 *
 * Java homes are looked for directly under a list of root directories:
 * "/usr/lib/jvm" unless INVENTORY_JAVA_ROOTS holds a colon-separated list.
 * A home qualifies when its "release" file names a version and an
 * architecture that fit and it holds a libjvm.so where the launcher looks for
 * one. Among qualifying homes the highest version wins; on a tie the one
 * under the earlier root, and within a root the first name in byte order.
 *
 * Build-time switches produce the broken variants used to test the launcher's
 * error handling:
 *   INVENTORY_WITHOUT_<ENTRY POINT>  does not export that entry point
 *   INVENTORY_CREATE_ISOLATE_RESULT  makes isolate creation fail with that code
 *   INVENTORY_COUNT_ISOLATES         exports counters of created and torn-down
 *                                    isolates
 *   INVENTORY_KEEP_ROOT_ERRORS       reports an unreadable root also next to
 *                                    the home found
 */
#define _GNU_SOURCE
#include "release_info.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
/* A left-out entry point is still compiled, but not exported. */
#define LEFT_OUT __attribute__((visibility("hidden")))

#ifdef INVENTORY_WITHOUT_CREATE_ISOLATE
#define CREATE_ISOLATE_EXPORT LEFT_OUT
#else
#define CREATE_ISOLATE_EXPORT EXPORT
#endif
#ifdef INVENTORY_WITHOUT_TEAR_DOWN_ISOLATE
#define TEAR_DOWN_ISOLATE_EXPORT LEFT_OUT
#else
#define TEAR_DOWN_ISOLATE_EXPORT EXPORT
#endif
#ifdef INVENTORY_WITHOUT_FIND_JAVA_COMPONENT
#define FIND_JAVA_COMPONENT_EXPORT LEFT_OUT
#else
#define FIND_JAVA_COMPONENT_EXPORT EXPORT
#endif
#ifdef INVENTORY_WITHOUT_GET_LAST_ERROR
#define GET_LAST_ERROR_EXPORT LEFT_OUT
#else
#define GET_LAST_ERROR_EXPORT EXPORT
#endif

#define DEFAULT_JAVA_ROOTS "/usr/lib/jvm"
#define JAVA_ROOTS_VARIABLE "INVENTORY_JAVA_ROOTS"
/* A release file is a few kilobytes; anything beyond this is not read. */
#define RELEASE_READ_LIMIT (256 * 1024)

typedef struct inventory_isolate {
    char* result;
    char* error;
} inventory_isolate;

/* Where a Java home keeps libjvm.so, in the order the launcher tries them. */
static const char* const LIBJVM_SUB_PATHS[] = {
    "/jre/lib/amd64/server/libjvm.so",
    "/lib/amd64/server/libjvm.so",
    "/lib/server/libjvm.so",
};

#ifdef INVENTORY_COUNT_ISOLATES
static int isolates_created;
static int isolates_torn_down;

EXPORT int inventoryIsolatesCreated(void) {
    return __atomic_load_n(&isolates_created, __ATOMIC_SEQ_CST);
}

EXPORT int inventoryIsolatesTornDown(void) {
    return __atomic_load_n(&isolates_torn_down, __ATOMIC_SEQ_CST);
}
#endif

static char* join_path(const char* directory, const char* name) {
    char* path = NULL;
    if (asprintf(&path, "%s/%s", directory, name) < 0) {
        return NULL;
    }
    return path;
}

/* Records the first error of a call; later ones would only repeat the cause. */
static void set_error(inventory_isolate* isolate, const char* format, ...) {
    if (isolate->error != NULL) {
        return;
    }
    va_list args;
    va_start(args, format);
    if (vasprintf(&isolate->error, format, args) < 0) {
        isolate->error = NULL;
    }
    va_end(args);
}

static int is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static int has_libjvm(const char* home) {
    for (size_t i = 0; i < sizeof(LIBJVM_SUB_PATHS) / sizeof(LIBJVM_SUB_PATHS[0]); i++) {
        char* path = NULL;
        if (asprintf(&path, "%s%s", home, LIBJVM_SUB_PATHS[i]) < 0) {
            return 0;
        }
        int found = is_regular_file(path);
        free(path);
        if (found) {
            return 1;
        }
    }
    return 0;
}

/* The version of the home's runtime when it fits the request, else -1. */
static int usable_version(const char* home, const char* arch) {
    char* path = join_path(home, "release");
    if (path == NULL) {
        return -1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    free(path);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    char* data = malloc(RELEASE_READ_LIMIT);
    if (data == NULL) {
        close(fd);
        return -1;
    }
    size_t size = 0;
    while (size < RELEASE_READ_LIMIT) {
        ssize_t n = read(fd, data + size, RELEASE_READ_LIMIT - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        size += (size_t)n;
    }
    close(fd);

    inventory_release_info info;
    inventory_parse_release(data, size, &info);
    free(data);
    /* The version is read exactly as the launcher's JAVA_HOME check reads it.
       The architecture is not: that check only wants "64" somewhere in
       OS_ARCH, since it has no architecture to compare with, while this
       library is told which one the launcher runs on and offers only homes
       built for it (an aarch64 runtime passes there, never here). */
    if (info.version < 0 || !info.has_arch || !inventory_arch_matches(info.arch, arch)) {
        return -1;
    }
    return info.version;
}

static int compare_names(const struct dirent** a, const struct dirent** b) {
    return strcmp((*a)->d_name, (*b)->d_name);
}

static int skip_hidden(const struct dirent* entry) {
    return entry->d_name[0] != '.';
}

/* Looks at every home under one root; keeps the best so far in *best. */
static void scan_root(inventory_isolate* isolate, const char* root, int minimal_version, const char* arch, char** best,
                      int* best_version) {
    struct dirent** entries = NULL;
    int count = scandir(root, &entries, skip_hidden, compare_names);
    if (count < 0) {
        /* A root that does not exist is simply empty; anything else is worth a word. */
        if (errno != ENOENT) {
            set_error(isolate, "Cannot read Java root directory '%s': %s", root, strerror(errno));
        }
        return;
    }
    for (int i = 0; i < count; i++) {
        char* home = join_path(root, entries[i]->d_name);
        free(entries[i]);
        if (home == NULL) {
            continue;
        }
        int version = usable_version(home, arch);
        if (version >= minimal_version && version > *best_version && has_libjvm(home)) {
            free(*best);
            *best = home;
            *best_version = version;
        } else {
            free(home);
        }
    }
    free(entries);
}

static void clear_answers(inventory_isolate* isolate) {
    free(isolate->result);
    isolate->result = NULL;
    free(isolate->error);
    isolate->error = NULL;
}

CREATE_ISOLATE_EXPORT int graal_create_isolate(void* params, void** isolate, void** thread) {
    (void)params;
#ifdef INVENTORY_CREATE_ISOLATE_RESULT
    (void)isolate;
    (void)thread;
    return INVENTORY_CREATE_ISOLATE_RESULT;
#else
    if (thread == NULL) {
        return 2;
    }
    inventory_isolate* created = calloc(1, sizeof(*created));
    if (created == NULL) {
        return 1;
    }
    /* One isolate has exactly one thread, so both handles are the same object. */
    if (isolate != NULL) {
        *isolate = created;
    }
    *thread = created;
#ifdef INVENTORY_COUNT_ISOLATES
    __atomic_add_fetch(&isolates_created, 1, __ATOMIC_SEQ_CST);
#endif
    return 0;
#endif
}

TEAR_DOWN_ISOLATE_EXPORT int graal_tear_down_isolate(void* thread) {
    inventory_isolate* isolate = thread;
    if (isolate == NULL) {
        return 2;
    }
    clear_answers(isolate);
    free(isolate);
#ifdef INVENTORY_COUNT_ISOLATES
    __atomic_add_fetch(&isolates_torn_down, 1, __ATOMIC_SEQ_CST);
#endif
    return 0;
}

FIND_JAVA_COMPONENT_EXPORT const char* findJavaComponent(void* thread, int minimalVersion, const char* arch,
                                                         const char* launcherPath, int flags) {
    (void)launcherPath;
    (void)flags;
    inventory_isolate* isolate = thread;
    if (isolate == NULL) {
        return NULL;
    }
    clear_answers(isolate);
    if (arch == NULL || arch[0] == '\0') {
        set_error(isolate, "No architecture given");
        return NULL;
    }

    const char* configured = getenv(JAVA_ROOTS_VARIABLE);
    char* roots = strdup(configured != NULL && configured[0] != '\0' ? configured : DEFAULT_JAVA_ROOTS);
    if (roots == NULL) {
        set_error(isolate, "Out of memory");
        return NULL;
    }
    char* best = NULL;
    int best_version = -1;
    char* rest = roots;
    char* root;
    while ((root = strsep(&rest, ":")) != NULL) {
        if (root[0] != '\0') {
            scan_root(isolate, root, minimalVersion, arch, &best, &best_version);
        }
    }
    free(roots);
    /* A root that could not be read only matters when it may have hidden the
       only fitting home: once one is found, the call succeeded. */
#ifndef INVENTORY_KEEP_ROOT_ERRORS
    if (best != NULL) {
        free(isolate->error);
        isolate->error = NULL;
    }
#endif
    isolate->result = best;
    return isolate->result;
}

GET_LAST_ERROR_EXPORT const char* getLastError(void* thread) {
    inventory_isolate* isolate = thread;
    return isolate == NULL ? NULL : isolate->error;
}
