/*
 * Opens, checks and uses private cache folders through directory descriptors. open and child
 * create folders when asked, open them without following a final link, and pass the descriptor to
 * checked. checked builds a CacheFolder only if the descriptor's status shows a directory owned by
 * the effective user with no group or other permission bits. read and write then work relative to
 * that descriptor, and write stages each file under a unique hidden name before renaming it into
 * place.
 */
#include "platform/thumbnail/cache_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/os/os_error.hpp"

namespace thumbnail {

namespace fs = std::filesystem;
using vemo::os::os_error_text;

namespace {

CacheFolderError error(CacheFolderError::Kind kind, const fs::path& path, const std::string& what) {
  return {kind, path.native() + ": " + what};
}

// ENOENT becomes Absent, which the service's disk() treats as a quiet miss for the other size
// folder instead of logging it.
CacheFolderError open_error(const fs::path& path, int number) {
  if (number == ENOENT) return error(CacheFolderError::Kind::Absent, path, os_error_text(number));
  // A final link is refused by the open itself.
  if (number == ELOOP || number == ENOTDIR) return error(CacheFolderError::Kind::Refused, path, "a link or not a folder");
  return error(CacheFolderError::Kind::Failed, path, os_error_text(number));
}

}  // namespace

tl::expected<CacheFolder, CacheFolderError> CacheFolder::checked(vemo::os::Fd fd, fs::path path) {
  const auto st = vemo::os::status_of_fd(fd.get());
  if (!st) return tl::unexpected(error(CacheFolderError::Kind::Failed, path, os_error_text(st.error())));
  if (!S_ISDIR(st->st_mode)) return tl::unexpected(error(CacheFolderError::Kind::Refused, path, "not a folder"));
  if (st->st_uid != ::geteuid())
    return tl::unexpected(
        error(CacheFolderError::Kind::Refused, path, "owned by user " + std::to_string(st->st_uid) + ", not by us"));
  // Any group or other bit refuses the folder, and the message shows all permission bits in octal.
  // For example, mode 0755 reports "open to others (mode 0755)".
  if ((st->st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st->st_mode & 07777));
    return tl::unexpected(error(CacheFolderError::Kind::Refused, path, std::string("open to others (mode ") + mode + ")"));
  }
  return CacheFolder(std::move(fd), std::move(path));
}

tl::expected<CacheFolder, CacheFolderError> CacheFolder::open(const fs::path& folder, Missing missing) {
  // Normalising first resolves ".." segments lexically before the loop below creates each prefix.
  const fs::path path = folder.lexically_normal();
  if (!path.is_absolute()) return tl::unexpected(error(CacheFolderError::Kind::Failed, folder, "not an absolute path"));
  if (missing == Missing::Create) {
    // The parents are created private too: a cache home made here holds nothing for others.
    fs::path prefix;
    for (const auto& part : path) {
      if (part.empty()) continue;
      prefix /= part;
      // The root itself is never created. Each further prefix is created with 0700, and an
      // existing one (EEXIST) is accepted. Existing parents keep their own modes; only the final
      // folder goes through checked.
      if (prefix == prefix.root_path()) continue;
      if (auto made = vemo::os::make_folder(prefix.c_str(), 0700); !made && made.error() != EEXIST)
        return tl::unexpected(error(CacheFolderError::Kind::Failed, prefix, os_error_text(made.error())));
    }
  }
  auto fd = vemo::os::open_folder(path.c_str());
  if (!fd) return tl::unexpected(open_error(path, fd.error()));
  return checked(std::move(*fd), path);
}

tl::expected<CacheFolder, CacheFolderError> CacheFolder::child(const std::string& name, Missing missing) const {
  const fs::path path = m_path / name;
  // EEXIST is accepted, so a folder that already exists is simply opened and checked.
  if (missing == Missing::Create)
    if (auto made = vemo::os::make_folder_at(m_fd.get(), name.c_str(), 0700); !made && made.error() != EEXIST)
      return tl::unexpected(error(CacheFolderError::Kind::Failed, path, os_error_text(made.error())));
  // `name` is resolved against the held descriptor, not through m_path.
  auto fd = vemo::os::open_at_no_follow(m_fd.get(), name.c_str());
  if (!fd) return tl::unexpected(open_error(path, fd.error()));
  return checked(std::move(*fd), path);
}

std::optional<std::string> CacheFolder::read(const std::string& name, std::size_t limit) const {
  auto fd = vemo::os::open_at_no_follow(m_fd.get(), name.c_str());
  if (!fd) return std::nullopt;
  const auto st = vemo::os::status_of_fd(fd->get());
  // The opened file's own status decides, so an oversized or foreign file is rejected before any
  // byte is read, and read_at_most still bounds the read by `limit`.
  if (!st || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid() || static_cast<std::uint64_t>(st->st_size) > limit)
    return std::nullopt;
  return vemo::os::read_at_most(fd->get(), limit);
}

tl::expected<void, std::string> CacheFolder::write(const std::string& name, std::string_view bytes) const {
  static std::atomic<unsigned> counter{0};
  std::string partial;
  vemo::os::Fd fd;
  for (int attempt = 0; !fd.valid(); ++attempt) {
    // The staging name combines the process ID with a process-wide counter, for example
    // ".a.png.4021-7.partial". A clash (EEXIST) tries the next number, up to 17 attempts in all.
    partial = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".partial";
    auto created = vemo::os::create_new_file_at(m_fd.get(), partial.c_str(), 0600);
    if (created) {
      fd = std::move(*created);
    } else if (created.error() != EEXIST || attempt >= 16) {
      return tl::unexpected("cannot create a file in " + m_path.native() + ": " + os_error_text(created.error()));
    }
  }
  // Each failure after creation removes the staging file, so partial files do not pile up in the
  // folder.
  const auto fail = [&](const char* what, int number) {
    (void)vemo::os::unlink_at(m_fd.get(), partial.c_str(), false);
    return tl::unexpected(std::string(what) + " " + (m_path / name).native() + ": " + os_error_text(number));
  };
  // The creation mode passed through the umask; the file must be exactly private.
  if (auto mode = vemo::os::set_mode(fd.get(), 0600); !mode) return fail("cannot protect", mode.error());
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    // Interrupted writes are retried, and a zero-byte write is reported as EIO instead of looping.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // No fsync: a cache file lost or cut short by a crash is read as a miss and made again.
  if (::close(fd.release()) != 0) return fail("cannot write", errno);
  // The rename replaces any earlier file of that name in one step.
  if (auto renamed = vemo::os::rename_plain_at(m_fd.get(), partial.c_str(), name.c_str()); !renamed)
    return fail("cannot publish", renamed.error());
  return {};
}

}  // namespace thumbnail
