/*
 * Tests the POSIX file utilities reached through the factory's single instance: path resolution,
 * existence and type checks, whole-file reads and writes, ELF header checks, listing by mask and
 * directory creation. Each case builds its files in a TempDir and calls through files(). Calls
 * that must throw are wrapped in expectOsError, which also checks error code 20. Calls that could
 * hang, such as reading a FIFO, run in a forked child. Paths that are not valid UTF-8 are refused
 * or left out rather than cut short.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "IOsUtilsFactory.h"
#include "LauncherException.h"
#include "PosixFileUtils.h"
#include "StringUtils.h"
#include "TestSupport.h"

namespace {

// Every call goes through the factory's instance, which OneStaticFactoryWithLineSeparator shows is
// the same object each time.
IFileUtils* files() {
    return IOsUtilsFactory::getInstance()->getFileUtils();
}

// Runs the call and returns the LauncherOsException it must throw.
template <typename Call>
LauncherOsException expectOsError(Call call) {
    // The exception is returned by value so the caller can check its message. When nothing is
    // thrown, a failure is recorded and an empty exception comes back, so the caller's own checks
    // still run and fail instead of crashing.
    try {
        call();
    } catch (const LauncherOsException& e) {
        EXPECT_EQ(e.getCode(), 20);
        return e;
    }
    ADD_FAILURE() << "no LauncherOsException";
    return LauncherOsException(L"");
}

// Static initialisation of this file may run before that of the factory's.
const std::wstring separatorBeforeMain = IOsUtilsFactory::getInstance()->getLineSeparator();
// Both values are taken during this file's static initialisation; UsableBeforeMain checks that the
// factory already gives the right answers at that point.
const wchar_t pathSeparatorBeforeMain = IOsUtilsFactory::getInstance()->getFileUtils()->getPathSeparator();

} // namespace

TEST(InstallerFactoryTest, UsableBeforeMain) {
    EXPECT_EQ(separatorBeforeMain, L"\n");
    EXPECT_EQ(pathSeparatorBeforeMain, L'/');
}

TEST(InstallerFactoryTest, OneStaticFactoryWithLineSeparator) {
    IOsUtilsFactory* factory = IOsUtilsFactory::getInstance();
    EXPECT_EQ(factory, IOsUtilsFactory::getInstance());
    // The same address each time, so getLineSeparator returns a reference to one stored string.
    EXPECT_EQ(&factory->getLineSeparator(), &IOsUtilsFactory::getInstance()->getLineSeparator());
    EXPECT_EQ(factory->getLineSeparator(), L"\n");
    EXPECT_EQ(factory->getFileUtils()->getPathSeparator(), L'/');
    EXPECT_EQ(factory->getFileUtils()->getPathListSeparator(), L':');
    EXPECT_NE(factory->getWindowUtils(), nullptr);
    std::wstring error = L"untouched";
    // Empty destinations give a console and leave the error text untouched.
    IConsole* console = factory->createConsole(L"", L"", error);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(error, L"untouched");
    delete console;
}

TEST(InstallerFileUtilsTest, CanonicalPathResolvesLinksAndNeverThrows) {
    TempDir dir;
    writeTextFile(dir.file("real/target.txt"), "x");
    makeSymlink(dir.file("real"), dir.file("link"));
    const std::wstring expected = files()->getAbsolutePath(toWide(dir.file("real/target.txt")));
    EXPECT_EQ(files()->getCanonicalPath(toWide(dir.file("link/target.txt"))), expected);
    // A missing path and the empty path give "" instead of an exception.
    EXPECT_EQ(files()->getCanonicalPath(toWide(dir.file("missing"))), L"");
    EXPECT_EQ(files()->getCanonicalPath(L""), L"");
}

// A link whose target's name is not UTF-8: cut, the resolved path would name
// the directory above (another Java home, say). Refused instead.
TEST(InstallerFileUtilsTest, ResolvedPathsThatAreNotUtf8AreRefused) {
    TempDir dir;
    // Both jdk and the name with the invalid byte exist, so a resolver that stopped at that byte
    // would land on jdk.
    makeDirectories(dir.file("jdk\xFFx"));
    makeDirectories(dir.file("jdk"));
    makeSymlink(dir.file("jdk\xFFx"), dir.file("java"));
    EXPECT_EQ(files()->getCanonicalPath(toWide(dir.file("java"))), L"");
    // getAbsolutePath throws instead, with the system's text for an invalid multibyte character.
    const LauncherOsException error = expectOsError([&dir] { files()->getAbsolutePath(toWide(dir.file("java"))); });
    EXPECT_EQ(error.getMessage(), L"Unable to convert path to absolute '" + toWide(dir.file("java")) +
                                      L"'. Error: (84) Invalid or incomplete multibyte or wide character");
}

TEST(InstallerFileUtilsTest, ParentAndFileNameOfRelativePathUseWorkingDirectory) {
    TempDir dir;
    writeTextFile(dir.file("app/lib/a.jar"), "jar");
    const std::wstring app = files()->getAbsolutePath(toWide(dir.file("app")));
    // Relative paths below resolve against app, so parents come back absolute.
    testsupport::ScopedCurrentDirectory cwd(dir.file("app"));
    EXPECT_EQ(files()->getParentPath(L"lib/a.jar"), app + L"/lib");
    EXPECT_EQ(files()->getFileName(L"lib/a.jar"), L"a.jar");
    // The root has neither a parent nor a file name; both calls give "".
    EXPECT_EQ(files()->getParentPath(L"/opt"), L"");
    EXPECT_EQ(files()->getFileName(L"/"), L"");

    // Getting the absolute path needs the file to exist, so a missing file throws with error 2.
    const LauncherOsException error = expectOsError([] { files()->getParentPath(L"lib/missing.jar"); });
    EXPECT_NE(error.getMessage().find(L"Unable to convert path to absolute 'lib/missing.jar'. Error: (2) "),
              std::wstring::npos)
        << toUtf8(error.getMessage());
}

TEST(InstallerFileUtilsTest, ExistsAndIsDirectory) {
    TempDir dir;
    writeTextFile(dir.file("file"), "x");
    makeSymlink(dir.file("nowhere"), dir.file("dangling"));
    EXPECT_TRUE(files()->exists(dir.wpath()));
    EXPECT_TRUE(files()->exists(toWide(dir.file("file"))));
    EXPECT_FALSE(files()->exists(toWide(dir.file("missing"))));
    // A dangling link counts as missing, so exists follows links.
    EXPECT_FALSE(files()->exists(toWide(dir.file("dangling"))));
    EXPECT_TRUE(files()->isDirectory(dir.wpath()));
    EXPECT_FALSE(files()->isDirectory(toWide(dir.file("file"))));
    EXPECT_FALSE(files()->isDirectory(toWide(dir.file("missing"))));
    // isDirectory gives false for a path through a regular file, while exists throws for the same
    // path.
    EXPECT_FALSE(files()->isDirectory(toWide(dir.file("file/below"))));
    // A path through a regular file is an error for exists, not "missing".
    expectOsError([&dir] { files()->exists(toWide(dir.file("file/below"))); });
}

TEST(InstallerFileUtilsTest, IsExecutableFileAcceptsOnlyExecutableRegularFiles) {
    TempDir dir;
    writeTextFile(dir.file("tool"), "#!/bin/sh\n", 0755);
    writeTextFile(dir.file("plain"), "text", 0644);
    makeDirectories(dir.file("folder"));
    makeSymlink(dir.file("tool"), dir.file("link"));
    EXPECT_TRUE(files()->isExecutableFile(toWide(dir.file("tool"))));
    // A link to an executable regular file is accepted as one.
    EXPECT_TRUE(files()->isExecutableFile(toWide(dir.file("link"))));
    EXPECT_FALSE(files()->isExecutableFile(toWide(dir.file("plain"))));
    EXPECT_FALSE(files()->isExecutableFile(toWide(dir.file("folder"))));
    EXPECT_FALSE(files()->isExecutableFile(toWide(dir.file("missing"))));
    EXPECT_FALSE(files()->isExecutableFile(toWide(dir.file("plain/below"))));
}

TEST(InstallerFileUtilsTest, DeleteFile) {
    TempDir dir;
    writeTextFile(dir.file("file"), "x");
    makeDirectories(dir.file("folder"));
    EXPECT_TRUE(files()->deleteFile(toWide(dir.file("file"))));
    // A second deletion returns false; a directory is not deleted, and the call throws instead.
    EXPECT_FALSE(files()->deleteFile(toWide(dir.file("file"))));
    const LauncherOsException error = expectOsError([&dir] { files()->deleteFile(toWide(dir.file("folder"))); });
    EXPECT_EQ(error.getMessage().rfind(L"Cannot delete file '", 0), 0u);
}

TEST(InstallerFileUtilsTest, ReadAndWriteWholeFiles) {
    TempDir dir;
    const std::wstring path = toWide(dir.file("data.bin"));
    const char bytes[] = {'a', '\0', 'b', '\n'};
    files()->writeFile(bytes, sizeof(bytes), path);
    std::unique_ptr<FileContent> content = files()->readFile(path);
    ASSERT_EQ(content->getSize(), sizeof(bytes));
    EXPECT_EQ(std::memcmp(content->getData(), bytes, sizeof(bytes)), 0);
    // At least four zero bytes follow the data past getEnd, and the same holds for an empty file.
    EXPECT_EQ(std::memcmp(content->getEnd(), "\0\0\0\0", 4), 0);

    writeTextFile(dir.file("empty"), "");
    std::unique_ptr<FileContent> empty = files()->readFile(toWide(dir.file("empty")));
    EXPECT_EQ(empty->getSize(), 0u);
    EXPECT_EQ(std::memcmp(empty->getData(), "\0\0\0\0", 4), 0);

    // Entries under /proc report size 0 and are read to their end.
    std::unique_ptr<FileContent> cmdline = files()->readFile(L"/proc/self/cmdline");
    // Going only by the size the file reports, nothing would be read here.
    EXPECT_GT(cmdline->getSize(), 0u);

    expectOsError([&dir] { files()->readFile(toWide(dir.file("missing"))); });
    // Writing does not create missing parent directories.
    expectOsError([&dir] { files()->writeFile("x", 1, toWide(dir.file("missing/dir/file"))); });
}

TEST(InstallerFileUtilsTest, ReadFileRefusesMoreThanTenMebibytes) {
    TempDir dir;
    writeTextFile(dir.file("limit"), std::string(MAX_READABLE_FILE_SIZE, 'x'));
    // A file of exactly MAX_READABLE_FILE_SIZE bytes is read; one byte more is refused as too big.
    EXPECT_EQ(files()->readFile(toWide(dir.file("limit")))->getSize(), MAX_READABLE_FILE_SIZE);
    writeTextFile(dir.file("big"), std::string(MAX_READABLE_FILE_SIZE + 1, 'x'));
    const LauncherOsException error = expectOsError([&dir] { files()->readFile(toWide(dir.file("big"))); });
    EXPECT_EQ(error.getMessage(), L"File '" + toWide(dir.file("big")) + L"' is too big");
}

TEST(InstallerFileUtilsTest, BinaryTypeFromElfHeader) {
    TempDir dir;
    add32BitLibJvm(dir.path(), "lib32");
    // The literal is split after \x7F so the hex escape does not swallow the hex letters E and F.
    // The resulting five bytes are too short for an ELF header.
    writeTextFile(dir.file("short"), "\x7F"
                                     "ELF\x02");
    // The explicit length 16 keeps the embedded zero bytes; the class byte 3 is rejected as an
    // unknown binary type.
    writeTextFile(dir.file("class3"), std::string("\x7F"
                                                  "ELF\x03\x01\x01\0\0\0\0\0\0\0\0\0",
                                                  16));
    writeTextFile(dir.file("text"), "this is not a library at all");
    // The host JVM's library gives 1, and the one from add32BitLibJvm gives 0.
    EXPECT_EQ(files()->getBinaryType(toWide(realLibJvm())), 1);
    EXPECT_EQ(files()->getBinaryType(toWide(dir.file("lib32/libjvm.so"))), 0);

    struct Case {
        std::string file;
        std::wstring message;
    };
    const Case cases[] = {
        {"short", L"A library format is not ELF: '"},
        {"text", L"A library format is not ELF: '"},
        {"class3", L"Unknown binary type of library '"},
        {"missing", L"Cannot read file '"},
    };
    for (const Case& c : cases) {
        const LauncherOsException error = expectOsError([&] { files()->getBinaryType(toWide(dir.file(c.file))); });
        // Messages are compared by prefix only: rfind(..., 0) == 0 means the message starts with
        // the expected text.
        EXPECT_EQ(error.getMessage().rfind(c.message, 0), 0u) << c.file << ": " << toUtf8(error.getMessage());
    }
}

TEST(InstallerFileUtilsTest, ListFilesByMask) {
    TempDir dir;
    writeTextFile(dir.file("lib/a.jar"), "");
    writeTextFile(dir.file("lib/b.jar"), "");
    writeTextFile(dir.file("lib/readme.txt"), "");
    // A directory whose name matches the mask is not listed.
    makeDirectories(dir.file("lib/sub.jar"));
    const std::wstring lib = files()->getAbsolutePath(toWide(dir.file("lib")));

    std::vector<std::wstring> jars = files()->listFiles(toWide(dir.file("lib")), L"*.jar");
    // Listing order is not fixed, so the result is sorted before the comparison.
    std::sort(jars.begin(), jars.end());
    EXPECT_EQ(jars, (std::vector<std::wstring>{lib + L"/a.jar", lib + L"/b.jar"}));

    // Backslashes in the directory path act as separators, and an empty mask lists every regular
    // file: a.jar, b.jar and readme.txt.
    std::vector<std::wstring> all = files()->listFiles(replaceChar(toWide(dir.file("lib")), L'/', L'\\'), L"");
    EXPECT_EQ(all.size(), 3u);

    // A missing directory, or a file in place of one, gives an empty list rather than an error.
    EXPECT_TRUE(files()->listFiles(toWide(dir.file("missing")), L"*.jar").empty());
    EXPECT_TRUE(files()->listFiles(toWide(dir.file("lib/a.jar")), L"*.jar").empty());
    // The mask "[a" yields an invalid regular expression; the error quotes the directory
    // immediately followed by the mask.
    const LauncherOsException error = expectOsError([&dir] { files()->listFiles(toWide(dir.file("lib")), L"[a"); });
    EXPECT_NE(error.getMessage().find(toWide(dir.file("lib")) + L"[a"), std::wstring::npos);
}

TEST(InstallerFileUtilsTest, ListFilesLeavesOutNamesThatAreNotUtf8) {
    TempDir dir;
    writeTextFile(dir.file("lib/good.jar"), "");
    writeTextFile(dir.file("lib/bad\xFF.jar"), "");
    writeTextFile(dir.file("lib/\xFF.jar"), "");
    writeTextFile(dir.file("lib/\xFFskipped.txt"), "");
    const std::wstring lib = files()->getAbsolutePath(toWide(dir.file("lib")));

    std::vector<std::wstring> leftOut;
    EXPECT_EQ(files()->listFiles(lib, L"*.jar", &leftOut), (std::vector<std::wstring>{lib + L"/good.jar"}));
    std::sort(leftOut.begin(), leftOut.end());
    // Only names that match the mask are reported.
    EXPECT_EQ(leftOut, (std::vector<std::wstring>{lib + L"/\\xFF.jar", lib + L"/bad\\xFF.jar"}));
    // Without a list to fill they are left out all the same.
    EXPECT_EQ(files()->listFiles(lib, L"*.jar"), (std::vector<std::wstring>{lib + L"/good.jar"}));
}

// A FIFO without a writer would block an open for reading forever; it and
// every other special file are refused at once. Each call runs in a child
// that an alarm ends, so that a hang fails the test instead of stopping it.
TEST(InstallerFileUtilsTest, ReadingRefusesSpecialFilesAtOnce) {
    TempDir dir;
    // The FIFO never gets a writer, so opening it for reading would block.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool binaryType;
    };
    // /dev/zero would never end, and a directory cannot be read as a file; both must be refused as
    // well.
    const Case cases[] = {{dir.file("fifo"), false},
                          {dir.file("fifo"), true},
                          {"/dev/null", false},
                          {"/dev/zero", true},
                          {dir.path(), false}};
    for (const Case& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // After 10 seconds SIGALRM kills the child, and the parent reports it as blocked.
            alarm(10);
            try {
                if (c.binaryType) {
                    files()->getBinaryType(toWide(c.path));
                } else {
                    files()->readFile(toWide(c.path));
                }
            } catch (const LauncherOsException& e) {
                const std::wstring expected = L"Cannot read file '" + toWide(c.path) + L"'. Error: Not a regular file";
                // Exit 0 only for the exact "Not a regular file" message, 3 for any other message,
                // and 4 when the call returned normally.
                _exit(e.getMessage() == expected ? 0 : 3);
            }
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.path << (c.binaryType ? " (binary type)" : "") << ": status " << status
            << " (3: wrong message, 4: accepted, SIGALRM: blocked)";
    }
}

// Another user must not be able to rename what the installer creates inside
// its directories, whatever the umask; the group keeps what the umask gives.
TEST(InstallerFileUtilsTest, CreatedDirectoriesAreNeverWritableByOthers) {
    TempDir dir;
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    // A umask of 0 gives 0775, not 0777: in every case the others' write bit is cleared, while the
    // group keeps what the umask left.
    const Case cases[] = {{0, 0775}, {002, 0775}, {022, 0755}, {077, 0700}};
    for (const Case& c : cases) {
        const std::string top = dir.file("u" + std::to_string(c.umask));
        const mode_t saved = umask(c.umask);
        files()->createDirectories(toWide(top + "/a/b"));
        files()->createParentDirectories(toWide(top + "/c/file.log"));
        // The umask is restored before any assertion can end the test.
        umask(saved);
        // The top directory is checked too, so every level created along a path gets the same
        // mode.
        for (const std::string& path : {top, top + "/a", top + "/a/b", top + "/c"}) {
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_mode & 07777, c.expected) << path << " under umask " << c.umask;
        }
    }
}

TEST(InstallerFileUtilsTest, CreateDirectoriesMakesMissingParents) {
    TempDir dir;
    files()->createDirectories(toWide(dir.file("a/b/c")));
    EXPECT_TRUE(files()->isDirectory(toWide(dir.file("a/b/c"))));
    files()->createParentDirectories(toWide(dir.file("x/y/file.log")));
    EXPECT_TRUE(files()->isDirectory(toWide(dir.file("x/y"))));
    EXPECT_FALSE(files()->exists(toWide(dir.file("x/y/file.log"))));
    writeTextFile(dir.file("plain"), "");
    // An existing regular file at the path itself is not an error, but a path below it throws.
    files()->createDirectories(toWide(dir.file("plain")));
    expectOsError([&dir] { files()->createDirectories(toWide(dir.file("plain/sub/dir"))); });
}

TEST(InstallerFileUtilsTest, EnsureFileExistsKeepsContent) {
    TempDir dir;
    writeTextFile(dir.file("keep"), "content");
    // Returns the absolute path and leaves an existing file's content unchanged.
    EXPECT_EQ(files()->ensureFileExists(toWide(dir.file("keep"))), files()->getAbsolutePath(toWide(dir.file("keep"))));
    EXPECT_EQ(readFile(dir.file("keep")), "content");
    files()->ensureFileExists(toWide(dir.file("new")));
    EXPECT_TRUE(files()->exists(toWide(dir.file("new"))));
}
