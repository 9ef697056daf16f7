/*
 * Writes a whole output file through a hidden temporary file beside it, which is flushed and then
 * renamed over the target, so readers see either the old contents or all of the new ones. Every
 * failure after the temporary file exists closes and unlinks it before the error text is returned.
 */
#include "platform/atomic_file/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/os_error.hpp"

namespace atomic_file {

tl::expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return tl::unexpected("cannot create " + parent.native() + ": " + error.message());

  // The temporary file sits in the same folder so that the final rename stays on one file system;
  // for "out.json" it is ".out.json.partial-" followed by six characters that mkostemp fills in.
  std::string partial = (parent / ("." + path.filename().native() + ".partial-XXXXXX")).native();
  const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
  if (fd < 0) return tl::unexpected("cannot create a file in " + parent.native() + ": " + vemo::os::os_error_text(errno));
  const auto fail = [&](const char* what) {
    const std::string text = std::string(what) + " " + path.native() + ": " + vemo::os::os_error_text(errno);
    ::close(fd);
    ::unlink(partial.c_str());
    return tl::unexpected(text);
  };
  // write may store fewer bytes than asked; the loop resumes from `done`, retries on EINTR, and
  // treats a zero return as a failure so it cannot spin forever.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    done += static_cast<std::size_t>(n);
  }
  // mkostemp creates the file with mode 0600; widening it to 0644 and syncing before the rename
  // keeps the published file readable and its contents on disk.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    const std::string text = "cannot write " + path.native() + ": " + vemo::os::os_error_text(errno);
    ::unlink(partial.c_str());
    return tl::unexpected(text);
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    const std::string text = "cannot publish " + path.native() + ": " + vemo::os::os_error_text(errno);
    ::unlink(partial.c_str());
    return tl::unexpected(text);
  }
  return {};
}

}  // namespace atomic_file
