#pragma once

// What the launcher makes, and how it knows it made it: the modes it creates
// files and directories with, the making of root's own files and
// directories below another user's directory, and the memory of the
// directories it made there. The resolver (SafeOpen.h) makes what is missing
// on a path through these, and enters a remembered path only where it leads
// to the directory made there.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "FileDescriptor.h"

// Modes of what the launcher creates, before the umask takes its bits away:
// other users never get the write bit, whatever the umask (000 included);
// the group keeps what the umask gives it (002 shares with a group).
constexpr mode_t CREATED_DIRECTORY_MODE = 0775;
constexpr mode_t CREATED_FILE_MODE = 0664;
// The technical log records the JVM options, also those of the service's ini
// file where secrets belong, and masks only some names: other users never
// read it; the group keeps what the umask gives it.
constexpr mode_t CREATED_LOG_MODE = 0660;

// The process's umask, read without changing it: setting it for a moment,
// the only other way, would change the mode of whatever another thread
// creates meanwhile (kernels before 4.7 lack the "Umask:" line of
// /proc/self/status; only there is it read by setting it).
mode_t currentUmask();

// What root creates where makesOwnIn holds (below another user's directory)
// is made the launcher's own: a file is created with no permission bits and
// then, on its descriptor, given the effective group, rid of every ACL entry
// beyond its mode, and given its mode less the umask. A directory is made
// with 0700 (its owner can enter it without the file-access capabilities; it
// grants nothing to an inherited group or a default ACL's entries, whose mask
// follows the group bits) under a random temporary name, finished the same
// way on its descriptor, and only then given its name. Elsewhere, and for any
// other user, creation is left to the system.
//
// Whatever the launcher creates keeps its owner's rights, whoever runs it and
// wherever: a directory its owner may read, write and enter, a file its owner
// may read and write, also where the umask or a default ACL took those bits
// away (root without CAP_DAC_OVERRIDE could not use it again otherwise). The
// other bits follow the umask; what was there already keeps its mode. A file
// is given them back on the descriptor that created it. Elsewhere than below
// another user's directory, a directory is made with them under a umask
// without owner bits (in a short-lived child process whose umask keeps them:
// the process's own is never changed); where the directory it is made in
// hands on a default ACL whose owner entry takes them away, they are given
// back only to a directory checked as the one just made (this user's, empty,
// born just now), and only where the file system keeps the time of birth:
// elsewhere its mode is left as the ACL made it. What stands at the name
// otherwise (another user of the directory may have swapped it in) is never
// changed.
//
// Makes the directory name in directory (mkdirat) with mode less the umask,
// made the launcher's own below another user's directory as above, and
// returns it opened (O_PATH): the directory it made and finished, to go on
// with, never one a name leads to later. Only what it made itself is changed:
// a directory that stands at the name is never touched, nor anything another
// user put at the temporary name after renaming the new directory away. A
// directory it made but could not finish or name is removed (as far as the
// temporary name still names it). Where the name does not lead to the
// directory it finished once it was named (another user swapped the names),
// it fails with errno ESTALE and errorText saying so. What resolvePath makes
// this way on a path is remembered: for the rest of the process the path is
// refused wherever it leads to another directory than that one. On failure
// errorText holds the reason, errno is kept (EEXIST when the name is taken,
// or was tried and is to be tried again).
FileDescriptor makeDirectoryAt(int directory, const std::string& name, std::wstring& errorText,
                               mode_t mode = CREATED_DIRECTORY_MODE);

// For the resolver and the openers of SafeOpen.h.

// makeDirectoryAt; a directory made below another user's directory and
// finished as the launcher's own is remembered (rememberMadeDirectory) as the
// one at walked, the path the resolver walked to it, also where the name no
// longer leads to it once named: the same start may look that path up again,
// and must not enter what was put at the name.
FileDescriptor makeDirectory(int directory, const std::string& name, std::wstring& errorText, mode_t mode,
                             const std::string& walked);

// Opens name in directory with O_CREAT (flags hold the rest), knowing whether
// it made the file: a new one is made the launcher's own where own holds
// (below another user's directory: created with no permission bits, then
// given the effective group, no ACL and mode less the umask on its
// descriptor), and keeps its owner's read and write bits anywhere; an
// existing one (unless flags hold O_EXCL) is opened as it is, without
// O_CREAT, so that nothing of a file that was there is changed.
FileDescriptor openCreating(int directory, const std::string& name, int flags, mode_t mode, bool own);

// Remembers the directory open as fd, made and finished below another user's
// directory, as the one at walked (the path the resolver walked to it) for
// the rest of the process; it is held open from now on.
void rememberMadeDirectory(const std::string& walked, int fd);

// Whether the directory found at walked (what fstat says of it) may be
// entered: it is the one this process made there, or none was made there.
bool mayEnterAt(const std::string& walked, const struct stat& found);

// Fails with ESTALE and errorText saying that a directory the launcher made
// was replaced by another (IDS_MADE_DIRECTORY_REPLACED).
FileDescriptor replaced(std::wstring& errorText);

// Whether name in directory still names the file open as fd, and that file
// has not been removed meanwhile.
bool namesFileAt(int directory, const std::string& name, int fd);

// Finishes a file this process has just created, open as fd: made the
// launcher's own where own holds (created with no permission bits below
// another user's directory: the effective group, no ACL, mode less the umask
// with its owner's read and write), else given back its owner's read and
// write where the umask or a default ACL took them away. False (errno set)
// when it cannot be.
bool finishCreatedFile(int fd, mode_t mode, bool own);
