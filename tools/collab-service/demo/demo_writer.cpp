/*
 * Builds the demo workspace in memory and writes it under a hidden staging folder, which is
 * renamed onto the requested name only once everything is written. write_demo checks the target
 * and creates the staging folder; fill creates every folder and file, stamps their times and
 * writes the two JSON files. The first error stops the run and the staging folder is removed.
 */
#include "demo_writer.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "demo_people.hpp"
#include "demo_workspace.hpp"

namespace vemo::demo {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Creates `path` (never an existing one) with exactly `bytes`, readable by the user alone.
tl::expected<void, std::string> write_new_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL turns an existing path into an error instead of truncating it, and O_NOFOLLOW refuses a
  // symbolic link in the last component.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(failure("cannot create", path, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop resumes at `done` until the whole
    // buffer is out; EINTR simply retries.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return tl::unexpected(failure("cannot write", path, error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return tl::unexpected(failure("cannot write", path, errno));
  return {};
}

tl::expected<void, std::string> make_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return tl::unexpected(failure("cannot create", path, errno));
  return {};
}

tl::expected<void, std::string> set_modified(const fs::path& path, std::uint64_t ms) {
  // Splits milliseconds into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns; the same
  // value is used as both access and modification time.
  const timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
  const timespec times[2] = {t, t};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return tl::unexpected(failure("cannot set the time of", path, errno));
  return {};
}

tl::expected<void, std::string> fill(const fs::path& folder, std::uint64_t now_ms) {
  const std::vector<DemoPerson> people = demo_people(now_ms);
  auto workspace = build_workspace(people, now_ms);
  if (!workspace) return tl::unexpected(workspace.error());

  const fs::path backing = folder / "backing";
  if (auto made = make_folder(backing); !made) return made;
  for (const DemoItem& item : workspace->items) {
    const fs::path path = backing / item.path;
    auto made = item.is_dir ? make_folder(path) : write_new_file(path, item.content);
    if (!made) return made;
  }
  // Times last, deepest first, so that creating an item does not move its folder's time again.
  for (auto item = workspace->items.rbegin(); item != workspace->items.rend(); ++item)
    if (auto set = set_modified(backing / item->path, item->modified_ms); !set) return set;
  // The backing folder is stamped after all its children exist and are stamped, so it ends at
  // now_ms.
  if (auto set = set_modified(backing, now_ms); !set) return set;

  if (auto written = write_new_file(folder / "scenario.json", workspace->scenario.dump(2) + "\n");
      !written)
    return written;
  return write_new_file(folder / "identities.json", identity_directory(people).dump(2) + "\n");
}

}  // namespace

tl::expected<void, std::string> write_demo(const fs::path& out, std::uint64_t now_ms) {
  // A path such as "demo/" has an empty filename, which would leave no name for the staging
  // folder.
  if (out.filename().empty()) return tl::unexpected("no folder name in " + out.string());
  struct stat st;
  if (::lstat(out.c_str(), &st) == 0)
    return tl::unexpected(out.string() + " exists already; the demo is written into a new folder");
  if (errno != ENOENT) return tl::unexpected(failure("cannot use", out, errno));

  const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
  // For out "work/demo" the template is "work/.demo.partial-XXXXXX"; mkdtemp fills in the Xs in
  // place and creates the folder with mode 0700.
  std::string pattern = (parent / ("." + out.filename().string() + ".partial-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return tl::unexpected(failure("cannot create a folder in", parent, errno));
  const fs::path staging = pattern;

  auto done = fill(staging, now_ms);
  // RENAME_NOREPLACE fails if `out` appeared after the lstat check, so an existing folder is never
  // overwritten.
  if (done && ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE) != 0)
    done = tl::unexpected(failure("cannot publish", out, errno));
  if (!done) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
  return done;
}

}  // namespace vemo::demo
