#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace vemo::testing {

// The collaboration-service emulator (vemo-collab-service) serving a backing folder at a
// private mount point, which is the workspace root: it publishes the scenario's records in
// extended attributes, answers control writes and result reads, and serves the share socket
// named by user.vemo.share-control on the root. The mount is live when start() returns; the
// destructor ends the emulator, removes the mount (also after the emulator died) and reports
// through the running test whatever it could not clean up.
class CollabService {
 public:
  static tl::expected<CollabService, std::string> start(const std::filesystem::path& backing,
                                                        const nlohmann::json& scenario);
  CollabService(CollabService&& other) noexcept;
  CollabService& operator=(CollabService&& other) noexcept;
  CollabService(const CollabService&) = delete;
  CollabService& operator=(const CollabService&) = delete;
  ~CollabService();

  // The mount point: the workspace root.
  const std::filesystem::path& path() const { return m_mount; }
  std::filesystem::path operator/(const std::string& name) const { return m_mount / name; }
  pid_t server_pid() const { return m_pid; }

  // Every line the emulator has logged so far, parsed: what it received and how it answered.
  std::vector<nlohmann::json> log() const;
  // The logged events of one kind ("control", "result", "share", "retry_completed", ...).
  std::vector<nlohmann::json> events(const std::string& kind) const;

  // Replaces the scenario and has the emulator re-read it (SIGHUP); returns once it has, or
  // with its reason when it kept the old one.
  tl::expected<void, std::string> set_scenario(const nlohmann::json& scenario);

  // Ends the emulator with SIGKILL, as a crash would; the mount stays behind until stop().
  void kill_server();

  // Ends the emulator with SIGTERM (SIGKILL when it is still there after a few seconds),
  // removes the mount and the private folder. Safe to call more than once.
  tl::expected<void, std::string> stop();

 private:
  CollabService() = default;

  std::filesystem::path m_dir;  // private (0700): the mount point, the scenario, the logs
  std::filesystem::path m_mount;
  pid_t m_pid = -1;
};

// Whether CollabService can work here: the emulator was built, /dev/fuse opens and a trial
// mount comes up. When not, `reason` (if given) says why, for GTEST_SKIP(). Decided once.
bool collab_service_available(std::string* reason = nullptr);

}  // namespace vemo::testing
