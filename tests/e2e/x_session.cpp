/*
 * Runs the helper processes for end-to-end tests and watches them. XServer::start launches a
 * private Xvfb and reads back the display number it chose through a pipe. run_command runs a shell
 * line on that display through popen. Child forks a background program with DISPLAY set and its
 * standard output sent to a file, and wait_for_line polls that file. XServer and Child each own
 * one pid: they send SIGTERM and reap it in their destructors, and a pid of -1 or less means
 * nothing is owned (moved from, already reaped, or a failed fork).
 */
#include "x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace vemo::e2e {

// Tries each PATH entry in order, and the first executable candidate wins. An empty entry means
// the current directory, so "PATH=:/bin" tries ./name first. An unset PATH falls back to a fixed
// list.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<XServer> XServer::start() {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) return std::nullopt;
  // Xvfb writes its display number into the write end of this pipe.
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    // Xvfb's own output goes to /dev/null. The write end stays open across exec, since pipe() does
    // not set close-on-exec, and its number is passed as the -displayfd argument.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    ::execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its display number and a newline once it accepts connections.
  std::string number;
  // Each poll waits up to 20 s. The loop stops at the first newline, at a timeout, or at a read
  // error or end of file, which Xvfb exiting early would cause.
  pollfd p{fds[0], POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) == 1) {
    char buf[16];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // Without a newline the server never became ready, so it is stopped and reaped to leave no
  // zombie.
  if (number.find('\n') == std::string::npos) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  // Strips the newline and what follows, so "1\n" becomes ":1".
  number.erase(number.find('\n'));
  return XServer(pid, ":" + number);
}

// The moved-from object's pid becomes -1, so only one object ever signals and reaps the server.
XServer::XServer(XServer&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)), m_display(std::move(other.m_display)) {}

XServer::~XServer() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

// The command goes to the shell unquoted, so callers quote their own arguments, as with the
// '^Toolkit demo$' pattern. Standard error is discarded. The status is the exit code, or -1 when
// popen fails or the shell ends by a signal.
CommandResult run_command(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  CommandResult result;
  FILE* f = ::popen(line.c_str(), "r");
  if (f == nullptr) return result;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) result.out.append(buf, n);
  const int status = ::pclose(f);
  // pclose returns a wait status, which is decoded here.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The parent returns at once with the pid. A failed fork leaves m_pid negative, so the destructor
// and wait_exit then do nothing. In the child, standard output truncates the file (mode 0600), and
// standard error is inherited.
Child::Child(const std::string& display, const std::vector<std::string>& argv, const std::filesystem::path& stdout_file) {
  m_pid = ::fork();
  if (m_pid != 0) return;
  const int out = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::setenv("DISPLAY", display.c_str(), 1);
  ::unsetenv("SDL_VIDEODRIVER");
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // SDL presents the window through an OpenGL texture when it can, and unloads the GL driver
  // when the window closes while the driver's own state still holds its allocations: the leak
  // checker would then report them with no library to name. The window shows the same pixels
  // when SDL copies them itself.
  ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
#endif
  // execv does not search PATH, so argv[0] must be a usable path. If exec fails, the child exits
  // with 127.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

Child::~Child() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

// Polls every 50 ms without blocking. When the deadline passes, the program is killed and reaped,
// and the result is nothing. m_pid becomes -1 in both cases, so the destructor cannot signal a pid
// the system has since reused.
std::optional<int> Child::wait_exit(std::chrono::seconds timeout, Signal signal) {
  if (m_pid <= 0) return std::nullopt;
  if (signal == Signal::Terminate) ::kill(m_pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(m_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
      m_pid = -1;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  m_pid = -1;
  return status;
}

// Only a normal exit with status 0 counts. Death by a signal, or nothing (killed after the
// timeout), does not.
bool exited_cleanly(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string describe_exit(const std::optional<int>& status) {
  if (!status) return "did not end and was killed";
  if (WIFEXITED(*status)) return "exited with status " + std::to_string(WEXITSTATUS(*status));
  return "ended by signal " + std::to_string(WTERMSIG(*status));
}

long Child::cpu_ticks() const {
  // After the child has been reaped, m_pid is -1 and the file does not exist, which leads to the
  // -1 below.
  std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold spaces) start after the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // close + 2 skips the ")" and the following space. The first remaining field is field 3 in
  // /proc/<pid>/stat numbering, hence the loop starts at 3. Fields 14 and 15 are utime and stime,
  // in clock ticks.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// Rereads the whole file every 50 ms and needs a line exactly equal to `line`. Gives false once
// the timeout passes.
bool wait_for_line(const std::filesystem::path& file, const std::string& line, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    std::string l;
    while (std::getline(in, l))
      if (l == line) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace vemo::e2e
