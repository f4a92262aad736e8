// Feeds arbitrary class-path / module-path masks to the service object's
// wildcard resolution, run in a scratch directory full of awkward entries:
// links to files and to a directory, a dangling link, a link loop, a FIFO,
// names that are not valid UTF-8, names holding '?', '[', ']', '*', ':',
// '\', '=', a line feed or a blank, a name of the longest length, and
// directories whose names look like jar files.
//
// The input is converted as main converts an argument. Oracle: the call
// returns or throws the launcher's own exception; every entry of the result
// is an absolute path of an existing entry that is not a directory (a link
// counts as itself: links are listed, not followed).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DaemonHarness.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LocalizationSupport.h"
#include "StringUtils.h"

namespace {

std::string scratchRoot;

void removeScratch() {
    if (!scratchRoot.empty()) {
        std::system(("rm -rf '" + scratchRoot + "'").c_str());
    }
}

void check(bool condition, const char* what, const std::string& detail) {
    if (!condition) {
        std::fprintf(stderr, "oracle failed: %s: %s\n", what, detail.c_str());
        std::abort();
    }
}

void makeDirectory(const std::string& path) {
    check(mkdir(path.c_str(), 0755) == 0, "mkdir", path);
}

void makeFile(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(fd >= 0, "create", path);
    close(fd);
}

void makeLink(const std::string& target, const std::string& path) {
    check(symlink(target.c_str(), path.c_str()) == 0, "symlink", path);
}

// The scratch directory, made once in the directory the fuzzer starts in;
// the fuzzer then runs with it as the current directory, so relative masks
// land in it (and so do the files libFuzzer writes for a failing input,
// which an abort leaves in place).
void makeScratch() {
    char pattern[] = "class-path-mask-scratch-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "mkdtemp", pattern);
    char* resolved = realpath(pattern, nullptr);
    check(resolved != nullptr, "realpath", pattern);
    scratchRoot = resolved;
    std::free(resolved);
    std::atexit(removeScratch);
    const std::string lib = scratchRoot + "/lib";
    makeDirectory(lib);
    for (const char* name :
         {"a.jar", "b.jar", "app.jar.old", ".hidden.jar", "q?.jar", "br[.jar", "x]y.jar", "st*r.jar", "col:on.jar",
          "back\\slash.jar", "new\nline.jar", "eq=.jar", "sp ace.jar", "bad\xff.jar", "caf\xc3\xa9.jar", "-Dx=y.jar"}) {
        makeFile(lib + "/" + name);
    }
    makeFile(lib + "/" + std::string(255, 'L'));
    makeLink("a.jar", lib + "/link.jar");
    makeLink("../sub", lib + "/dirlink.jar");
    makeLink("missing.jar", lib + "/dangling.jar");
    makeLink("loop.jar", lib + "/loop.jar");
    check(mkfifo((lib + "/fifo.jar").c_str(), 0644) == 0, "mkfifo", lib);
    makeDirectory(lib + "/dir.jar");
    makeFile(lib + "/dir.jar/inner.jar");

    makeDirectory(scratchRoot + "/sub");
    makeFile(scratchRoot + "/sub/s.jar");
    // Directories whose resolved path holds the path-list separator or bytes
    // that are not UTF-8, reached through links with plain names.
    makeDirectory(scratchRoot + "/weird:dir");
    makeFile(scratchRoot + "/weird:dir/w.jar");
    makeLink("weird:dir", scratchRoot + "/colonlink");
    makeDirectory(scratchRoot + "/bad\xff"
                                "dir");
    makeFile(scratchRoot + "/bad\xff"
                           "dir/x.jar");
    makeLink("bad\xff"
             "dir",
             scratchRoot + "/badlink");
    // Directories named like masks.
    makeDirectory(scratchRoot + "/st*r");
    makeFile(scratchRoot + "/st*r/in.jar");
    makeDirectory(scratchRoot + "/q?");
    makeFile(scratchRoot + "/q?/in.jar");
    makeDirectory(scratchRoot + "/" + std::string(255, 'D'));
    makeFile(scratchRoot + "/" + std::string(255, 'D') + "/" + std::string(255, 'F'));
    makeFile(scratchRoot + "/top.jar");
    check(chdir(scratchRoot.c_str()) == 0, "chdir", scratchRoot);
}

std::string show(const std::wstring& text) {
    return toUtf8(text);
}

void checkEntry(const std::wstring& entry, const std::wstring& masks) {
    const std::string context = show(entry) + " from masks " + show(masks);
    check(!entry.empty() && entry[0] == L'/', "entry is not an absolute path", context);
    const std::string path = toUtf8(entry);
    check(path.find('\0') == std::string::npos, "entry holds a zero character", context);
    // Entries found outside the scratch directory (masks may name any
    // directory) can vanish at any time, /proc for one: only their form is
    // checked.
    if (path.compare(0, scratchRoot.size() + 1, scratchRoot + "/") != 0) {
        return;
    }
    struct stat info {};
    check(lstat(path.c_str(), &info) == 0, "entry does not exist", context);
    check(!S_ISDIR(info.st_mode), "entry is a directory", context);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static LocalizationSupport catalogue(*IOsUtilsFactory::getInstance()->getSystemUtils());
    makeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DaemonHarness harness;
    static Daemon& daemon = harness.build({L"launcher", L"start", L"--jvmdll", L"/nonexistent/libjvm.so",
                                           L"--jclasspath", L"lib/*.jar", L"--jifaceclass", L"a.B"});

    const std::wstring masks = toWide(std::string(reinterpret_cast<const char*>(data), size));
    std::wstring result;
    try {
        result = daemon.resolveWildcards(masks);
    } catch (const LauncherException&) {
        return 0;
    }
    const wchar_t separator = IOsUtilsFactory::getInstance()->getFileUtils()->getPathListSeparator();
    if (result.empty()) {
        return 0;
    }
    size_t start = 0;
    for (;;) {
        const size_t end = result.find(separator, start);
        checkEntry(result.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start), masks);
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return 0;
}
