/*
 * Tests the Linux file utilities that the factory hands out as IFileUtils. The tests cover
 * directory creation and its modes, path resolution, the refusal rules also used for console
 * destinations (another user's links and files, second hard links, FIFOs and other non-regular
 * files), the ELF class check, reading with a size limit, writing, and listing by mask. The
 * fixture selects the English catalogue and checks whole message texts. osErrorOf turns an
 * expected LauncherOsException into its message. Reads that could wait, and work under a different
 * root, run in child processes, and tests that place another user's links need root.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeSystemUtils.h"
#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "LinuxFileUtils.h"
#include "Logger.h"
#include "TempDir.h"
#include "support/Process.h"

namespace {

class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        useEnglishCatalogue();
        // Every path in these tests is built under dir, so a test whose temporary directory has no
        // path stops here.
        ASSERT_FALSE(dir.path().empty());
        files = IOsUtilsFactory::getInstance()->getFileUtils();
    }

    // Runs f and returns the LauncherOsException's message (fails when none).
    template <typename F>
    std::wstring osErrorOf(F f) {
        try {
            f();
        } catch (const LauncherOsException& e) {
            // The code is checked as well as the type; 20 is the OS error code.
            EXPECT_EQ(20, e.getCode());
            return e.getMessage();
        } catch (const LauncherException& e) {
            // A LauncherException of another type still fails the test, but its message is
            // returned, so the caller's own comparison shows what was thrown.
            ADD_FAILURE() << "not a LauncherOsException: " << toUtf8(e.getMessage());
            return e.getMessage();
        }
        ADD_FAILURE() << "no exception";
        return L"";
    }

    static bool startsWith(const std::wstring& text, const std::wstring& prefix) {
        // A text shorter than the prefix compares unequal, so it never counts as starting with it.
        return text.compare(0, prefix.size(), prefix) == 0;
    }

    TempDir dir;
    IFileUtils* files = nullptr;
};

TEST_F(FileUtilsTest, CreateDirectoriesCreatesEveryMissingLevel) {
    files->createDirectories(dir.wide("a/b/c"));
    EXPECT_TRUE(files->isDirectory(dir.wide("a")));
    EXPECT_TRUE(files->isDirectory(dir.wide("a/b/c")));
    // Calling it again on existing directories must not throw.
    files->createDirectories(dir.wide("a/b/c")); // existing: nothing to do
    testsupport::writeFile(dir / "plain", "x");
    // A regular file at the path counts as existing, so this returns without an error.
    files->createDirectories(dir.wide("plain")); // a regular file counts as existing
}

TEST_F(FileUtilsTest, CreatedDirectoriesAreNeverWritableByOthers) {
    // umask 0 lets the requested mode show in full; 0775 on each level shows createDirectories
    // never grants write to others, even when the umask would allow it.
    const mode_t previous = umask(0);
    files->createDirectories(dir.wide("open/to/group"));
    umask(previous);
    for (const char* directory : {"open", "open/to", "open/to/group"}) {
        SCOPED_TRACE(directory);
        EXPECT_EQ(0775u, testsupport::factsOf(dir / directory).mode);
    }
}

TEST_F(FileUtilsTest, CreateDirectoriesTakesRelativePathsFromTheCurrentDirectory) {
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    files->createDirectories(L"logs");
    EXPECT_TRUE(files->isDirectory(dir.wide("logs")));
    files->createDirectories(L"new/app/x");
    EXPECT_TRUE(files->isDirectory(dir.wide("new/app/x")));
    files->createDirectories(L"./dot/y");
    EXPECT_TRUE(files->isDirectory(dir.wide("dot/y")));
    testsupport::writeFile(dir / "plain", "x");
    std::wstring message = osErrorOf([&] { files->createDirectories(L"plain/app"); });
    // A path through a regular file fails with ENOTDIR (20), and the message names the absolute
    // path built from the current directory.
    EXPECT_NE(std::wstring::npos, message.find(dir.wide("plain/app") + L"'. Error: (20) ")) << toUtf8(message);
}

// A missing directory directly under "/" is made like any other, with its
// missing subdirectories; a file or directory that is there counts as
// existing. Run in a child whose "/" is a scratch directory.
TEST_F(FileUtilsTest, CreatesMissingDirectoriesDirectlyUnderTheRoot) {
    testsupport::writeFile(dir / "plain", "x");
    ASSERT_EQ(0, mkdir((dir / "kept").c_str(), 0750));
    struct Case {
        const char* name;
        std::wstring path;
        bool parents; // createParentDirectories rather than createDirectories
    } cases[] = {
        {"a directory directly under the root", L"/top", false},
        {"and its missing subdirectories", L"/deep/a/b", false},
        {"with a slash at its end", L"/slash/", false},
        {"the directory of a log file", L"/logs/x.log", true},
        {"a directory that is there", L"/kept", false},
        {"a file that is there", L"/plain", false},
        {"the root itself", L"/", false},
        {"a file directly under the root", L"/file.log", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside textInScratchRoot, dir is "/", so "/top" is created as dir/top; "done" means no
        // exception was thrown.
        EXPECT_EQ("done", testsupport::textInScratchRoot(dir.path(), [&] {
                      // With umask 022, the requested 0775 becomes 0775 & ~022 = 0755, the mode
                      // checked after the loop.
                      umask(022);
                      try {
                          if (c.parents) {
                              files->createParentDirectories(c.path);
                          } else {
                              files->createDirectories(c.path);
                          }
                      } catch (const LauncherException& e) {
                          return toUtf8(e.getMessage());
                      }
                      return std::string("done");
                  }));
    }
    for (const char* made : {"top", "deep", "deep/a", "deep/a/b", "slash", "logs"}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(0755u, testsupport::factsOf(dir / made).mode);
    }
    // "kept" was created with 0750, and finding it existing must leave its mode alone.
    EXPECT_EQ(0750u, testsupport::factsOf(dir / "kept").mode);
    // createParentDirectories makes only the directory part: "logs" exists and "x.log" does not,
    // and "/file.log" needs no directory at all.
    EXPECT_FALSE(testsupport::pathExists(dir / "logs/x.log"));
    EXPECT_FALSE(testsupport::pathExists(dir / "file.log"));
    EXPECT_EQ("x", testsupport::readFile(dir / "plain"));
}

TEST_F(FileUtilsTest, CreateParentDirectories) {
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    // A name without a slash has no parent to create, and must not fail.
    files->createParentDirectories(L"file-without-slash");
    files->createParentDirectories(dir.wide("p/q/file.log"));
    EXPECT_TRUE(files->isDirectory(dir.wide("p/q")));
    EXPECT_FALSE(files->exists(dir.wide("p/q/file.log")));
}

TEST_F(FileUtilsTest, EnsureFileExistsKeepsContentAndResolvesLinks) {
    testsupport::writeFile(dir / "real.txt", "keep");
    ASSERT_EQ(0, symlink((dir / "real.txt").c_str(), (dir / "link.txt").c_str()));
    std::wstring canonical = files->getAbsolutePath(dir.wide());
    // ensureFileExists returns the resolved path: the link gives its target's path, and the target
    // keeps its content.
    EXPECT_EQ(canonical + L"/real.txt", files->ensureFileExists(dir.wide("link.txt")));
    EXPECT_EQ("keep", testsupport::readFile(dir / "real.txt"));
    // A missing file in an existing directory is created empty.
    EXPECT_EQ(canonical + L"/new.txt", files->ensureFileExists(dir.wide("new.txt")));
    EXPECT_EQ("", testsupport::readFile(dir / "new.txt"));
    std::wstring message = osErrorOf([&] { files->ensureFileExists(dir.wide("missing/x.txt")); });
    // A missing directory is not created; the call fails with the read-error message.
    EXPECT_TRUE(startsWith(message, L"Cannot read file '")) << toUtf8(message);
}

// The user that owns links another user could have placed.
constexpr uid_t OTHER_USER = 65534;

void linkAs(const std::string& target, const std::string& link, uid_t owner) {
    // lchown changes the owner of the link itself and not of its target, so the link's owner
    // differs from the target's.
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, lchown(link.c_str(), owner, owner));
}

TEST_F(FileUtilsTest, EnsureFileExistsNeverWritesThroughAnotherUsersLinkNorBlocks) {
    ASSERT_EQ(0u, geteuid()) << "places links of another user";
    testsupport::writeFile(dir / "root-only", "root's data");
    linkAs(dir / "root-only", dir / "link", OTHER_USER);
    // This link is dangling: refusing it must also keep its target from being created through it.
    linkAs(dir / "created-through-link", dir / "dangling", OTHER_USER);
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0666));
    const std::wstring refused = L"Symbolic link of another user, not followed";
    EXPECT_EQ(L"Cannot read file '" + dir.wide("link") + L"'. Error: " + refused,
              osErrorOf([&] { files->ensureFileExists(dir.wide("link")); }));
    EXPECT_EQ(L"Cannot read file '" + dir.wide("dangling") + L"'. Error: " + refused,
              osErrorOf([&] { files->ensureFileExists(dir.wide("dangling")); }));
    // The FIFO is refused by its type, so no open waits for a reader.
    EXPECT_EQ(L"Cannot read file '" + dir.wide("fifo") + L"'. Error: Neither a regular file nor a character device",
              osErrorOf([&] { files->ensureFileExists(dir.wide("fifo")); }));
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only"));
    EXPECT_FALSE(files->exists(dir.wide("created-through-link")));
    // A character device is a console destination like any file.
    EXPECT_EQ(L"/dev/null", files->ensureFileExists(L"/dev/null"));
}

TEST_F(FileUtilsTest, ProbeFileForWritingCreatesAndChangesNothing) {
    ASSERT_EQ(0u, geteuid()) << "places links of another user";
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    const std::wstring canonical = files->getAbsolutePath(dir.wide());
    // The probe resolves a relative path against the current directory and returns where a missing
    // file would be, without creating it.
    EXPECT_EQ(canonical + L"/missing.log", files->probeFileForWriting(L"missing.log"));
    EXPECT_EQ(canonical + L"/missing.log", files->probeFileForWriting(dir.wide("missing.log")));
    EXPECT_FALSE(files->exists(dir.wide("missing.log")));
    testsupport::writeFile(dir / "kept.log", "kept");
    EXPECT_EQ(canonical + L"/kept.log", files->probeFileForWriting(dir.wide("kept.log")));
    EXPECT_EQ("kept", testsupport::readFile(dir / "kept.log"));

    // A link of root or of this user leads to its target, existing or not.
    linkAs("kept.log", dir / "own-link", 0);
    // Links owned by root (uid 0) are followed; a relative target is resolved in the link's
    // directory.
    EXPECT_EQ(canonical + L"/kept.log", files->probeFileForWriting(dir.wide("own-link")));
    linkAs("not-yet.log", dir / "own-dangling", 0);
    // An own dangling link leads to its target's path, and the target is still not created.
    EXPECT_EQ(canonical + L"/not-yet.log", files->probeFileForWriting(dir.wide("own-dangling")));
    EXPECT_FALSE(files->exists(dir.wide("not-yet.log")));

    struct Refusal {
        const char* name;
        std::wstring path;
        std::wstring reason;
    };
    testsupport::writeFile(dir / "root-only", "root's data");
    linkAs(dir / "root-only", dir / "other-link", OTHER_USER);
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0666));
    // Unlike ensureFileExists, the probe accepts only regular files, so /dev/null is refused here
    // too; a directory and a missing parent give errno texts 21 and 2.
    const Refusal refusals[] = {
        {"another user's link", dir.wide("other-link"), L"Symbolic link of another user, not followed"},
        {"FIFO without a reader", dir.wide("fifo"), L"Not a regular file"},
        {"character device", L"/dev/null", L"Not a regular file"},
        {"directory", dir.wide(), L"(21) Is a directory"},
        {"missing directory", dir.wide("none/x.log"), L"(2) No such file or directory"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(L"Cannot read file '" + r.path + L"'. Error: " + r.reason,
                  osErrorOf([&] { files->probeFileForWriting(r.path); }));
    }
    EXPECT_EQ("root's data", testsupport::readFile(dir / "root-only"));
}

TEST_F(FileUtilsTest, GetAbsolutePathOfMissingPathFails) {
    std::wstring message = osErrorOf([&] { files->getAbsolutePath(dir.wide("nope")); });
    // getAbsolutePath needs the path to exist; a missing one gives ENOENT in the message.
    EXPECT_EQ(L"Unable to convert path to absolute '" + dir.wide("nope") + L"'. Error: (2) No such file or directory",
              message);
}

TEST_F(FileUtilsTest, BinaryTypeTable) {
    auto elf = [](unsigned char elfClass) {
        std::string header("\x7F"
                           "ELF",
                           4);
        // The byte after the four-byte magic is the ELF class: 1 maps to 0, 2 to 1, and any other
        // value is an unknown type.
        header.push_back(static_cast<char>(elfClass));
        header.append(11, '\0');
        return header;
    };
    testsupport::writeFile(dir / "elf32", elf(1));
    testsupport::writeFile(dir / "elf64", elf(2));
    testsupport::writeFile(dir / "elf3", elf(3));
    // 15 bytes, one short of the 16-byte header, counts as not ELF even though the magic is there.
    testsupport::writeFile(dir / "short", elf(2).substr(0, 15));
    testsupport::writeFile(dir / "text", "this is not an ELF file at all");
    EXPECT_EQ(0, files->getBinaryType(dir.wide("elf32")));
    EXPECT_EQ(1, files->getBinaryType(dir.wide("elf64")));
    // /proc/self/exe is this test binary, expected to be 64-bit.
    EXPECT_EQ(1, files->getBinaryType(L"/proc/self/exe"));
    EXPECT_EQ(L"Unknown binary type of library '" + dir.wide("elf3") + L"'",
              osErrorOf([&] { files->getBinaryType(dir.wide("elf3")); }));
    EXPECT_EQ(L"A library format is not ELF: '" + dir.wide("short") + L"'",
              osErrorOf([&] { files->getBinaryType(dir.wide("short")); }));
    EXPECT_EQ(L"A library format is not ELF: '" + dir.wide("text") + L"'",
              osErrorOf([&] { files->getBinaryType(dir.wide("text")); }));
    // A missing file fails with the read-error prefix rather than a format message.
    EXPECT_TRUE(startsWith(osErrorOf([&] { files->getBinaryType(dir.wide("none")); }), L"Cannot read file '"));
}

TEST_F(FileUtilsTest, ExistsAndIsDirectory) {
    ASSERT_EQ(0, symlink((dir / "gone").c_str(), (dir / "dangling").c_str()));
    testsupport::writeFile(dir / "file", "x");
    // A link whose target is gone counts as missing.
    EXPECT_FALSE(files->exists(dir.wide("dangling")));
    EXPECT_FALSE(files->exists(dir.wide("missing")));
    EXPECT_TRUE(files->exists(dir.wide("file")));
    EXPECT_TRUE(files->exists(dir.wide()));
    EXPECT_FALSE(files->isDirectory(dir.wide("missing")));
    EXPECT_FALSE(files->isDirectory(dir.wide("file")));
    EXPECT_TRUE(files->isDirectory(dir.wide()));
    // A path through a regular file is an error, not "missing".
    std::wstring message = osErrorOf([&] { files->exists(dir.wide("file/child")); });
    // ENOTDIR makes exists throw, while isDirectory answers false for the same path.
    EXPECT_TRUE(startsWith(message, L"Cannot read file '" + dir.wide("file/child") + L"'. Error: (20) "))
        << toUtf8(message);
    EXPECT_FALSE(files->isDirectory(dir.wide("file/child")));
}

TEST_F(FileUtilsTest, DeleteFile) {
    testsupport::writeFile(dir / "file", "x");
    EXPECT_TRUE(files->deleteFile(dir.wide("file")));
    // Deleting a missing file returns false instead of throwing; a directory is an error.
    EXPECT_FALSE(files->deleteFile(dir.wide("file")));
    ASSERT_EQ(0, mkdir((dir / "sub").c_str(), 0755));
    std::wstring message = osErrorOf([&] { files->deleteFile(dir.wide("sub")); });
    EXPECT_TRUE(startsWith(message, L"Cannot delete file '" + dir.wide("sub") + L"'. Error: (")) << toUtf8(message);
}

void writeSized(const std::string& path, off_t size) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate extends the empty file to size with zeros, without writing them.
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
}

TEST_F(FileUtilsTest, ReadFileSizeBoundaries) {
    testsupport::writeFile(dir / "empty", "");
    auto empty = files->readFile(dir.wide("empty"));
    EXPECT_EQ(0u, empty->getSize());
    // Even an empty file's buffer holds zero bytes after its end, at least the four compared here.
    EXPECT_EQ(0, std::memcmp(empty->getData(), "\0\0\0\0", 4));

    writeSized(dir / "limit", 10485760);
    auto limit = files->readFile(dir.wide("limit"));
    EXPECT_EQ(10485760u, limit->getSize());
    // getEnd() points just past the data, where a zero byte follows even at the largest size
    // accepted.
    EXPECT_EQ(0, limit->getEnd()[0]);

    writeSized(dir / "over", 10485761);
    // One byte over the accepted size is refused with "is too big" rather than read.
    EXPECT_EQ(L"File '" + dir.wide("over") + L"' is too big", osErrorOf([&] { files->readFile(dir.wide("over")); }));

    testsupport::writeFile(dir / "text", "hello");
    auto text = files->readFile(dir.wide("text"));
    // The data ends with a zero byte, so it reads as a C string.
    EXPECT_STREQ("hello", reinterpret_cast<const char*>(text->getData()));
}

TEST_F(FileUtilsTest, ReadFileErrors) {
    EXPECT_TRUE(startsWith(osErrorOf([&] { files->readFile(dir.wide("missing")); }),
                           L"Cannot read file '" + dir.wide("missing") + L"'. Error: (2) "));
}

TEST_F(FileUtilsTest, ReadFileOfProcEntryReadsItsContent) {
    auto cmdline = files->readFile(L"/proc/self/cmdline");
    ASSERT_GT(cmdline->getSize(), 0u);
    std::string first(reinterpret_cast<const char*>(cmdline->getData()));
    EXPECT_NE(std::string::npos, first.find("common_file_tests"));
    // Arguments in /proc/self/cmdline are separated by zero bytes, and the last byte is one too,
    // so reading stopped only at the file's end.
    EXPECT_EQ(0, cmdline->getData()[cmdline->getSize() - 1]); // zero-separated
}

TEST_F(FileUtilsTest, ReadFileOfASizeZeroEntryStopsAtTheLimit) {
    // A regular file that reports size 0 and reads on for gigabytes.
    EXPECT_EQ(L"File '/proc/self/pagemap' is too big", osErrorOf([&] { files->readFile(L"/proc/self/pagemap"); }));
}

// launcher.yml, the service ini file and a Java home's release file are read
// only when they are regular files: a FIFO that a writer holds open and never
// writes to kept the start waiting for ever, and a device could be read
// without end. Each read runs in a child under an alarm, so one that waits
// fails instead of hanging.
TEST_F(FileUtilsTest, ReadFileReadsOnlyRegularFiles) {
    const std::string fifo = dir.file("fifo.yml");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const std::string heldFifo = dir.file("held.yml");
    ASSERT_EQ(0, mkfifo(heldFifo.c_str(), 0644));
    // The silent writer: holds the FIFO open for writing, never writes.
    const int writer = open(heldFifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    int pipeWithData[2];
    ASSERT_EQ(0, pipe2(pipeWithData, O_CLOEXEC));
    // The pipe holds five bytes of YAML text, so its refusal cannot come from an empty stream; the
    // child reaches it through /proc/self/fd.
    ASSERT_EQ(5, ::write(pipeWithData[1], "a: b\n", 5));
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("socket.yml");
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding leaves a socket file at socketPath, and listen keeps it accepting while the socket
    // case runs.
    ASSERT_EQ(0, bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(listening, 1));

    const std::wstring notRegular = L"Not a regular file";
    const struct {
        const char* name;
        std::wstring path;
    } cases[] = {
        {"FIFO without a writer", dir.wide("fifo.yml")},
        {"FIFO held open by a silent writer", dir.wide("held.yml")},
        {"pipe with data", L"/proc/self/fd/" + std::to_wstring(pipeWithData[0])},
        {"socket", toWide(socketPath)},
        {"endless character device", L"/dev/zero"},
        {"empty character device", L"/dev/null"},
        {"directory", dir.wide()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must end in code 20 with the not-regular reason; a read that finishes returns
        // another text, so the comparison fails.
        const std::string text = testsupport::textFromChild(
            [&] {
                try {
                    files->readFile(c.path);
                } catch (const LauncherException& e) {
                    return std::to_string(e.getCode()) + " " + toUtf8(e.getMessage());
                }
                return std::string("read without an error");
            },
            10);
        EXPECT_EQ("20 Cannot read file '" + toUtf8(c.path) + "'. Error: " + toUtf8(notRegular), text);
    }
    // These descriptors are closed only after the loop, so every case sees the silent writer and
    // the pipe's data in place.
    close(writer);
    close(pipeWithData[0]);
    close(pipeWithData[1]);
    close(listening);
}

TEST_F(FileUtilsTest, WriteFileWritesAndReplaces) {
    files->writeFile("12345", 5, dir.wide("pid"));
    EXPECT_EQ("12345", testsupport::readFile(dir / "pid"));
    // writeFile replaces the content: the shorter "9" leaves nothing of "12345", and zero bytes
    // leaves an empty file.
    files->writeFile("9", 1, dir.wide("pid"));
    EXPECT_EQ("9", testsupport::readFile(dir / "pid"));
    files->writeFile("", 0, dir.wide("pid"));
    EXPECT_EQ("", testsupport::readFile(dir / "pid"));
    EXPECT_TRUE(startsWith(osErrorOf([&] { files->writeFile("x", 1, dir.wide("no/dir/pid")); }),
                           L"Cannot write file '" + dir.wide("no/dir/pid") + L"'. Error: (2) "));
}

TEST_F(FileUtilsTest, WriteFileToAFullDeviceIsAnError) {
    // The data stays in the stream buffer until the close; a full disk must
    // not be reported as written.
    std::wstring message = osErrorOf([&] { files->writeFile("12345", 5, L"/dev/full"); });
    // /dev/full accepts the open, but writing it fails with ENOSPC (28), which must reach the
    // caller as an error.
    EXPECT_EQ(L"Cannot write file '/dev/full'. Error: (28) No space left on device", message);
}

class ListFilesTest : public FileUtilsTest {
protected:
    void SetUp() override {
        FileUtilsTest::SetUp();
        // "app.jar.old" and "ajar" both match "*.jar" in the mask table, and "q?x" holds a literal
        // "?"; the directory sub.jar is never listed, not even for the empty mask.
        for (const char* name : {"app.jar", "app.jar.old", "ajar", "lib.so", "q?x"}) {
            testsupport::writeFile(dir / name, "x");
        }
        ASSERT_EQ(0, mkdir((dir / "sub.jar").c_str(), 0755));
        // listFiles returns resolved absolute paths, so expected names are prefixed with the
        // canonical directory and a slash.
        resolved = files->getAbsolutePath(dir.wide()) + L"/";
    }

    std::vector<std::wstring> sorted(std::vector<std::wstring> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    std::vector<std::wstring> under(std::vector<std::wstring> names) {
        for (auto& n : names) {
            // The expected names are prefixed and sorted, since listFiles order is not relied on.
            n = resolved + n;
        }
        return sorted(names);
    }

    std::wstring resolved;
};

TEST_F(ListFilesTest, MaskTable) {
    struct Case {
        std::wstring mask;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"*.jar", {L"app.jar", L"app.jar.old", L"ajar"}},
        {L"", {L"app.jar", L"app.jar.old", L"ajar", L"lib.so", L"q?x"}},
        {L"lib*", {L"lib.so"}},
        {L"q?x", {L"q?x"}},
        {L"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.mask));
        // Both sides are sorted, so only the set of paths is compared.
        EXPECT_EQ(under(c.names), sorted(files->listFiles(dir.wide(), c.mask)));
    }
}

TEST_F(ListFilesTest, MissingDirectoryOrFileGivesNothing) {
    EXPECT_TRUE(files->listFiles(dir.wide("missing"), L"*").empty());
    // A missing directory, or a regular file given as the directory, yields an empty list rather
    // than an error.
    EXPECT_TRUE(files->listFiles(dir.wide("lib.so"), L"*").empty());
}

TEST_F(ListFilesTest, BackslashesAndSymbolicLinksResolve) {
    // Backslashes in the directory are taken as slashes; a link to the directory lists under its
    // target's resolved path.
    std::wstring backslashed = replaceChar(dir.wide(), L'/', L'\\');
    EXPECT_EQ(under({L"lib.so"}), sorted(files->listFiles(backslashed, L"lib*")));
    TempDir other;
    ASSERT_EQ(0, symlink(dir.path().c_str(), (other / "link").c_str()));
    EXPECT_EQ(under({L"lib.so"}), sorted(files->listFiles(other.wide("link"), L"lib*")));
}

TEST_F(ListFilesTest, UnbalancedBracketNamesDirectoryAndMask) {
    // An unbalanced "[" is an error, and the message names the directory and the mask joined as
    // one path.
    std::wstring message = osErrorOf([&] { files->listFiles(dir.wide() + L"/", L"[a*"); });
    EXPECT_TRUE(startsWith(message, L"Cannot read file '" + dir.wide() + L"/[a*'. Error: ")) << toUtf8(message);
}

TEST_F(ListFilesTest, EntriesWithInvalidUtf8NamesAreSkippedAndLogged) {
    TempDir logs;
    Logger::init(logs.wide("files.log"));
    // Byte 0xFF never occurs in valid UTF-8, so this entry's name cannot become wide text and is
    // left out of the result.
    testsupport::writeFile(dir / "bad\xFFname.jar", "x");
    EXPECT_EQ(under({L"app.jar", L"app.jar.old", L"ajar"}), sorted(files->listFiles(dir.wide(), L"*.jar")));
    Logger::shutdown();
    std::string log = testsupport::readFile(logs / "files.log");
    EXPECT_NE(std::string::npos, log.find("level=WARN"));
    // The warning names the entry by its text up to the bad byte, "pathPrefix=.../bad", so the log
    // shows where the name went wrong.
    EXPECT_NE(std::string::npos, log.find("/, pathPrefix=" + dir.path() + "/bad\n")) << log;
}

} // namespace
