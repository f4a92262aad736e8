#pragma once

#include <string>

namespace testsupport {

// A fresh private directory (mode 0700) named <prefix>-XXXXXX under base
// ($TMPDIR or /tmp when base is empty; base is created when missing). It is
// removed with everything in it at the end of the scope: directories a test
// made read-only are opened up first, and links are removed, not followed.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "test", const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string operator/(const std::string& name) const { return file(name); }

private:
    std::string dir;
};

// A name directly under "/" that is missing and that no other run uses (a
// fresh mkdtemp name, removed again at once), for what must be made directly
// under "/". Whatever stands at it is removed with everything in it at the
// end of the scope, as TempDir removes its directory.
class TopLevelName {
public:
    explicit TopLevelName(const std::string& prefix = "test");
    ~TopLevelName();
    TopLevelName(const TopLevelName&) = delete;
    TopLevelName& operator=(const TopLevelName&) = delete;

    const std::string& path() const { return name; }
    std::string operator/(const std::string& below) const { return name + "/" + below; }

private:
    std::string name;
};

// Removes a file or a whole tree as TempDir does; a missing path is no error.
void removeTree(const std::string& path);

} // namespace testsupport
