// vemo-collab-service: the collaboration service as Files meets it, for tests and the demo.
//
//   vemo-collab-service --backing DIR --mount DIR --scenario FILE [--log FILE]
//
// Mirrors DIR read-write at the mount point (the workspace root) and, at that file-system
// boundary, does what the service does: publishes the scenario's records in user.vemo.*
// attributes, answers control writes (pins, evictions, retries, history requests) by
// republishing records or refusing with the scenario's errno, computes result attributes when
// they are read, and serves the share service's socket named by user.vemo.share-control on the
// root. Every request it receives goes to the log, one JSON object per line.
//
// Runs in the foreground. SIGTERM and SIGINT unmount and end it; SIGHUP re-reads the scenario
// (a scenario that does not load is logged and the old one kept).

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "event_log.hpp"
#include "scenario.hpp"
#include "service.hpp"
#include "share_server.hpp"

namespace {

using namespace collab_service;

struct Settings {
  std::string backing;  // absolute, resolved
  int backing_fd = -1;
  std::string mount;
  std::string scenario;
  std::string log;
};

Settings settings;
EventLog event_log;
std::unique_ptr<Service> service;
std::unique_ptr<ShareServer> share_server;

// The backing-relative name of a path the kernel hands us ("/" becomes ".").
const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }
// The same for the service's records, where the root is "".
std::string record_path(const char* path) { return std::string(path + 1); }
std::string backing_path(const char* path) { return settings.backing + path; }

int result(int rc) { return rc < 0 ? -errno : rc; }

bool in_service_namespace(std::string_view name) { return name.rfind(service_namespace, 0) == 0; }
bool is_control(std::string_view name) {
  return name == pin_attribute || name == availability_control_attribute || name == history_control_attribute;
}
bool is_result(std::string_view name) {
  return name.rfind(merge_preflight_prefix, 0) == 0 || name.rfind(history_preview_prefix, 0) == 0;
}

int copy_out(const std::string& value, char* buffer, size_t size) {
  if (size == 0) return static_cast<int>(value.size());
  if (value.size() > size) return -ERANGE;
  std::memcpy(buffer, value.data(), value.size());
  return static_cast<int>(value.size());
}

// Gives what the server creates to the caller, as a kernel file system would.
void hand_to_caller(const char* path) {
  if (::geteuid() != 0) return;
  const fuse_context* caller = fuse_get_context();
  if (caller->uid == 0 && caller->gid == 0) return;
  (void)::fchownat(settings.backing_fd, relative(path), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW);
}

void* vc_init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  // Changes made in the backing folder directly show through the mount at once.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;
  config->nullpath_ok = 1;
  return nullptr;
}

int vc_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fstat(static_cast<int>(fi->fh), st));
  return result(::fstatat(settings.backing_fd, relative(path), st, AT_SYMLINK_NOFOLLOW));
}

int vc_readlink(const char* path, char* buffer, size_t size) {
  if (size == 0) return -EINVAL;
  const ssize_t n = ::readlinkat(settings.backing_fd, relative(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int vc_mknod(const char* path, mode_t mode, dev_t device) {
  if (::mknodat(settings.backing_fd, relative(path), mode, device) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

int vc_mkdir(const char* path, mode_t mode) {
  if (::mkdirat(settings.backing_fd, relative(path), mode) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

int vc_unlink(const char* path) {
  if (::unlinkat(settings.backing_fd, relative(path), 0) != 0) return -errno;
  service->removed(record_path(path));
  return 0;
}

int vc_rmdir(const char* path) {
  if (::unlinkat(settings.backing_fd, relative(path), AT_REMOVEDIR) != 0) return -errno;
  service->removed(record_path(path));
  return 0;
}

int vc_symlink(const char* target, const char* path) {
  if (::symlinkat(target, settings.backing_fd, relative(path)) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

// RENAME_NOREPLACE and RENAME_EXCHANGE go to the backing file system, which honours them or
// refuses with EINVAL; a rename asked not to replace never becomes one that does.
int vc_rename(const char* from, const char* to, unsigned int flags) {
  if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0) return -EINVAL;
  if (::renameat2(settings.backing_fd, relative(from), settings.backing_fd, relative(to), flags) != 0) return -errno;
  if ((flags & RENAME_EXCHANGE) != 0) {
    const std::string parked = std::string("\x01") + "exchange";
    service->renamed(record_path(from), parked);
    service->renamed(record_path(to), record_path(from));
    service->renamed(parked, record_path(to));
  } else {
    service->renamed(record_path(from), record_path(to));
  }
  return 0;
}

int vc_link(const char* from, const char* to) {
  return result(::linkat(settings.backing_fd, relative(from), settings.backing_fd, relative(to), 0));
}

int vc_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fchmod(static_cast<int>(fi->fh), mode));
  return result(::fchmodat(settings.backing_fd, relative(path), mode, 0));
}

int vc_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fchown(static_cast<int>(fi->fh), uid, gid));
  return result(::fchownat(settings.backing_fd, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int vc_truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) return result(::ftruncate(static_cast<int>(fi->fh), size));
  const int fd = ::openat(settings.backing_fd, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int rc = result(::ftruncate(fd, size));
  ::close(fd);
  return rc;
}

int vc_open(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing_fd, relative(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int vc_create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing_fd, relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  hand_to_caller(path);
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int vc_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -errno;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int vc_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -errno;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int vc_statfs(const char*, struct statvfs* st) { return result(::fstatvfs(settings.backing_fd, st)); }

// Reports the errors of close() to the closing caller; the handle stays open until release.
int vc_flush(const char*, fuse_file_info* fi) {
  const int copy = ::dup(static_cast<int>(fi->fh));
  if (copy < 0) return -errno;
  return result(::close(copy));
}

int vc_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int vc_fsync(const char*, int data_only, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return result(data_only != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

// The user.vemo. namespace is the service's: clients write only the control attributes, and
// what the backing folder holds there is never shown.
int vc_setxattr(const char* path, const char* name, const char* value, size_t size, int flags) {
  if (!in_service_namespace(name)) return result(::lsetxattr(backing_path(path).c_str(), name, value, size, flags));
  if (!is_control(name)) return -EPERM;
  return -service->control(record_path(path), name, std::string(value, size));
}

int vc_getxattr(const char* path, const char* name, char* value, size_t size) {
  if (!in_service_namespace(name)) {
    const ssize_t n = ::lgetxattr(backing_path(path).c_str(), name, value, size);
    return n < 0 ? -errno : static_cast<int>(n);
  }
  const std::string rel = record_path(path);
  if (rel.empty() && std::string_view(name) == share_control_attribute)
    return copy_out(service->share_control().value_or(share_server->path()), value, size);
  if (is_result(name)) {
    const auto computed = service->result(rel, name, size == 0);
    if (!computed) return -computed.error();
    return copy_out(*computed, value, size);
  }
  const auto published = service->published(rel, name);
  if (!published) return -ENODATA;
  return copy_out(*published, value, size);
}

int vc_listxattr(const char* path, char* list, size_t size) {
  std::string names;
  const std::string backing = backing_path(path);
  ssize_t length = ::llistxattr(backing.c_str(), nullptr, 0);
  if (length < 0 && errno != ENOTSUP) return -errno;
  if (length > 0) {
    std::string own(static_cast<std::size_t>(length), '\0');
    length = ::llistxattr(backing.c_str(), own.data(), own.size());
    if (length < 0) return -errno;
    own.resize(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < own.size();) {
      const std::string name(own.c_str() + i);
      i += name.size() + 1;
      if (!in_service_namespace(name)) names += name + '\0';
    }
  }
  const std::string rel = record_path(path);
  for (const std::string& name : service->published_names(rel)) names += name + '\0';
  if (rel.empty()) names += std::string(share_control_attribute) + '\0';
  return copy_out(names, list, size);
}

int vc_removexattr(const char* path, const char* name) {
  if (in_service_namespace(name)) return -EPERM;
  return result(::lremovexattr(backing_path(path).c_str(), name));
}

int vc_opendir(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

int vc_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags flags) {
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    auto fill_flags = static_cast<fuse_fill_dir_flags>(0);
    if ((flags & FUSE_READDIR_PLUS) != 0 && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      fill_flags = FUSE_FILL_DIR_PLUS;
    } else {
      st = {};
      st.st_ino = entry->d_ino;
      st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    }
    if (fill(buffer, entry->d_name, &st, 0, fill_flags) != 0) return -ENOMEM;
    errno = 0;
  }
  return -errno;
}

int vc_releasedir(const char*, fuse_file_info* fi) {
  ::closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int vc_utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  if (fi != nullptr) return result(::futimens(static_cast<int>(fi->fh), times));
  return result(::utimensat(settings.backing_fd, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = vc_getattr;
  ops.readlink = vc_readlink;
  ops.mknod = vc_mknod;
  ops.mkdir = vc_mkdir;
  ops.unlink = vc_unlink;
  ops.rmdir = vc_rmdir;
  ops.symlink = vc_symlink;
  ops.rename = vc_rename;
  ops.link = vc_link;
  ops.chmod = vc_chmod;
  ops.chown = vc_chown;
  ops.truncate = vc_truncate;
  ops.open = vc_open;
  ops.read = vc_read;
  ops.write = vc_write;
  ops.statfs = vc_statfs;
  ops.flush = vc_flush;
  ops.release = vc_release;
  ops.fsync = vc_fsync;
  ops.setxattr = vc_setxattr;
  ops.getxattr = vc_getxattr;
  ops.listxattr = vc_listxattr;
  ops.removexattr = vc_removexattr;
  ops.opendir = vc_opendir;
  ops.readdir = vc_readdir;
  ops.releasedir = vc_releasedir;
  ops.init = vc_init;
  ops.create = vc_create;
  ops.utimens = vc_utimens;
  return ops;
}

void log_warnings(const Scenario& scenario) {
  for (const std::string& warning : scenario.warnings) event_log.write({{"event", "warning"}, {"message", warning}});
}

// SIGHUP, SIGTERM and SIGINT are blocked in every thread; this one takes them. SIGHUP re-reads the
// scenario. SIGTERM and SIGINT end the session and wake the main thread out of the loop's wait:
// libfuse's own handlers only set the session's exit flag in whichever thread the signal lands,
// so a signal taken by a thread that is not waiting would leave the loop asleep until the next
// request came in — and at the end of a test no request ever comes.
void on_wake(int) {}

void signal_loop(const std::atomic<bool>& stopping, fuse_session* session, pthread_t main_thread) {
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, SIGHUP);
  sigaddset(&taken, SIGTERM);
  sigaddset(&taken, SIGINT);
  const timespec tick{0, 50 * 1000 * 1000};
  bool ending = false;
  while (!stopping) {
    if (ending) {
      // Again at every tick: a wake that lands just before the loop waits would be lost.
      fuse_session_exit(session);
      pthread_kill(main_thread, SIGUSR1);
    }
    const int signal = ::sigtimedwait(&taken, nullptr, &tick);
    if (signal == SIGTERM || signal == SIGINT) {
      ending = true;
      continue;
    }
    if (signal != SIGHUP) continue;
    auto scenario = read_scenario(settings.scenario);
    if (!scenario) {
      event_log.write({{"event", "reloaded"}, {"ok", false}, {"error", scenario.error()}});
      continue;
    }
    if (scenario->share_socket && *scenario->share_socket != share_server->path())
      scenario->warnings.push_back("share_socket changes only when the service starts again");
    log_warnings(*scenario);
    service->replace(std::move(*scenario));
    event_log.write({{"event", "reloaded"}, {"ok", true}});
  }
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "vemo-collab-service: %s\n"
               "usage: vemo-collab-service --backing DIR --mount DIR --scenario FILE [--log FILE]\n",
               problem);
  std::exit(2);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vemo-collab-service: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    std::string value;
    if (equals != std::string_view::npos) {
      value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      usage("an option lacks its value");
    }
    if (name == "--backing") {
      settings.backing = value;
    } else if (name == "--mount") {
      settings.mount = value;
    } else if (name == "--scenario") {
      settings.scenario = value;
    } else if (name == "--log") {
      settings.log = value;
    } else {
      usage("unknown option");
    }
  }
  if (settings.backing.empty() || settings.mount.empty() || settings.scenario.empty())
    usage("--backing, --mount and --scenario are needed");
  if (sodium_init() < 0) return fail("libsodium did not start");

  char* resolved = ::realpath(settings.backing.c_str(), nullptr);
  if (resolved == nullptr) return fail("backing folder " + settings.backing + ": " + std::strerror(errno));
  settings.backing = resolved;
  std::free(resolved);
  settings.backing_fd = ::open(settings.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (settings.backing_fd < 0) return fail("backing folder " + settings.backing + ": " + std::strerror(errno));
  if (!settings.log.empty()) {
    if (auto opened = event_log.open(settings.log); !opened) return fail(opened.error());
  }
  auto scenario = read_scenario(settings.scenario);
  if (!scenario) return fail(scenario.error());
  log_warnings(*scenario);
  const std::string socket_path = scenario->share_socket.value_or("");
  // The kernel has already applied the caller's umask to every mode it hands us.
  ::umask(0);

  // Before any thread starts, so that every thread inherits the mask.
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, SIGHUP);
  sigaddset(&taken, SIGTERM);
  sigaddset(&taken, SIGINT);
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGUSR1 only interrupts the main thread's wait (no SA_RESTART).
  struct sigaction wake = {};
  wake.sa_handler = on_wake;
  sigemptyset(&wake.sa_mask);
  ::sigaction(SIGUSR1, &wake, nullptr);

  service = std::make_unique<Service>(settings.backing_fd, event_log, std::move(*scenario));
  share_server = std::make_unique<ShareServer>(*service, event_log);
  if (auto started = share_server->start(socket_path); !started) {
    share_server.reset();
    service.reset();
    return fail("share service: " + started.error());
  }

  std::string mount_options = "default_permissions,fsname=vemo-collab,subtype=vemo-collab";
  if (::geteuid() == 0) mount_options += ",allow_other";
  std::vector<char*> arguments = {argv[0], const_cast<char*>("-o"), mount_options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(arguments.size() - 1), arguments.data());
  const fuse_operations ops = operations();
  fuse* fs = fuse_new(&args, &ops, sizeof(ops), nullptr);
  int status = 1;
  bool served = false;
  if (fs == nullptr) {
    std::fprintf(stderr, "vemo-collab-service: libfuse refused the options\n");
  } else if (fuse_mount(fs, settings.mount.c_str()) != 0) {
    std::fprintf(stderr, "vemo-collab-service: cannot mount at %s\n", settings.mount.c_str());
    fuse_destroy(fs);
    fs = nullptr;
  }
  if (fs != nullptr) {
    served = true;
    fuse_session* session = fuse_get_session(fs);
    event_log.write({{"event", "started"}, {"mount", settings.mount}, {"share_socket", share_server->path()}});
    std::atomic<bool> stopping{false};
    std::thread signals(signal_loop, std::cref(stopping), session, pthread_self());
    const int loop = fuse_loop_mt(fs, 0);
    status = loop == 0 ? 0 : 1;
    stopping = true;
    signals.join();
    fuse_unmount(fs);
    fuse_destroy(fs);
  }
  fuse_opt_free_args(&args);
  share_server->stop();
  if (served) event_log.write({{"event", "stopped"}});
  share_server.reset();
  service.reset();
  ::close(settings.backing_fd);
  return status;
}
