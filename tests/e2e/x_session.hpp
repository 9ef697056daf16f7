#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vemo::e2e {

// The full path of a program on PATH, if any.
std::optional<std::string> find_program(const std::string& name);

// A private X server (Xvfb) on a display number it picks itself (-displayfd), stopped when
// this goes out of scope.
class XServer {
 public:
  // Nothing when Xvfb cannot be started.
  static std::optional<XServer> start();
  XServer(XServer&& other) noexcept;
  XServer& operator=(XServer&&) = delete;
  ~XServer();

  const std::string& display() const { return m_display; }

 private:
  XServer(pid_t pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}
  pid_t m_pid = -1;
  std::string m_display;
};

// Runs a shell command line with DISPLAY set; returns its standard output and exit status.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult run_command(const std::string& display, const std::string& command);

// A program started in the background with DISPLAY set and its standard output in a file;
// terminated (and reaped) when this goes out of scope.
class Child {
 public:
  Child(const std::string& display, const std::vector<std::string>& argv, const std::filesystem::path& stdout_file);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return m_pid; }
  // Waits up to `timeout` for the program to end (after the test asked it to quit, or after
  // SIGTERM with Signal::Terminate, which the toolkit turns into a quit) and reaps it. The
  // wait status, or nothing when it had to be killed. A program that ends with a failure
  // status has crashed or, in the sanitizer build, reported a finding.
  enum class Signal { None, Terminate };
  std::optional<int> wait_exit(std::chrono::seconds timeout, Signal signal = Signal::None);
  // CPU time (user + system) used so far, in clock ticks.
  long cpu_ticks() const;

 private:
  pid_t m_pid = -1;
};

// Whether a wait status from Child::wait_exit is a clean exit, and a description otherwise.
bool exited_cleanly(const std::optional<int>& status);
std::string describe_exit(const std::optional<int>& status);

// Waits until the file holds a line equal to `line`.
bool wait_for_line(const std::filesystem::path& file, const std::string& line, std::chrono::seconds timeout);

}  // namespace vemo::e2e
