#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "support/fuse_server.hpp"

namespace vemo::testing {

// How slowly a SlowMount answers.
struct SlowOptions {
  std::chrono::milliseconds readdir_delay{0};  // before each folder listing is answered
  std::chrono::milliseconds read_delay{0};     // before each read request (up to 128 KiB) is answered
};

// A folder mirrored through the slowfs FUSE server at a private mount point, read-write, for
// tests that need a slow network mount or a hung disk. The mount is live when start() returns;
// the destructor ends the server, removes the mount (also after the server died) and reports
// through the running test whatever it could not clean up.
class SlowMount {
 public:
  static tl::expected<SlowMount, std::string> start(const std::filesystem::path& backing,
                                                    const SlowOptions& options = {});
  SlowMount(SlowMount&& other) noexcept;
  SlowMount& operator=(SlowMount&& other) noexcept;
  SlowMount(const SlowMount&) = delete;
  SlowMount& operator=(const SlowMount&) = delete;
  ~SlowMount();

  // The mount point: the backing folder's contents appear here.
  const std::filesystem::path& path() const { return m_mount; }
  std::filesystem::path operator/(const std::string& name) const { return m_mount / name; }
  pid_t server_pid() const { return m_pid; }

  // From hang() until resume(), every folder listing on the mount blocks, as on a hung mount.
  // Other requests are still answered, except that the kernel holds back lookups of names in
  // a folder while a listing of that folder is outstanding.
  void hang();
  void resume();

  // Ends the server with SIGKILL, as a crash would: the mount stays behind and answers
  // ENOTCONN until stop() or the destructor removes it.
  void kill_server();

  // Ends the server with SIGTERM (SIGKILL when it is still there after a few seconds), removes
  // the mount and the private folder. The error names what needed force or failed. Safe to
  // call more than once; the destructor calls it.
  tl::expected<void, std::string> stop();

 private:
  SlowMount() = default;

  std::filesystem::path m_dir;    // private (0700): the mount point, the hang file, the server's log
  std::filesystem::path m_mount;
  pid_t m_pid = -1;
};

// Whether SlowMount can work here: slowfs was built, /dev/fuse opens, and a trial mount comes
// up. When not, `reason` (if given) says why, for GTEST_SKIP(). Decided once per process.
bool fuse_available(std::string* reason = nullptr);


}  // namespace vemo::testing
