#pragma once

// What the tests of long operations in the real program share: big sparse files, a slow view
// of a folder, typing a path, and waiting for an operation or a node to show.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_process.hpp"
#include "support/slow_mount.hpp"

namespace vemo::testing {

inline constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// A file of `size` bytes that begins with `header` and is sparse after it: quick to make,
// and its copy is told apart from another by its first bytes.
inline void sparse_file(const fs::path& path, std::uint64_t size, const std::string& header) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

inline std::string header_of(const fs::path& path, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  std::string out(length, '\0');
  in.read(out.data(), static_cast<std::streamsize>(length));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// `folder` seen through a file system whose every read of 128 KiB waits a millisecond: a copy
// of 2 GiB from it takes about 16 s, long enough to watch it and cancel it at any point.
inline std::optional<SlowMount> slow_view(const fs::path& folder, std::string& why) {
  if (!vemo::testing::fuse_available(&why)) return std::nullopt;
  auto mount = SlowMount::start(folder, {.read_delay = 1ms});
  if (!mount) {
    why = mount.error();
    return std::nullopt;
  }
  return std::move(*mount);
}

inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes to `folder` the way a user types it into the path bar.
inline void go_to(const FilesProcess& files, const fs::path& folder) {
  files.request({{"op", "key"}, {"key", "l"}, {"mods", {"primary"}}});
  files.request({{"op", "key"}, {"key", "a"}, {"mods", {"primary"}}});
  files.request({{"op", "text"}, {"text", folder.native()}});
  files.request({{"op", "key"}, {"key", "Enter"}});
}

inline void key(const FilesProcess& files, const char* name, json mods = json::array()) {
  files.request({{"op", "key"}, {"key", name}, {"mods", std::move(mods)}});
}

// A request whose reply comes back only when what it started has ended (a paste, an
// extraction), sent from a thread of its own while the test goes on asking.
class RequestInBackground {
 public:
  RequestInBackground(const FilesProcess& files, json request)
      : m_thread([&files, this, request = std::move(request)] {
          m_reply = files.request(request);
          m_done = true;
        }) {}
  ~RequestInBackground() { join(); }
  const json& join() {
    if (m_thread.joinable()) m_thread.join();
    return m_reply;
  }
  bool done() const { return m_done; }

 private:
  json m_reply;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// The first operation in the state once `done` holds for it (polled), or null.
template <class Done>
json operation_when(const FilesProcess& files, Done done, std::size_t index = 0) {
  for (int i = 0; i < 2000; ++i) {
    const json operations = files.state()["operations"];
    if (operations.is_array() && operations.size() > index && done(operations[index])) return operations[index];
    std::this_thread::sleep_for(5ms);
  }
  return nullptr;
}

// The accessible node with this id, once the window shows it (polled for a few seconds), or null.
inline json shown_node(const FilesProcess& files, const std::string& id) {
  for (int i = 0; i < 300; ++i) {
    files.request({{"op", "frame"}});
    if (auto found = find_node(files.request({{"op", "a11y"}})["tree"], id)) return *found;
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

}  // namespace vemo::testing
