#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Creates or truncates the file (mode 0644 less the umask for a new one);
// throws when it cannot be written.
void writeFile(const std::string& path, const std::string& content);
// The same, then sets the file's mode.
void writeFile(const std::string& path, const std::string& content, unsigned mode);
// Copies each file into the directory, keeping its permission bits, and
// returns the copies' paths in the same order: what another user must run or
// read is copied where that user can reach it, since the build tree may lie
// under a directory only its owner can enter. Throws when a copy fails.
std::vector<std::string> copyInto(const std::vector<std::string>& files, const std::string& directory);
// Whether anything has the name (lstat: a dangling link counts).
bool pathExists(const std::string& path);
// Whether the path names a directory (stat: a link to one counts).
bool isDirectory(const std::string& path);
// The names in a directory, "." and ".." left out, sorted; empty when it
// cannot be read.
std::vector<std::string> namesIn(const std::string& directory);

// What lstat says of a name: which file it is, its owner, permission bits and
// number of links; all zero when it cannot be examined.
struct FileFacts {
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    nlink_t links = 0;
};
FileFacts factsOf(const std::string& path);

// Makes the empty directory one whose entries can carry POSIX ACLs for the
// scope: as it is where its file system supports them (setfacl succeeds on
// it), else with a tmpfs mounted over it in a mount namespace of this
// process's own, which the programs it starts share and the machine never
// sees, unmounted at the end of the scope. Needs setfacl (package acl) and,
// for the tmpfs, root.
class AclCapableDirectory {
public:
    explicit AclCapableDirectory(const std::string& directory);
    ~AclCapableDirectory();
    AclCapableDirectory(const AclCapableDirectory&) = delete;
    AclCapableDirectory& operator=(const AclCapableDirectory&) = delete;

    // Why ACLs cannot be set there; empty when they can.
    const std::string& error() const { return reason; }

private:
    std::string directory;
    bool mounted = false;
    std::string reason;
};

// Makes path the current directory for the scope and returns to the previous
// one at its end; throws when either cannot be entered.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& path);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    int previous;
};

} // namespace testsupport
