#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "RootTrust.h"

namespace {

constexpr uid_t OVERFLOW_UID = 65534;

// The overflow uid is unmapped only where some range is given and none covers
// it; anything that is not a uid map leaves it mapped (another user's). It
// counts as root's only where, besides, no range maps onto the real root (uid
// 0 outside): where one does, the process may be the real root, and the
// overflow uid stands for every other user of the machine.
TEST(RootTrustTest, OverflowUidCountsAsRootsOnlyWhereNoRangeCoversItOrTheRealRoot) {
    const struct {
        const char* name;
        const char* uidMap;
        bool unmapped;
        bool countsAsRoots;
    } cases[] = {
        {"the initial namespace", "         0          0 4294967295\n", false, false},
        {"unshare -r by that user", "         0      65534          1\n", true, true},
        {"unshare -r by another user", "0 1000 1\n", true, true},
        {"unshare -r by root", "         0          0          1\n", true, false},
        {"PrivateUsers=yes of a service account's unit", "0 0 1\n1000 1000 1\n", true, false},
        {"the real root mapped to another uid inside", "0 1000 1\n1000 0 1\n", true, false},
        {"a range that starts just above the real root", "0 1 1000\n", true, true},
        {"a range of users that covers it", "0 1000 1\n1 100000 65536\n", false, false},
        {"a range of users that ends just below it", "0 1000 1\n1 100000 65533\n", true, true},
        {"a range that starts at it", "65534 65534 1\n", false, false},
        {"a range that starts just above it", "65535 0 10\n", true, false},
        {"a range that starts just above it, of other users", "65535 1 10\n", true, true},
        {"no map written yet", "", false, false},
        {"a line that is not a range", "0 1000\n", false, false},
        {"a range and something else", "0 1000 1\nx\n", false, false},
        {"an empty range", "0 1000 0\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.unmapped, isUnmappedUid(c.uidMap, OVERFLOW_UID));
        EXPECT_EQ(c.countsAsRoots, overflowUidCountsAsRoots(c.uidMap, OVERFLOW_UID));
    }
}

// The rule read from the process's own user namespace: a child of this
// process in a namespace of its own, mapped as given by this process (root of
// the initial namespace may map any range), reports whether the overflow uid
// and an ordinary uid count as root's there.
std::string countedAsRootsIn(const std::string& uidMap) {
    int ready[2];
    int mapped[2];
    int report[2];
    if (pipe(ready) != 0 || pipe(mapped) != 0 || pipe(report) != 0) {
        return "pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        char go = 0;
        const bool inNamespace = unshare(CLONE_NEWUSER) == 0;
        if (write(ready[1], inNamespace ? "y" : "n", 1) != 1 || read(mapped[0], &go, 1) != 1) {
            _exit(2);
        }
        const std::string answer = std::string(countsAsRoots(OVERFLOW_UID) ? "overflow:root's" : "overflow:other's") +
                                   (countsAsRoots(1000) ? " 1000:root's" : " 1000:other's");
        _exit(write(report[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 3);
    }
    close(ready[1]);
    close(mapped[0]);
    close(report[1]);
    char inNamespace = 0;
    std::string result;
    if (read(ready[0], &inNamespace, 1) != 1 || inNamespace != 'y') {
        result = "no user namespace";
    } else {
        const std::string file = "/proc/" + std::to_string(child) + "/uid_map";
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || write(fd, uidMap.data(), uidMap.size()) != static_cast<ssize_t>(uidMap.size())) {
            result = "cannot write " + file;
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    if (write(mapped[1], "g", 1) != 1) {
        result = "cannot signal the child";
    }
    std::string answer;
    char buffer[64];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(ready[0]);
    close(mapped[1]);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result.empty() ? answer : result;
}

TEST(RootTrustTest, OverflowUidCountsAsRootsOnlyWhereTheNamespaceLeavesItAndTheRealRootUnmapped) {
    ASSERT_EQ(0u, geteuid()) << "mapping a range of users into a namespace needs root";
    std::string overflow;
    {
        const int fd = open("/proc/sys/kernel/overflowuid", O_RDONLY | O_CLOEXEC);
        char buffer[32] = {};
        ASSERT_LE(0, fd);
        ASSERT_LT(0, read(fd, buffer, sizeof buffer - 1));
        close(fd);
        overflow = buffer;
    }
    ASSERT_EQ("65534\n", overflow) << "these rows assume the default overflow uid";
    EXPECT_TRUE(countsAsRoots(0));
    EXPECT_FALSE(countsAsRoots(OVERFLOW_UID)) << "the initial namespace maps every uid";
    EXPECT_FALSE(countsAsRoots(1000));

    const struct {
        const char* name;
        const char* uidMap;
        const char* counted;
    } cases[] = {
        {"root alone, as unshare -r by root maps it", "0 0 1\n", "overflow:other's 1000:other's"},
        {"one account, as unshare -r by that account maps it", "0 1000 1\n", "overflow:root's 1000:other's"},
        {"a range of users", "0 0 65536\n", "overflow:other's 1000:other's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.counted, countedAsRootsIn(c.uidMap));
    }
}

} // namespace
