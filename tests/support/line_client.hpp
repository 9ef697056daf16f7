#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vemo::testing {

// A raw client of a Unix stream socket that keeps one connection open across several lines
// and can end it the ways real clients do.
class LineClient {
 public:
  explicit LineClient(const std::filesystem::path& path);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return m_connected; }
  // Writes all of `data`, waiting while the socket is full.
  void write(const std::string& data);
  // The next line, or nothing when the other end closed the connection.
  std::optional<std::string> read_line();
  // Closes the socket entirely.
  void hang_up();
  // Shuts down the writing side only; replies can still be read.
  void shut_down_writing();

 private:
  int m_fd = -1;
  bool m_connected = false;
  std::string m_buffer;
};

}  // namespace vemo::testing
