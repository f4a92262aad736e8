#pragma once

// Whom a launcher run as root trusts beside other users' files: which owner
// counts as root's, the path above a directory root works in or creates in,
// and what root makes below another user's directory. The resolver
// (SafeOpen.h) applies these rules on every path it opens.

#include <string>
#include <sys/types.h>

#include "FileDescriptor.h"

// Whether what owner owns counts as root's. Besides uid 0, in a user namespace
// that maps neither the overflow uid (/proc/sys/kernel/overflowuid) nor the
// real root (uid 0 outside), such as the one `unshare -r` makes for a service
// account, every file of a user outside the namespace, the real root's "/"
// among them, shows as that uid: root of such a namespace has no privilege
// over them and cannot tell their owners apart, so they count as root's.
// Where the namespace maps the overflow uid (the initial namespace, one with
// a range of users), or maps the real root (`unshare -r` run by root, a root
// unit with PrivateUsers=yes: the process is still the real root and the
// real root's files show as uid 0), the overflow uid stands for other users
// only: another user's.
bool countsAsRoots(uid_t owner);

// Whether the text of a /proc/<pid>/uid_map maps no uid of the namespace
// (the first column of each line and the length in the third) onto uid.
// False when the text is not a uid map (nothing in it can then be taken as
// unmapped).
bool isUnmappedUid(const std::string& uidMap, uid_t uid);

// The rule of countsAsRoots for the overflow uid in the namespace whose
// /proc/<pid>/uid_map reads uidMap: the uid is unmapped (isUnmappedUid) and
// no range maps onto the real root (the second column and the length in the
// third covering uid 0 outside). False when the text is not a uid map.
bool overflowUidCountsAsRoots(const std::string& uidMap, uid_t overflow);

// Whether a link or file of owner is one the launcher may follow or append
// to: root's (countsAsRoots) or the effective user's.
bool isTrustedOwner(uid_t owner);

// Why a launcher run as root must not create anything in the directory open
// as directory: every directory from it up to "/" (the chain of "..", its
// real path) must be root's, and one that all users can write must be
// sticky, as /tmp is, or another user could rename an entry on the way and
// put a directory of their own in its place after any check. Empty when it
// may, and always for any other user; otherwise the reason, naming the
// directory that failed, with errno set.
std::wstring refusalToCreateIn(int directory);

// The work-directory rule on an opened directory: as root, another user's
// directory, or one all users can write (sticky or not), would let that user
// choose the code and files root runs with (a directory its group can write
// is the administrator's choice); and the path above it must pass the rule of
// refusalToCreateIn, since the JVM and the service are handed its names.
// Returns the directory, or an unopened descriptor with errorText set. Any
// other user than root is held to nothing.
FileDescriptor heldToWorkDirectoryRule(FileDescriptor directory, std::wstring& errorText);

// Whether a launcher started without a work directory may run its service in
// the current directory. Only a launcher run as root is held to a rule, the
// one of heldToWorkDirectoryRule (the path above included), decided on "."
// itself: whatever path led there, that directory is the one the service
// gets. For any other user nothing is looked at, not even "." opened, so a
// service account may be started in a directory it cannot search. Returns
// false with errorText set when "." cannot be opened or is refused; path
// receives the directory's absolute path for messages ("." when it is not
// read).
bool startDirectoryAllowed(std::wstring& errorText, std::string& path);

// Whether what a launcher run as root creates in the directory open as
// directory must be made its own: whenever a directory of another user stands
// anywhere on its real path (the chain of ".." up to "/", the directory
// itself included). That user chose the set-group-ID bit and default ACL of
// their directory, which the directories made in it hand on further down, so
// what root makes anywhere below would otherwise take that user's group or
// ACL entries (the log, with the JVM options, to read and append to). Only
// where every directory up to "/" is root's does the system's rule stay (an
// administrator's set-group-ID or default-ACL directory keeps giving its
// group and entries). True also when the path cannot be walked, false for
// any other user than root.
bool makesOwnIn(int directory);
