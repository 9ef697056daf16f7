#pragma once

// The real program started for an end-to-end test, kept inside the test's folder, and driven
// through its control socket as automation would: without a display, or over a workspace that
// the collaboration-service emulator serves.
//
// The end-to-end tests are written in vemo::e2e, where all of vemo::testing (this header and
// tests/support) is at hand by its name.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command/resource_id.hpp"
#include "platform/actions/control_server.hpp"
#include "support/collab_service.hpp"
#include "support/test_dir.hpp"

extern char** environ;

namespace vemo::testing {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Environment variables as name and value.
using Variables = std::vector<std::pair<std::string, std::string>>;

// `base` with each of `more` in place of the one of the same name, or added.
inline Variables merged(Variables base, const Variables& more) {
  for (const auto& variable : more) {
    const auto same = std::find_if(base.begin(), base.end(), [&](const auto& b) { return b.first == variable.first; });
    if (same != base.end()) same->second = variable.second;
    else base.push_back(variable);
  }
  return base;
}

// What of this process's environment a Files under test is not given: the XDG folders, so that
// its settings, data and caches are those of the home it is given, and the session bus, so that
// it offers itself only on a bus a test gives it.
inline bool kept_from_files(std::string_view entry) {
  return entry.starts_with("XDG_") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS=");
}

// What a Files under test is given: its home at `home` (made here), no workspace roots, and
// `set`, each in place of the one of the same name.
inline Variables sandbox_variables(const fs::path& home, const Variables& set) {
  fs::create_directories(home);
  return merged({{"HOME", home.native()}, {"VEMO_WORKSPACE_ROOTS", ""}}, set);
}

// The whole environment of a Files started directly: this process's own, less what it is not
// given, with the variables above.
inline std::vector<std::string> sandbox_environment(const fs::path& home, const Variables& set) {
  const Variables given = sandbox_variables(home, set);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced =
        std::any_of(given.begin(), given.end(), [&](const auto& g) { return entry.starts_with(g.first + "="); });
    if (!replaced && !kept_from_files(entry)) environment.emplace_back(entry);
  }
  for (const auto& [name, value] : given) environment.push_back(name + "=" + value);
  return environment;
}

// The same for a Files started by a command: env(1) with what it is not given unset and the
// variables above, then `program` (the program and its arguments).
inline std::vector<std::string> sandbox_command(const fs::path& home, const Variables& set,
                                                const std::vector<std::string>& program) {
  std::vector<std::string> command = {"/usr/bin/env"};
  for (char** e = environ; *e != nullptr; ++e)
    if (const std::string_view entry(*e); kept_from_files(entry)) {
      command.emplace_back("-u");
      command.emplace_back(entry.substr(0, entry.find('=')));
    }
  for (const auto& [name, value] : sandbox_variables(home, set)) command.push_back(name + "=" + value);
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

// One request to the control socket at `socket`, and its reply; {"ok": false} with the error
// when none came.
inline json control_request(const fs::path& socket, const json& body) {
  const auto reply = vemo::control::send_request(socket, body.dump());
  if (!reply) return {{"ok", false}, {"error", reply.error().text}};
  return json::parse(*reply, nullptr, false);
}

// One running file-explorer with its own socket, home and settings folders.
class FilesProcess {
 public:
  // `env` adds variables or replaces those set here (the workspace roots are none by default).
  FilesProcess(const TestDir& dir, const fs::path& start, std::string size = "900x600", const Variables& env = {})
      : m_socket(dir / "files.sock") {
    std::vector<std::string> env_strings = sandbox_environment(
        dir / "home", merged({{"SDL_VIDEODRIVER", "dummy"},
                              {"VEMO_FILES_CONTROL_SOCKET", m_socket.native()},
                              {"VEMO_FILES_WINDOW_SIZE", size}},
                             env));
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

  json request(const json& body) const { return control_request(m_socket, body); }
  json state() const { return request({{"op", "state"}}); }

  // The row of the shown entry `name`: a failure, and row 0, when it is not shown.
  std::size_t row_of(const std::string& name) const {
    const json entries = state()["entries"];
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == name) return i;
    ADD_FAILURE() << name << " is not shown";
    return 0;
  }

  // Opens the entry with this path through its published "open" action.
  json open(const fs::path& path) const {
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
  const fs::path& socket() const { return m_socket; }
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
  fs::path m_socket;
  pid_t m_pid = -1;
};

// An accessible node by id, searched depth first.
inline std::optional<json> find_node(const json& node, const std::string& id) {
  if (node.value("id", "") == id) return node;
  for (const auto& child : node.value("children", json::array()))
    if (auto found = find_node(child, id)) return found;
  return std::nullopt;
}

// Files over a workspace that the collaboration-service emulator serves from dir/backing,
// started at its root by `start_files`; the test is skipped where the emulator is not built.
class FilesOverService : public ::testing::Test {
 protected:
  explicit FilesOverService(std::initializer_list<Item> items) : dir(items) {}

  void SetUp() override {
    std::string why;
    if (!collab_service_available(&why)) GTEST_SKIP() << why;
  }

  // The service with `scenario`, then Files with the service's folder as its only workspace
  // root and `env` added.
  void start_files(const json& scenario, const Variables& env = {}) {
    auto started = CollabService::start(dir / "backing", scenario);
    ASSERT_TRUE(started) << started.error();
    service.emplace(std::move(*started));
    files.emplace(dir, service->path(), "900x600", merged({{"VEMO_WORKSPACE_ROOTS", service->path().native()}}, env));
    ASSERT_TRUE(files->started());
  }

  std::size_t row(const std::string& name) const { return files->row_of(name); }

  TestDir dir;
  std::optional<CollabService> service;
  std::optional<FilesProcess> files;
};

}  // namespace vemo::testing

namespace vemo::e2e {
using namespace vemo::testing;
}  // namespace vemo::e2e
