#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Creates or truncates the file (mode 0644 less the umask for a new one);
// throws when it cannot be written.
void writeFile(const std::string& path, const std::string& content);
// The same, then sets the file's mode.
void writeFile(const std::string& path, const std::string& content, unsigned mode);
// Whether anything has the name (lstat: a dangling link counts).
bool pathExists(const std::string& path);
// Whether the path names a directory (stat: a link to one counts).
bool isDirectory(const std::string& path);

// What lstat says of a name: which file it is, its owner, permission bits and
// number of links; all zero when it cannot be examined.
struct FileFacts {
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
    nlink_t links = 0;
};
FileFacts factsOf(const std::string& path);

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
