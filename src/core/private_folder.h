// A folder for the running user alone, its files, and the locks by which a
// running program's files are told from those a program left when it ended
// (a crash, a kill, a power cut). The recovery copies of unsaved edits live
// in such a folder (recovery_store.h).
//
// Part of the OS layer (os.h): private_folder_posix.cpp and
// private_folder_windows.cpp implement it, with the same conventions: paths
// are bytes in the system code page, failures are errno values.
#pragma once

#include <string>
#include <vector>

namespace tessaline::os {

// Makes `path` a folder for the running user alone where it is missing (POSIX
// mode 0700; on Windows an access list that names the user alone and
// inherits nothing), and checks it, each time: a folder, not a symbolic link
// (or other reparse point), owned by the running user. A folder of the user's
// own that others may enter (POSIX mode bits for group or others) is made
// private again. 0, or errno: ELOOP a link, ENOTDIR not a folder, EPERM
// another user's folder, or what making it failed with. Its parent must exist.
int EnsurePrivateFolder(const std::string& path);

// The names of the folder's entries, without "." and "..". 0, or errno.
int ListFolder(const std::string& path, std::vector<std::string>& names);

// Opens a file of a private folder for reading, and only a file the folder
// can have been given by this user: a plain file (not a link: never
// followed), owned by the running user, that no one else may read or write.
// A descriptor of os.h, or -1 with errno (ELOOP a link, EPERM another's file
// or one open to others, EINVAL not a plain file).
int OpenPrivateFile(const std::string& path);

// Takes the lock of `path` (a file, made for the user alone where missing)
// for as long as the descriptor stays open; the system lets it go when the
// process ends in any way. -1 with errno EWOULDBLOCK while another process
// (or another descriptor of this one) holds it, other errno on failure.
// Release with os::Close.
int HoldLock(const std::string& path);

}  // namespace tessaline::os
