#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_dir.hpp"

// What the file operation tests share. They bring it in with `using namespace test;`.
namespace vemo::fileops::test {

// The private temporary folders their trees are built in, on /tmp or on /dev/shm.
using vemo::testing::Place;
using vemo::testing::TestDir;

// Root ignores permission bits; the immutable flag stops root too. Cleared on destruction so
// the test folder can be removed.
class Immutable {
 public:
  explicit Immutable(std::filesystem::path path) : m_path(std::move(path)) { m_ok = set(true); }
  ~Immutable() { set(false); }
  bool ok() const { return m_ok; }

 private:
  bool set(bool on) {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  std::filesystem::path m_path;
  bool m_ok = false;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in `folder`, hidden ones included, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vemo::fileops::test
