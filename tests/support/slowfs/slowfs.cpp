// slowfs: a FUSE file system for tests that mirrors a backing folder and answers slowly where
// told, so that tests can show a slow network mount or a hung disk without owning either.
//
//   slowfs [--readdir-delay-ms N] [--read-delay-ms N] [--hang-file PATH] BACKING MOUNTPOINT
//          [libfuse options...]
//
// --readdir-delay-ms N  every folder listing waits N ms before its first entries are answered
//                       (once per listing: the entries are read in one go and served from
//                       libfuse's buffer for the rest of that listing)
// --read-delay-ms N     every read request waits N ms; the kernel asks for at most 128 KiB
//                       per request and one request at a time per open file, so copying a file
//                       from the mount takes about size / 128 KiB * N ms (a 4 MiB file at 50 ms:
//                       1.6 s), long enough to cancel it half-way
// --hang-file PATH      while PATH exists, every listing blocks until it is removed. PATH must
//                       lie outside the mount: the server checks it from inside its handlers.
//
// Everything else passes straight through to the backing folder, read-write, with the server's
// own rights (tests run as root, so the server does too). The server stays in the foreground
// and serves requests on several threads, so a waiting listing holds up nothing else, with one
// exception the kernel makes: libfuse 3.14 never offers the kernel parallel directory
// operations, so the kernel does not look names up in a folder while a listing of that folder
// is outstanding. While a listing waits or hangs, a stat of a name inside that same folder
// waits with it (in an uninterruptible sleep, as on a hung disk); other folders and files
// already open are unaffected.
//
// Ending it:
// - SIGTERM, SIGINT or SIGHUP: libfuse asks the session to exit; a listing that is blocked or
//   waiting notices within a few milliseconds and answers ENOTCONN, and the server unmounts
//   (lazily, when a caller still holds something open there) and exits.
// - A caller interrupted by a signal gets EINTR from a blocked or waiting request, as from a
//   network mount mounted with "intr".
// - Unmounting from outside ends the server as well, but the kernel refuses a plain unmount
//   while a blocked listing holds its folder open (EBUSY). `umount -l` / `fusermount3 -uz`
//   detach the mount at once; the server then serves the blocked caller until it is released
//   (by a signal as above or by removing the hang file) and exits when it lets go.
// - SIGKILL leaves the mount behind answering ENOTCONN until someone unmounts it.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Settings {
  milliseconds readdir_delay{0};
  milliseconds read_delay{0};
  std::string hang_file;
  std::string backing;  // absolute, resolved
  int backing_fd = -1;
};

Settings settings;

// How often a waiting request looks at the hang file, the caller and the session.
constexpr milliseconds poll_interval{5};
constexpr unsigned max_read = 128 * 1024;

// The backing-relative name of a path the kernel hands us ("/" becomes ".").
const char* relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

std::string backing_path(const char* path) { return settings.backing + path; }

int result(int rc) { return rc < 0 ? -errno : rc; }

// Zero when the request may go on; otherwise the error to answer it with: the caller gave up,
// or the server is going away.
int abandoned() {
  if (fuse_interrupted()) return -EINTR;
  if (fuse_session_exited(fuse_get_session(fuse_get_context()->fuse))) return -ENOTCONN;
  return 0;
}

int wait_while_hung() {
  if (settings.hang_file.empty()) return 0;
  while (::access(settings.hang_file.c_str(), F_OK) == 0) {
    if (const int gone = abandoned()) return gone;
    std::this_thread::sleep_for(poll_interval);
  }
  return 0;
}

int wait_for(milliseconds delay) {
  const auto deadline = Clock::now() + delay;
  while (Clock::now() < deadline) {
    if (const int gone = abandoned()) return gone;
    std::this_thread::sleep_for(std::min<Clock::duration>(poll_interval, deadline - Clock::now()));
  }
  return 0;
}

// Gives what the server creates to the caller, as a kernel file system would; without it every
// new file belongs to the server's user.
void hand_to_caller(const char* path) {
  if (::geteuid() != 0) return;
  const fuse_context* caller = fuse_get_context();
  if (caller->uid == 0 && caller->gid == 0) return;
  (void)::fchownat(settings.backing_fd, relative(path), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW);
}

void* slow_init(fuse_conn_info* connection, fuse_config* config) {
  // One read request at a time per open file, in order, each of at most 128 KiB (libfuse wants
  // the limit as a mount option as well, given in main): reading a file then takes a
  // predictable size / 128 KiB * delay.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_ASYNC_READ);
  connection->max_read = max_read;
  config->use_ino = 1;
  // Changes made in the backing folder directly show through the mount at once.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  // Open files are served by handle, so an unlinked open file can go at once instead of being
  // renamed to a visible .fuse_hidden file.
  config->hard_remove = 1;
  config->nullpath_ok = 1;
  return nullptr;
}

int slow_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fstat(static_cast<int>(fi->fh), st));
  return result(::fstatat(settings.backing_fd, relative(path), st, AT_SYMLINK_NOFOLLOW));
}

int slow_readlink(const char* path, char* buffer, size_t size) {
  if (size == 0) return -EINVAL;
  const ssize_t n = ::readlinkat(settings.backing_fd, relative(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int slow_mknod(const char* path, mode_t mode, dev_t device) {
  if (::mknodat(settings.backing_fd, relative(path), mode, device) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

int slow_mkdir(const char* path, mode_t mode) {
  if (::mkdirat(settings.backing_fd, relative(path), mode) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

int slow_unlink(const char* path) { return result(::unlinkat(settings.backing_fd, relative(path), 0)); }

int slow_rmdir(const char* path) {
  return result(::unlinkat(settings.backing_fd, relative(path), AT_REMOVEDIR));
}

int slow_symlink(const char* target, const char* path) {
  if (::symlinkat(target, settings.backing_fd, relative(path)) != 0) return -errno;
  hand_to_caller(path);
  return 0;
}

// RENAME_NOREPLACE and RENAME_EXCHANGE go to the backing file system, which honours them or
// refuses with EINVAL; a rename asked not to replace never becomes one that does.
int slow_rename(const char* from, const char* to, unsigned int flags) {
  if ((flags & ~static_cast<unsigned int>(RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0) return -EINVAL;
  return result(::renameat2(settings.backing_fd, relative(from), settings.backing_fd, relative(to), flags));
}

int slow_link(const char* from, const char* to) {
  return result(::linkat(settings.backing_fd, relative(from), settings.backing_fd, relative(to), 0));
}

int slow_chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fchmod(static_cast<int>(fi->fh), mode));
  return result(::fchmodat(settings.backing_fd, relative(path), mode, 0));
}

int slow_chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  if (fi != nullptr) return result(::fchown(static_cast<int>(fi->fh), uid, gid));
  return result(::fchownat(settings.backing_fd, relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int slow_truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) return result(::ftruncate(static_cast<int>(fi->fh), size));
  const int fd = ::openat(settings.backing_fd, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int rc = result(::ftruncate(fd, size));
  ::close(fd);
  return rc;
}

int slow_open(const char* path, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing_fd, relative(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int slow_create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::openat(settings.backing_fd, relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  hand_to_caller(path);
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int slow_read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (const int gone = wait_for(settings.read_delay)) return gone;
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

int slow_write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -errno;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int slow_statfs(const char*, struct statvfs* st) { return result(::fstatvfs(settings.backing_fd, st)); }

// Reports the errors of close() to the closing caller, as a kernel file system would; the
// handle itself stays open until release.
int slow_flush(const char*, fuse_file_info* fi) {
  const int copy = ::dup(static_cast<int>(fi->fh));
  if (copy < 0) return -errno;
  return result(::close(copy));
}

int slow_release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int slow_fsync(const char*, int data_only, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  return result(data_only != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int slow_setxattr(const char* path, const char* name, const char* value, size_t size, int flags) {
  return result(::lsetxattr(backing_path(path).c_str(), name, value, size, flags));
}

int slow_getxattr(const char* path, const char* name, char* value, size_t size) {
  const ssize_t n = ::lgetxattr(backing_path(path).c_str(), name, value, size);
  return n < 0 ? -errno : static_cast<int>(n);
}

int slow_listxattr(const char* path, char* list, size_t size) {
  const ssize_t n = ::llistxattr(backing_path(path).c_str(), list, size);
  return n < 0 ? -errno : static_cast<int>(n);
}

int slow_removexattr(const char* path, const char* name) {
  return result(::lremovexattr(backing_path(path).c_str(), name));
}

int slow_opendir(const char* path, fuse_file_info* fi) {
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

// Answers a whole listing at the first call (offset 0); libfuse keeps the entries and serves
// the rest of the listing from them, so the hang and the delay come once per listing.
int slow_readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
                 fuse_readdir_flags flags) {
  if (offset == 0) {
    if (const int gone = wait_while_hung()) return gone;
    if (const int gone = wait_for(settings.readdir_delay)) return gone;
  }
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    auto fill_flags = static_cast<fuse_fill_dir_flags>(0);
    if ((flags & FUSE_READDIR_PLUS) != 0 &&
        ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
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

int slow_releasedir(const char*, fuse_file_info* fi) {
  ::closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int slow_utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  if (fi != nullptr) return result(::futimens(static_cast<int>(fi->fh), times));
  return result(::utimensat(settings.backing_fd, relative(path), times, AT_SYMLINK_NOFOLLOW));
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = slow_getattr;
  ops.readlink = slow_readlink;
  ops.mknod = slow_mknod;
  ops.mkdir = slow_mkdir;
  ops.unlink = slow_unlink;
  ops.rmdir = slow_rmdir;
  ops.symlink = slow_symlink;
  ops.rename = slow_rename;
  ops.link = slow_link;
  ops.chmod = slow_chmod;
  ops.chown = slow_chown;
  ops.truncate = slow_truncate;
  ops.open = slow_open;
  ops.read = slow_read;
  ops.write = slow_write;
  ops.statfs = slow_statfs;
  ops.flush = slow_flush;
  ops.release = slow_release;
  ops.fsync = slow_fsync;
  ops.setxattr = slow_setxattr;
  ops.getxattr = slow_getxattr;
  ops.listxattr = slow_listxattr;
  ops.removexattr = slow_removexattr;
  ops.opendir = slow_opendir;
  ops.readdir = slow_readdir;
  ops.releasedir = slow_releasedir;
  ops.init = slow_init;
  ops.create = slow_create;
  ops.utimens = slow_utimens;
  return ops;
}

[[noreturn]] void usage(const char* problem) {
  std::fprintf(stderr,
               "slowfs: %s\nusage: slowfs [--readdir-delay-ms N] [--read-delay-ms N] [--hang-file PATH] "
               "BACKING MOUNTPOINT [libfuse options]\n",
               problem);
  std::exit(2);
}

milliseconds parse_ms(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) usage("a delay must be a whole number of ms");
  return milliseconds(value);
}

}  // namespace

int main(int argc, char* argv[]) {
  int i = 1;
  // Our options come first, as "--name value" or "--name=value".
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string_view arg = argv[i];
    const auto equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      usage("an option lacks its value");
    }
    if (name == "--readdir-delay-ms") {
      settings.readdir_delay = parse_ms(value);
    } else if (name == "--read-delay-ms") {
      settings.read_delay = parse_ms(value);
    } else if (name == "--hang-file") {
      settings.hang_file = std::string(value);
    } else {
      usage("unknown option");
    }
  }
  if (argc - i < 2) usage("BACKING and MOUNTPOINT are needed");
  char* resolved = ::realpath(argv[i], nullptr);
  if (resolved == nullptr) {
    std::perror("slowfs: backing folder");
    return 1;
  }
  settings.backing = resolved;
  std::free(resolved);
  settings.backing_fd = ::open(settings.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (settings.backing_fd < 0) {
    std::perror("slowfs: backing folder");
    return 1;
  }
  // The kernel has already applied the caller's umask to every mode it hands us.
  ::umask(0);

  // default_permissions: the kernel checks modes against the caller, as on a disk; root passes
  // them as it would there. allow_other lets users other than the one who mounted (root, for the
  // tests) in at all; only root may ask for it without user_allow_other in /etc/fuse.conf.
  std::string mount_options =
      "default_permissions,fsname=slowfs,subtype=slowfs,max_read=" + std::to_string(max_read);
  if (::geteuid() == 0) mount_options += ",allow_other";
  // Each blocked or waiting request holds one thread; a window listing many folders of a hung
  // mount at once must not run out of them. libfuse 3.14 warns about its own default for idle
  // threads unless one is given.
  std::string threads = "max_threads=64,max_idle_threads=8";
  std::vector<char*> fuse_args = {argv[0], argv[i + 1], const_cast<char*>("-f"), const_cast<char*>("-o"),
                                  mount_options.data(), const_cast<char*>("-o"), threads.data()};
  for (int k = i + 2; k < argc; ++k) fuse_args.push_back(argv[k]);
  fuse_args.push_back(nullptr);

  const fuse_operations ops = operations();
  return fuse_main(static_cast<int>(fuse_args.size() - 1), fuse_args.data(), &ops, nullptr);
}
