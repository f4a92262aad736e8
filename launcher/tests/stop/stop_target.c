/*
 * Stand-in for another launcher process in the stop tests. It runs until it
 * is killed (at most two minutes, so a test that fails cannot leave it behind)
 * and understands:
 *   --ignore          ignore SIGUSR1 and SIGUSR2 (otherwise they end it)
 *   --detach          fork; the parent exits at once, the child goes on
 *                     detached (setsid)
 *   --write-pid PATH  write the (child's) process id to PATH, no line end
 *   --lock            then hold a write lock on PATH as a running launcher
 *                     holds its PID file (an open-file-description lock)
 *   --read-lock PATH  hold a read lock on PATH (any user who can read a file
 *                     can take one)
 *   --write-lock PATH hold a write lock on the existing file PATH (any user
 *                     who can write a file can take one)
 * Every other argument is carried unchanged, so "--pidfile PATH" shows in
 * its command line as a launcher's would. When ready it writes "ready" and a
 * line end to standard output.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

/* Holds a lock of the given type on path until the process ends; 0 on success. */
static int holdLock(const char* path, int flags, short type) {
    struct flock range;
    memset(&range, 0, sizeof(range));
    range.l_type = type;
    range.l_whence = SEEK_SET;
    int fd = open(path, flags);
    return fd < 0 || fcntl(fd, F_OFD_SETLK, &range) != 0 ? -1 : 0;
}

int main(int argc, char** argv) {
    int ignore = 0;
    int detach = 0;
    int lock = 0;
    const char* writePid = NULL;
    const char* readLock = NULL;
    const char* writeLock = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--ignore") == 0) {
            ignore = 1;
        } else if (strcmp(argv[i], "--lock") == 0) {
            lock = 1;
        } else if (strcmp(argv[i], "--detach") == 0) {
            detach = 1;
        } else if (strcmp(argv[i], "--read-lock") == 0 && i + 1 < argc) {
            readLock = argv[++i];
        } else if (strcmp(argv[i], "--write-lock") == 0 && i + 1 < argc) {
            writeLock = argv[++i];
        } else if (strcmp(argv[i], "--write-pid") == 0 && i + 1 < argc) {
            writePid = argv[++i];
        }
    }
    if (ignore) {
        signal(SIGUSR1, SIG_IGN);
        signal(SIGUSR2, SIG_IGN);
    }
    if (detach) {
        pid_t child = fork();
        if (child < 0) {
            return 2;
        }
        if (child > 0) {
            return 0;
        }
        setsid();
    }
    if (writePid != NULL) {
        char temp[4096];
        snprintf(temp, sizeof(temp), "%s.tmp", writePid);
        FILE* f = fopen(temp, "w");
        if (f == NULL) {
            return 3;
        }
        fprintf(f, "%ld", (long)getpid());
        fclose(f);
        if (rename(temp, writePid) != 0) {
            return 3;
        }
        if (lock && holdLock(writePid, O_RDWR, F_WRLCK) != 0) {
            return 3;
        }
    }
    if (readLock != NULL && holdLock(readLock, O_RDONLY, F_RDLCK) != 0) {
        return 3;
    }
    if (writeLock != NULL && holdLock(writeLock, O_RDWR, F_WRLCK) != 0) {
        return 3;
    }
    printf("ready\n");
    fflush(stdout);
    alarm(120);
    for (;;) {
        pause();
    }
}
