/*
 * Supports tests that run FUSE servers: it makes a private mount folder under /tmp, starts the
 * server or helper processes with fixed stdio and signal handling, tells whether a path is a FUSE
 * or any mount, and detaches mounts left behind. is_mount_point reads the mount point column of
 * /proc/self/mountinfo and decodes its escapes, and detach relies on it both before and after
 * unmounting. make_private_dir resolves symbolic links so that its paths compare equal to that
 * column. Failures come back as tl::expected error strings rather than exceptions.
 */
#include "support/fuse_server.hpp"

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

#include "platform/os/os_error.hpp"

// Lets spawn hand the test process's environment to each child unchanged.
extern char** environ;

namespace vemo::testing {

namespace {

// Undoes the octal escapes mountinfo writes for space, tab, newline and backslash.
std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    // An escape needs a backslash and three octal digits, so "a\040b" becomes "a b"; a backslash
    // without them is copied as is.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      // Skips the three digits; the loop's ++i then moves past the escape.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

namespace fuse_server {

// Reads errno when called, so it must run straight after the failing call.
std::string errno_text(const std::string& what) { return what + ": " + os::os_error_text(errno); }

// A fresh folder under /tmp that only we can enter, checked after creation, with symbolic links
// in its name resolved so that it reads as /proc/self/mountinfo writes it.
tl::expected<std::filesystem::path, std::string> make_private_dir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern now holds the created name.
  if (::mkdtemp(pattern.data()) == nullptr) return tl::unexpected(errno_text("mkdtemp " + pattern));
  struct stat st {};
  // lstat rather than stat, so a symbolic link at this name fails the S_ISDIR test; the 07777 mask
  // also catches setuid, setgid and sticky bits.
  if (::lstat(pattern.c_str(), &st) != 0) return tl::unexpected(errno_text("lstat " + pattern));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
    return tl::unexpected(pattern + " is not a private folder of ours");
  // With a null buffer realpath allocates the result, which is freed once copied into the path.
  char* resolved = ::realpath(pattern.c_str(), nullptr);
  if (resolved == nullptr) return tl::unexpected(errno_text("realpath " + pattern));
  std::filesystem::path dir(resolved);
  std::free(resolved);
  return dir;
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  // Any status that is neither an exit nor a signal, such as a stop, lands here.
  return "ended";
}

bool is_fuse_mounted(const std::filesystem::path& path) {
  struct statfs st {};
  // A failing statfs, for example on a missing path, counts as not mounted.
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
    // With a negative output_fd the child keeps the test's own stdout and stderr.
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  }
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
  // The empty mask unblocks every signal in the child, and SETSIGDEF resets the four listed
  // signals, since ignored dispositions would otherwise survive exec.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn call.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0]; rc is an error number, not errno.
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
  // Nothing mounted counts as success, so cleanup can call this whether or not a mount is left.
  if (!is_mount_point(path)) return {};
  // MNT_DETACH unmounts lazily, so open files under the mount do not block it.
  if (::umount2(path.c_str(), MNT_DETACH) == 0) return {};
  const int error = errno;
  // Only EPERM, meaning we are not root, falls back to fusermount3.
  if (error != EPERM) return tl::unexpected("umount " + path.native() + ": " + os::os_error_text(error));
  const auto pid = spawn({"fusermount3", "-u", "-z", path.native()}, -1, true);
  if (!pid) return tl::unexpected(pid.error());
  int status = 0;
  ::waitpid(*pid, &status, 0);
  // Success is judged by mountinfo afterwards; the wait status only feeds the message.
  if (is_mount_point(path)) return tl::unexpected("fusermount3 -uz " + path.native() + " " + describe_status(status));
  return {};
}

}  // namespace fuse_server

// Compares text exactly, so path must be absolute and symlink-free, as make_private_dir returns
// it.
bool is_mount_point(const std::filesystem::path& path) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string field;
    // Leaves field holding the fifth column, the mount point; a shorter line leaves its last
    // field.
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    if (unescape(field) == path.native()) return true;
  }
  return false;
}

}  // namespace vemo::testing
