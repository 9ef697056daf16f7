/*
 * Creates a uniquely named temporary folder under /tmp or /dev/shm, fills it with the files,
 * folders and links that Item values describe, and removes the whole tree when the TestDir is
 * destroyed. Each creation step throws std::runtime_error with the errno text, so a test stops at
 * the first item that cannot be made. Extended attributes and the modification time are applied
 * only after the item itself exists.
 */
#include "support/test_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"
#include "platform/os/xattr.hpp"

namespace vemo::testing {
namespace {

// Reads errno when it throws, so it must be called straight after the failing call, before
// anything else can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + os::os_error_text(errno));
}

}  // namespace

TestDir::TestDir(Place place) {
  std::string pattern = place == Place::Shm ? "/dev/shm/files-test-XXXXXX" : "/tmp/files-test-XXXXXX";
  // mkdtemp rewrites the six trailing X characters in place, so the pattern must be a writable
  // string. It is copied into m_path only after mkdtemp succeeds.
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp " + pattern);
  m_path = pattern;
}

// Items are added in list order, so an item named "a/b" needs folder "a" earlier in the list.
TestDir::TestDir(Place place, std::initializer_list<Item> items) : TestDir(place) {
  for (const Item& item : items) add(item);
}

TestDir::~TestDir() {
  // Walked through folder handles: folders made read-only by a test are opened up again, and
  // trees too deep for a path are removed as well.
  const int parent = ::open(m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If the parent cannot be opened, the folder is left in place rather than throwing from a
  // destructor.
  if (parent < 0) return;
  (void)os::remove_tree_at(parent, m_path.filename().c_str(), os::Removal::MakeRemovable);
  ::close(parent);
}

std::filesystem::path TestDir::add(const Item& item) {
  const std::filesystem::path path = m_path / item.name;
  switch (item.kind) {
    case Kind::File: {
      // O_EXCL makes a duplicate name fail instead of overwriting an earlier item.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) fail("create " + path.native());
      if (!item.content.empty() &&
          ::write(fd, item.content.data(), item.content.size()) != static_cast<ssize_t>(item.content.size()))
        fail("write " + path.native());
      // The truncate runs after the write. With content "abc" and size 10, the file holds three
      // bytes and then seven zero bytes; a size below the content length cuts the content short.
      if (item.size && ::ftruncate(fd, static_cast<off_t>(*item.size)) != 0) fail("truncate " + path.native());
      ::close(fd);
      break;
    }
    case Kind::Folder:
      if (::mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path.native());
      break;
    case Kind::Symlink:
      if (::symlink(item.target.c_str(), path.c_str()) != 0) fail("symlink " + path.native());
      break;
  }
  for (const auto& [name, value] : item.xattrs) set_xattr(path, name, value);
  if (item.mtime) {
    const timespec times[2] = {{*item.mtime, 0}, {*item.mtime, 0}};
    // With AT_SYMLINK_NOFOLLOW a link gets its own time stamp, not its target's.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("utimensat " + path.native());
  }
  return path;
}

void TestDir::set_xattr(const std::filesystem::path& path, const std::string& name,
                        const std::string& value) {
  if (const auto set = os::set_xattr(path.c_str(), name.c_str(), value); !set) {
    // os::set_xattr returns its error code instead of setting errno, so the code is copied into
    // errno for fail to report.
    errno = set.error();
    fail("setxattr " + name + " on " + path.native());
  }
}

}  // namespace vemo::testing
