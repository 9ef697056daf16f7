#pragma once

// The real program without a display, started for an end-to-end test and driven through its
// control socket as automation would.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command/resource_id.hpp"
#include "platform/actions/control_server.hpp"
#include "support/test_dir.hpp"

extern char** environ;

namespace vemo::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// One running file-explorer with its own socket, home and settings folders.
class FilesProcess {
 public:
  // `env` adds variables or replaces those set here (the workspace roots are none by default).
  FilesProcess(const TestDir& dir, const std::filesystem::path& start, std::string size = "900x600",
               const std::vector<std::pair<std::string, std::string>>& env = {})
      : m_socket(dir / "files.sock") {
    std::vector<std::pair<std::string, std::string>> set = {
        {"SDL_VIDEODRIVER", "dummy"},
        {"VEMO_FILES_CONTROL_SOCKET", m_socket.native()},
        {"HOME", (dir / "home").native()},
        {"VEMO_WORKSPACE_ROOTS", ""},
        {"VEMO_FILES_WINDOW_SIZE", size}};
    for (const auto& variable : env) {
      const auto same = std::find_if(set.begin(), set.end(), [&](const auto& s) { return s.first == variable.first; });
      if (same != set.end()) same->second = variable.second;
      else set.push_back(variable);
    }
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& s) {
        return entry.starts_with(s.first + "=");
      });
      // Nor the session bus: a Files under test offers itself on the bus a test gives it only.
      if (replaced || entry.starts_with("XDG_") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS=")) continue;
      env_strings.emplace_back(entry);
    }
    for (const auto& [name, value] : set) env_strings.push_back(name + "=" + value);
    std::filesystem::create_directories(dir / "home");
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = FILE_EXPLORER_PATH, path = start.native();
    char* argv[] = {program.data(), path.data(), nullptr};
    if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
    // Wait for the socket to answer (the window comes up first).
    for (int i = 0; i < 200 && !request({{"op", "state"}}).value("ok", false); ++i) std::this_thread::sleep_for(50ms);
    // The starting folder is read on a worker: a frame is answered once it is shown.
    request({{"op", "frame"}});
  }

  // Asked to quit, the program ends by itself with status 0: a crash, or a sanitizer finding
  // in the sanitizer build (leaks are reported at exit), fails the test that ran it.
  ~FilesProcess() {
    if (m_pid <= 0) return;
    request({{"op", "quit"}});
    // Generous: the sanitizer build checks the whole heap for leaks on the way out.
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "file-explorer ended with " << (WIFEXITED(status) ? "status " : "signal ")
            << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) << " (its standard error says why)";
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "file-explorer did not quit when asked";
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }

  json request(const json& body) const {
    const auto reply = vemo::control::send_request(m_socket, body.dump());
    if (!reply) return {{"ok", false}, {"error", reply.error().text}};
    return json::parse(*reply, nullptr, false);
  }
  json state() const { return request({{"op", "state"}}); }

  // Opens the entry with this path through its published "open" action.
  json open(const std::filesystem::path& path) const {
    return request({{"op", "invoke"},
                    {"address", "files.entry:" + vemo::command::local_resource_id(path.native())},
                    {"action", "open"},
                    {"kind", "view"}});
  }

  // Runs frames until `done` holds for the state, for at most a few seconds of real time.
  template <class Done>
  json wait_for(Done done) const {
    json s;
    for (int i = 0; i < 100; ++i) {
      request({{"op", "frame"}});
      s = state();
      if (done(s)) break;
      std::this_thread::sleep_for(50ms);
    }
    return s;
  }

  bool started() const { return m_pid > 0; }
  // Ends the program at once, as a crash or kill -9 would.
  void kill_now() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  const std::filesystem::path& socket() const { return m_socket; }
  // Waits for the program to end by itself with status 0.
  bool wait_for_exit(std::chrono::milliseconds limit) {
    for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += 20ms) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Resident memory in bytes (VmRSS), 0 when it cannot be read.
  std::size_t resident_bytes() const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
  }

 private:
  std::filesystem::path m_socket;
  pid_t m_pid = -1;
};

// An accessible node by id, searched depth first.
inline std::optional<json> find_node(const json& node, const std::string& id) {
  if (node.value("id", "") == id) return node;
  for (const auto& child : node.value("children", json::array()))
    if (auto found = find_node(child, id)) return found;
  return std::nullopt;
}

}  // namespace vemo::testing
