#include "support/slow_mount.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/os_error.hpp"
#include "support/test_dir.hpp"

extern char** environ;

namespace vemo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifdef SLOWFS_PATH
const std::string slowfs_program = SLOWFS_PATH;
#else
const std::string slowfs_program;
#endif
constexpr const char* not_built = "slowfs was not built: pkg-config found no fuse3";

constexpr auto mount_timeout = 10s;
constexpr auto term_timeout = 5s;
constexpr auto poll_interval = 10ms;

std::string errno_text(const std::string& what) { return what + ": " + os::os_error_text(errno); }

// A fresh folder under /tmp that only we can enter, checked after creation, with symbolic links
// in its name resolved so that it reads as /proc/self/mountinfo writes it.
tl::expected<std::filesystem::path, std::string> make_private_dir() {
  std::string pattern = "/tmp/files-slowfs-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return tl::unexpected(errno_text("mkdtemp " + pattern));
  struct stat st {};
  if (::lstat(pattern.c_str(), &st) != 0) return tl::unexpected(errno_text("lstat " + pattern));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
    return tl::unexpected(pattern + " is not a private folder of ours");
  char* resolved = ::realpath(pattern.c_str(), nullptr);
  if (resolved == nullptr) return tl::unexpected(errno_text("realpath " + pattern));
  std::filesystem::path dir(resolved);
  std::free(resolved);
  return dir;
}

std::string read_log(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s.empty() ? "(nothing logged)" : s;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

bool is_fuse_mounted(const std::filesystem::path& path) {
  struct statfs st {};
  return ::statfs(path.c_str(), &st) == 0 && st.f_type == FUSE_SUPER_MAGIC;
}

// Starts `argv` with stdin from /dev/null and stdout and stderr into `output_fd` (when not
// negative), with default signal handling whatever the test process has set up.
tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& args, int output_fd, bool search_path) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  }
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = search_path ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                             : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return tl::unexpected("cannot start " + args[0] + ": " + os::os_error_text(rc));
  return pid;
}

// Detaches whatever is mounted at `path`, busy or not: directly as root, through fusermount3
// otherwise.
tl::expected<void, std::string> detach(const std::filesystem::path& path) {
  if (!is_mount_point(path)) return {};
  if (::umount2(path.c_str(), MNT_DETACH) == 0) return {};
  const int error = errno;
  if (error != EPERM) return tl::unexpected("umount " + path.native() + ": " + os::os_error_text(error));
  const auto pid = spawn({"fusermount3", "-u", "-z", path.native()}, -1, true);
  if (!pid) return tl::unexpected(pid.error());
  int status = 0;
  ::waitpid(*pid, &status, 0);
  if (is_mount_point(path)) return tl::unexpected("fusermount3 -uz " + path.native() + " " + describe_status(status));
  return {};
}

// Undoes the octal escapes mountinfo writes for space, tab, newline and backslash.
std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

tl::expected<SlowMount, std::string> SlowMount::start(const std::filesystem::path& backing,
                                                      const SlowOptions& options) {
  if (slowfs_program.empty()) return tl::unexpected(std::string(not_built));
  SlowMount mount;
  auto dir = make_private_dir();
  if (!dir) return tl::unexpected(dir.error());
  // From here on, `mount` removes what was made if start fails.
  mount.m_dir = *dir;
  mount.m_mount = *dir / "mnt";
  if (::mkdir(mount.m_mount.c_str(), 0700) != 0) return tl::unexpected(errno_text("mkdir " + mount.m_mount.native()));
  const std::filesystem::path log = *dir / "log";
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (log_fd < 0) return tl::unexpected(errno_text("create " + log.native()));

  const auto pid = spawn({slowfs_program, "--readdir-delay-ms", std::to_string(options.readdir_delay.count()),
                          "--read-delay-ms", std::to_string(options.read_delay.count()), "--hang-file",
                          (*dir / "hang").native(), backing.native(), mount.m_mount.native()},
                         log_fd, false);
  ::close(log_fd);
  if (!pid) return tl::unexpected(pid.error());
  mount.m_pid = *pid;

  const auto deadline = Clock::now() + mount_timeout;
  while (!is_fuse_mounted(mount.m_mount)) {
    int status = 0;
    if (::waitpid(mount.m_pid, &status, WNOHANG) == mount.m_pid) {
      mount.m_pid = -1;
      return tl::unexpected("slowfs " + describe_status(status) + " before mounting: " + read_log(log));
    }
    if (Clock::now() > deadline) return tl::unexpected("slowfs did not mount within 10 s: " + read_log(log));
    std::this_thread::sleep_for(poll_interval);
  }
  return mount;
}

SlowMount::SlowMount(SlowMount&& other) noexcept
    : m_dir(std::exchange(other.m_dir, {})),
      m_mount(std::exchange(other.m_mount, {})),
      m_pid(std::exchange(other.m_pid, -1)) {}

SlowMount& SlowMount::operator=(SlowMount&& other) noexcept {
  if (this != &other) {
    (void)stop();
    m_dir = std::exchange(other.m_dir, {});
    m_mount = std::exchange(other.m_mount, {});
    m_pid = std::exchange(other.m_pid, -1);
  }
  return *this;
}

SlowMount::~SlowMount() {
  if (const auto stopped = stop(); !stopped) ADD_FAILURE() << "SlowMount clean-up: " << stopped.error();
}

void SlowMount::hang() {
  const std::filesystem::path file = m_dir / "hang";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::runtime_error(errno_text("create " + file.native()));
  ::close(fd);
}

void SlowMount::resume() {
  const std::filesystem::path file = m_dir / "hang";
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(errno_text("unlink " + file.native()));
}

void SlowMount::kill_server() {
  if (m_pid < 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

tl::expected<void, std::string> SlowMount::stop() {
  if (m_dir.empty()) return {};
  std::vector<std::string> problems;
  if (m_pid > 0) {
    // The server answers blocked listings and unmounts itself on SIGTERM.
    ::kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + term_timeout;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(poll_interval);
    if (ended == 0) {
      problems.push_back("slowfs did not end within 5 s of SIGTERM and was killed");
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  // Left behind when the server died, or when it could not unmount itself.
  if (const auto detached = detach(m_mount); !detached) problems.push_back(detached.error());

  for (const char* name : {"hang", "log"}) {
    const std::filesystem::path file = m_dir / name;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("unlink " + file.native()));
  }
  for (const std::filesystem::path& folder : {m_mount, m_dir}) {
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("rmdir " + folder.native()));
  }
  m_dir.clear();
  m_mount.clear();
  if (problems.empty()) return {};
  std::string text = problems.front();
  for (std::size_t i = 1; i < problems.size(); ++i) text += "; " + problems[i];
  return tl::unexpected(text);
}

bool fuse_available(std::string* reason) {
  static const std::string why_not = []() -> std::string {
    if (slowfs_program.empty()) return not_built;
    if (::access(slowfs_program.c_str(), X_OK) != 0) return errno_text("slowfs at " + slowfs_program);
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno_text("open /dev/fuse");
    ::close(fd);
    TestDir backing;
    auto trial = SlowMount::start(backing.path());
    if (!trial) return "cannot mount a FUSE file system here: " + trial.error();
    if (const auto stopped = trial->stop(); !stopped) return "a trial FUSE mount did not end cleanly: " + stopped.error();
    return {};
  }();
  if (reason != nullptr) *reason = why_not;
  return why_not.empty();
}

bool is_mount_point(const std::filesystem::path& path) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    if (unescape(field) == path.native()) return true;
  }
  return false;
}

}  // namespace vemo::testing
