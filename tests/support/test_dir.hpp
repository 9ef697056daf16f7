#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vemo::testing {

// Where a TestDir lives. /tmp (ext4 here) holds only about 4 KiB of attributes per file;
// /dev/shm is tmpfs, takes large attribute values and is a second file system.
enum class Place { Tmp, Shm };

enum class Kind { File, Folder, Symlink };

// One item to create: names are raw bytes and may contain "/" to nest inside folders made
// before. Files get `content`, or `size` zero bytes when set (sparse).
struct Item {
  std::string name;
  Kind kind = Kind::File;
  std::string content;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> mtime;  // seconds since the epoch, set without following links
  std::string target;                  // for links
  std::vector<std::pair<std::string, std::string>> xattrs;  // set on the item itself
};

inline Item file(std::string name, std::string content = {}) {
  return Item{.name = std::move(name), .content = std::move(content)};
}
inline Item folder(std::string name) { return Item{.name = std::move(name), .kind = Kind::Folder}; }
inline Item symlink(std::string name, std::string target) {
  return Item{.name = std::move(name), .kind = Kind::Symlink, .target = std::move(target)};
}

// A private temporary folder filled with chosen items in one call; removed with everything
// in it (permissions restored first) when it goes out of scope.
class TestDir {
 public:
  explicit TestDir(Place place = Place::Tmp);
  TestDir(Place place, std::initializer_list<Item> items);
  explicit TestDir(std::initializer_list<Item> items) : TestDir(Place::Tmp, items) {}
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  std::filesystem::path add(const Item& item);
  void set_xattr(const std::filesystem::path& path, const std::string& name, const std::string& value);

 private:
  std::filesystem::path m_path;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) ::setenv(m_name, m_old->c_str(), 1);
    else ::unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace vemo::testing
