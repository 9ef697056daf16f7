#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace vemo::os {

// A path kept as its raw bytes. Listings hold one per entry: std::filesystem::path splits
// itself into components on construction, which costs a few hundred bytes and a noticeable
// share of the listing time per entry, for parsing that most entries never need. Convert to
// std::filesystem::path where path operations are wanted.
class RawPath {
 public:
  RawPath() = default;
  RawPath(std::string bytes) : m_bytes(std::move(bytes)) {}
  RawPath(const char* bytes) : m_bytes(bytes) {}
  RawPath(const std::filesystem::path& path) : m_bytes(path.native()) {}

  const std::string& native() const { return m_bytes; }
  const char* c_str() const { return m_bytes.c_str(); }
  bool empty() const { return m_bytes.empty(); }
  std::filesystem::path fs() const { return std::filesystem::path(m_bytes); }
  operator std::filesystem::path() const { return fs(); }

  // The final component: the bytes after the last "/" (a trailing "/" gives an empty name).
  std::string_view filename() const {
    const std::size_t slash = m_bytes.rfind('/');
    return slash == std::string::npos ? std::string_view(m_bytes) : std::string_view(m_bytes).substr(slash + 1);
  }

  friend bool operator==(const RawPath& a, const RawPath& b) { return a.m_bytes == b.m_bytes; }
  friend bool operator==(const RawPath& a, const std::filesystem::path& b) { return a.m_bytes == b.native(); }
  friend std::ostream& operator<<(std::ostream& out, const RawPath& p) { return out << p.m_bytes; }

 private:
  std::string m_bytes;
};

}  // namespace vemo::os
