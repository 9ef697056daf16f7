/*
 * Brings up and tears down a slowfs FUSE mount for tests. `start` makes a private folder holding
 * the mount point, the log and the hang file's place, spawns slowfs and polls until the kernel
 * shows the mount. `hang` and `resume` create and remove the hang file the server polls. `stop`
 * ends the server, detaches whatever mount remains and removes the folder, gathering every problem
 * into one message; an empty `m_dir` marks an object that is already stopped or moved from, so
 * stop, the move operations and the destructor may meet it in any order. `fuse_available` runs one
 * trial mount per process.
 */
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
#include "support/fuse_server.hpp"
#include "support/test_dir.hpp"

extern char** environ;

namespace vemo::testing {
namespace {

using namespace fuse_server;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifdef SLOWFS_PATH
const std::string slowfs_program = SLOWFS_PATH;
#else
// An empty program path means slowfs was not built, which `start` and `fuse_available` both check
// first.
const std::string slowfs_program;
#endif
constexpr const char* not_built = "slowfs was not built: pkg-config found no fuse3";

constexpr auto mount_timeout = 10s;
constexpr auto term_timeout = 5s;
constexpr auto poll_interval = 10ms;

// Trailing newlines are dropped so the log reads well at the end of an error message.
std::string read_log(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s.empty() ? "(nothing logged)" : s;
}

}  // namespace

tl::expected<SlowMount, std::string> SlowMount::start(const std::filesystem::path& backing,
                                                      const SlowOptions& options) {
  if (slowfs_program.empty()) return tl::unexpected(std::string(not_built));
  SlowMount mount;
  auto dir = make_private_dir("files-slowfs");
  if (!dir) return tl::unexpected(dir.error());
  // From here on, `mount` removes what was made if start fails.
  mount.m_dir = *dir;
  mount.m_mount = *dir / "mnt";
  if (::mkdir(mount.m_mount.c_str(), 0700) != 0) return tl::unexpected(errno_text("mkdir " + mount.m_mount.native()));
  const std::filesystem::path log = *dir / "log";
  // O_EXCL succeeds because the folder was just made; the log collects the server's own words for
  // error messages.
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
  // Polled every 10 ms until the mount appears, the server exits or 10 s pass.
  while (!is_fuse_mounted(mount.m_mount)) {
    int status = 0;
    if (::waitpid(mount.m_pid, &status, WNOHANG) == mount.m_pid) {
      // The child was reaped here, so -1 stops `stop` from signalling a pid that may be reused.
      mount.m_pid = -1;
      return tl::unexpected("slowfs " + describe_status(status) + " before mounting: " + read_log(log));
    }
    if (Clock::now() > deadline) return tl::unexpected("slowfs did not mount within 10 s: " + read_log(log));
    std::this_thread::sleep_for(poll_interval);
  }
  return mount;
}

// The source is left with an empty folder, so its own stop and destructor do nothing.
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
  // Problems are reported through the running test, as a destructor cannot return them.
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
  // ENOENT is tolerated, so resuming a mount that is not hung does nothing.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) throw std::runtime_error(errno_text("unlink " + file.native()));
}

void SlowMount::kill_server() {
  // The folder is left set so that `stop` still detaches the stale mount and removes the folder.
  if (m_pid < 0) return;
  ::kill(m_pid, SIGKILL);
  ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

tl::expected<void, std::string> SlowMount::stop() {
  // Empty after a previous stop or a move, which makes repeated calls return success at once.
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
    // Zero means the server was still running at the deadline.
    if (ended == 0) {
      problems.push_back("slowfs did not end within 5 s of SIGTERM and was killed");
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  // Left behind when the server died, or when it could not unmount itself.
  if (const auto detached = detach(m_mount); !detached) problems.push_back(detached.error());

  // The files go before the folders, and the mount point before the private folder that holds it,
  // since rmdir needs an empty folder.
  for (const char* name : {"hang", "log"}) {
    const std::filesystem::path file = m_dir / name;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("unlink " + file.native()));
  }
  for (const std::filesystem::path& folder : {m_mount, m_dir}) {
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) problems.push_back(errno_text("rmdir " + folder.native()));
  }
  // Cleared even when something failed, so a second call does not repeat the work.
  m_dir.clear();
  m_mount.clear();
  if (problems.empty()) return {};
  std::string text = problems.front();
  for (std::size_t i = 1; i < problems.size(); ++i) text += "; " + problems[i];
  return tl::unexpected(text);
}

bool fuse_available(std::string* reason) {
  // A function-local static: the checks and the trial mount run only on the first call, and later
  // calls return the same answer.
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
    // An empty reason is the mark of a working setup.
    return {};
  }();
  if (reason != nullptr) *reason = why_not;
  return why_not.empty();
}

}  // namespace vemo::testing
