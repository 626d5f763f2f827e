// What stat tells of a file: inode, owner, group, mode and links. The same
// facts before and after a save show that the file was kept (written in
// place) and that nothing of it changed but, at most, its bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>

namespace test_support {

struct FileFacts {
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

inline void PrintTo(const FileFacts& f, std::ostream* os) {
  *os << "inode " << f.inode << ", " << f.owner << ":" << f.group << ", mode " << std::oct << f.mode << std::dec
      << ", links " << f.links;
}

// The facts of a regular file; none when there is none at `path`.
inline std::optional<FileFacts> FactsIfFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileFacts{st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink};
}

// The facts of what is at `path`; a failing stat fails the test.
inline FileFacts FactsOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink};
}

}  // namespace test_support
