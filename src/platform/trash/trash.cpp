/*
 * Moves items into per-user trash folders, lists them, restores them and deletes them for good.
 * Trash::trash_for picks a trash folder: the home trash for anything on the home trash's volume,
 * otherwise a per-user folder under the volume top's sticky ".Trash" or a ".Trash-<uid>" folder
 * there. move_to_trash first writes an information file that claims a free name, then renames the
 * item to that name under "files". folders() collects the home trash plus the trash folders found
 * on every mount point, and list, remove_orphaned_info, restore and purge all work over that set,
 * pairing "files/<name>" with "info/<name>.trashinfo".
 */
#include "platform/trash/trash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/os/directory.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::trash {
namespace fs = std::filesystem;

namespace {

// Every information file is the item's name under "files" plus this suffix; remove_orphaned_info
// strips it to find the item again.
constexpr std::string_view info_suffix = ".trashinfo";

std::string os_text(int error) { return os::os_error_text(error); }
std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// Local time to the second with no zone part; the 19 characters fit the 32-byte buffer.
std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  return buffer;
}

// Creates `folder` and its missing parents with mode 0700.
tl::expected<void, std::string> make_private_folders(const fs::path& folder) {
  // Walks the path one component at a time, root first. EEXIST is accepted, so existing folders
  // keep their mode and only newly made ones get 0700.
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (auto made = os::make_folder(partial.c_str(), 0700); !made && made.error() != EEXIST)
      return tl::unexpected(os_text(made.error()));
  }
  return {};
}

// The mount point of the volume holding `path`: the highest folder above it on the same device.
fs::path top_directory(const fs::path& path, dev_t device) {
  // Climbs while each parent is on `device`, stopping at a device change, a failed stat or the
  // root. For example, with /mnt/usb mounted, /mnt/usb/a/b climbs to /mnt/usb/a and /mnt/usb, then
  // stops at /mnt, which is on another device.
  fs::path top = path;
  for (fs::path up = path.parent_path(); !up.empty(); up = up.parent_path()) {
    auto status = os::status_no_follow(up.c_str());
    if (!status || status->st_dev != device) break;
    top = up;
    if (up == up.root_path()) break;
  }
  return top;
}

// `path` with its folder's links resolved (the item itself is kept as it is, link or not).
fs::path real_location(const fs::path& path) {
  // Resolves the parent only; if that fails, the path is answered unchanged.
  auto parent = os::real_path(path.parent_path().c_str());
  if (!parent) return path;
  return fs::path(*parent) / path.filename();
}

// Not following links means a link to a folder does not count; `out` receives the status only on
// success.
bool is_real_folder(const fs::path& path, struct stat* out = nullptr) {
  auto status = os::status_no_follow(path.c_str());
  if (!status || !S_ISDIR(status->st_mode)) return false;
  if (out != nullptr) *out = *status;
  return true;
}

// The trash folders a volume with top directory `top` may hold for `uid`, in order of preference.
std::vector<fs::path> volume_trashes(const fs::path& top, uid_t uid) {
  std::vector<fs::path> found;
  struct stat shared {};
  const fs::path shared_trash = top / ".Trash";
  // The shared ".Trash" counts only as a real folder with the sticky bit set; its per-user
  // subfolder is preferred over ".Trash-<uid>".
  if (is_real_folder(shared_trash, &shared) && (shared.st_mode & S_ISVTX) != 0) {
    const fs::path mine = shared_trash / std::to_string(uid);
    if (is_real_folder(mine)) found.push_back(mine);
  }
  const fs::path own = top / (".Trash-" + std::to_string(uid));
  if (is_real_folder(own)) found.push_back(own);
  return found;
}

// Mount points from /proc/self/mounts (octal escapes undone).
std::vector<fs::path> mount_points() {
  std::vector<fs::path> points;
  // A missing or unreadable mounts file gives no points, leaving only the home trash in folders().
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point)) continue;
    std::string decoded;
    for (std::size_t i = 0; i < point.size(); ++i) {
      // A backslash followed by three octal digits becomes one byte, so "/media/my\040disk"
      // becomes "/media/my disk"; any other backslash is kept as it is.
      if (point[i] == '\\' && i + 3 < point.size()) {
        const std::string digits = point.substr(i + 1, 3);
        if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
          decoded += static_cast<char>(std::stoi(digits, nullptr, 8));
          i += 3;
          continue;
        }
      }
      decoded += point[i];
    }
    points.emplace_back(decoded);
  }
  return points;
}

// Information files are a few lines; anything much larger is not one.
constexpr std::size_t max_info_bytes = 64 * 1024;

// Fills `item` from its information file; on failure `item.problem` says why.
void read_info(const fs::path& trash, TrashedItem& item) {
  std::ifstream in(item.info_file, std::ios::binary);
  std::string text;
  if (in) {
    // Reads at most one byte more than the limit, so an oversized file is detected without reading
    // all of it.
    text.resize(max_info_bytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
  }
  // A short read sets both failbit and eofbit, so only a failure without end of file, or a file
  // that never opened, counts as unreadable.
  if (!in && !in.eof()) {
    item.problem = "its trash information cannot be read";
    return;
  }
  if (text.size() > max_info_bytes) {
    item.problem = "its trash information is not valid";
    return;
  }
  std::istringstream lines(text);
  std::string line;
  bool in_group = false;
  std::optional<std::string> path;
  std::string date;
  while (std::getline(lines, line)) {
    // A trailing CR is dropped so files with CRLF line ends still match the keys.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group) continue;
    // Only keys inside the "[Trash Info]" group count, and the first Path and the first
    // DeletionDate win over later ones.
    if (line.rfind("Path=", 0) == 0 && !path) path = percent_decode(std::string_view(line).substr(5));
    else if (line.rfind("DeletionDate=", 0) == 0 && date.empty()) date = line.substr(13);
  }
  item.deletion_date = date;
  // A decoded "%00" would put a NUL in the path, so it is refused like a missing path.
  if (!path || path->empty() || path->find('\0') != std::string::npos) {
    item.problem = "its trash information names no original location";
    return;
  }
  fs::path original(*path);
  // A relative path is relative to the folder that holds the trash folder (the volume's top).
  if (original.is_relative()) {
    fs::path base = trash.parent_path();
    // For "/mnt/usb/.Trash/1000" the base becomes "/mnt/usb", and for "/mnt/usb/.Trash-1000" it is
    // "/mnt/usb"; a recorded "docs/a.txt" then restores to "/mnt/usb/docs/a.txt".
    if (base.filename() == ".Trash") base = base.parent_path();
    original = base / original;
  }
  original = original.lexically_normal();
  const fs::path name = original.filename();
  // After normalization, a path such as "a/.." has no usable name, and restoring it would target a
  // folder rather than an item.
  if (name.empty() || name == "." || name == "..") {
    item.problem = "its trash information names no original location";
    return;
  }
  item.original_path = original;
}

// Names that transfers give their private folders and records; they are not trashed items.
bool is_transfer_leftover(std::string_view name) { return name.starts_with(".vemo-transfer-"); }

// With Detail::Full each information file is parsed; otherwise only its presence is checked and
// original_path stays empty. Names are read in full before any stat is done.
void list_one(const fs::path& trash, Trash::Detail detail, std::vector<TrashedItem>& items) {
  auto reader = os::DirectoryReader::open(trash / "files");
  if (!reader) return;
  std::vector<std::string> names;
  while (auto name = reader->next()) names.emplace_back(*name);
  for (const std::string& name : names) {
    TrashedItem item;
    item.file = trash / "files" / name;
    item.info_file = trash / "info" / (name + std::string(info_suffix));
    if (!os::status_no_follow(item.info_file.c_str())) {
      // An entry without information is still listed with a problem, unless it is a transfer
      // leftover.
      if (is_transfer_leftover(name)) continue;
      item.problem = "its trash information is missing";
    } else if (detail == Trash::Detail::Full) {
      read_info(trash, item);
    }
    items.push_back(std::move(item));
  }
}

// Deletes for good: read-only folders of the tree too.
tl::expected<void, std::string> remove_tree(const fs::path& path) {
  auto folder = os::folder_handle(path.parent_path().c_str());
  if (!folder) return tl::unexpected(shown(path.parent_path()) + ": " + os_text(folder.error()));
  // Removes relative to a handle on the parent, making read-only folders in the tree removable
  // first.
  auto removed = os::remove_tree_at(folder->get(), path.filename().c_str(), os::Removal::MakeRemovable);
  if (!removed) return tl::unexpected(os::describe(removed.error(), path));
  return {};
}

}  // namespace

// Letters, digits, "-_.~" and "/" are kept; every other byte becomes "%" and two uppercase hex
// digits, so "a b" gives "a%20b" and UTF-8 "é" gives "%C3%A9".
std::string percent_encode(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is kept literally, so "%4" and "%zz" pass through
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Trash::Trash(fs::path home_trash, uid_t uid) : m_home(std::move(home_trash)), m_uid(uid) {}

// Fails if the item cannot be stat'ed. The home trash is created before any comparison, even when
// the item lies on another volume.
tl::expected<fs::path, std::string> Trash::trash_for(const fs::path& path) const {
  auto item = os::status_no_follow(path.c_str());
  if (!item) return tl::unexpected(os_text(item.error()));
  // The home trash takes everything on its own volume.
  if (auto made = make_private_folders(m_home); !made) return tl::unexpected(made.error());
  auto home = os::status_no_follow(m_home.c_str());
  if (!home) return tl::unexpected(os_text(home.error()));
  if (home->st_dev == item->st_dev) return m_home;

  // The walk up to the volume's top follows the real folders, not a linked path to them.
  const fs::path top = top_directory(real_location(path), item->st_dev);
  struct stat shared {};
  const fs::path shared_trash = top / ".Trash";
  if (is_real_folder(shared_trash, &shared) && (shared.st_mode & S_ISVTX) != 0) {
    const fs::path mine = shared_trash / std::to_string(m_uid);
    if (auto made = os::make_folder(mine.c_str(), 0700); made || made.error() == EEXIST) {
      struct stat st {};
      // The per-user folder is used only if it ends up as a real folder owned by this uid, whether
      // it was just made or already existed.
      if (is_real_folder(mine, &st) && st.st_uid == m_uid) return mine;
    }
  }
  const fs::path own = top / (".Trash-" + std::to_string(m_uid));
  if (auto made = os::make_folder(own.c_str(), 0700); !made && made.error() != EEXIST)
    return tl::unexpected(os_text(made.error()));
  struct stat st {};
  // The fallback folder is accepted under the same ownership rule; otherwise there is no usable
  // trash on that volume.
  if (!is_real_folder(own, &st) || st.st_uid != m_uid)
    return tl::unexpected("no usable trash folder on the volume of " + shown(path));
  return own;
}

tl::expected<void, std::string> Trash::move_to_trash(const std::vector<fs::path>& paths) const {
  for (const fs::path& given : paths) {
    std::error_code error;
    // A path ending in a separator, or the root, has no file name and is refused at the next
    // check.
    const fs::path path = fs::absolute(given, error).lexically_normal();
    if (error) return tl::unexpected(os_text(error.value()));
    const fs::path name = path.filename();
    if (name.empty()) return tl::unexpected("cannot move " + shown(path) + " to the trash");
    auto trash = trash_for(path);
    if (!trash) return tl::unexpected(trash.error());
    for (const char* sub : {"files", "info"}) {
      if (auto made = make_private_folders(*trash / sub); !made) return tl::unexpected(made.error());
    }
    // Paths in a volume's trash are relative to the volume's top; the home trash keeps them absolute.
    std::string recorded = path.native();
    if (*trash != m_home) {
      fs::path base = trash->parent_path();
      if (base.filename() == ".Trash") base = base.parent_path();
      // In volume trashes the path is recorded relative to the volume top, so
      // "/mnt/usb/docs/a.txt" is stored as "docs/a.txt", matching how read_info resolves it.
      recorded = real_location(path).lexically_relative(base).native();
    }
    const std::string info = "[Trash Info]\nPath=" + percent_encode(recorded) + "\nDeletionDate=" + now_text() + "\n";

    bool moved = false;
    // Tries "name", then "name.2" up to "name.10000". Creating the information file with exclusive
    // create claims the name, and a name already taken moves on to the next number.
    for (int n = 1; n <= 10000 && !moved; ++n) {
      std::string entry = name.native();
      if (n > 1) entry += "." + std::to_string(n);
      const fs::path info_file = *trash / "info" / (entry + std::string(info_suffix));
      // The information file claims the name; it is written before the item moves.
      auto written = os::write_new_file(info_file.c_str(), info);
      if (!written) {
        if (written.error() == EEXIST) continue;
        return tl::unexpected(os_text(written.error()));
      }
      const fs::path target = *trash / "files" / entry;
      auto renamed = os::rename_no_replace(path.c_str(), target.c_str());
      if (renamed) {
        moved = true;
        break;
      }
      ::unlink(info_file.c_str());
      if (renamed.error() != EEXIST) return tl::unexpected(os_text(renamed.error()));
    }
    if (!moved) return tl::unexpected("no free name in the trash for " + shown(path));
  }
  return {};
}

std::vector<fs::path> Trash::folders() const {
  // Home trash first; the set drops a volume trash reached through more than one mount point.
  std::vector<fs::path> found{m_home};
  std::set<fs::path> seen{m_home};
  for (const fs::path& point : mount_points())
    for (const fs::path& trash : volume_trashes(point, m_uid))
      if (seen.insert(trash).second) found.push_back(trash);
  return found;
}

tl::expected<std::vector<TrashedItem>, std::string> Trash::list(Detail detail) const {
  std::vector<TrashedItem> items;
  // Never fails: trash folders without a readable "files" folder add nothing.
  for (const fs::path& trash : folders()) list_one(trash, detail, items);
  return items;
}

std::size_t Trash::remove_orphaned_info() const {
  std::size_t removed = 0;
  const std::time_t now = std::time(nullptr);
  for (const fs::path& trash : folders()) {
    auto reader = os::DirectoryReader::open(trash / "info");
    if (!reader) continue;
    std::vector<std::string> names;
    while (auto name = reader->next())
      if (name->size() > info_suffix.size() && name->ends_with(info_suffix)) names.emplace_back(*name);
    for (const std::string& name : names) {
      const fs::path file = trash / "files" / name.substr(0, name.size() - info_suffix.size());
      // An information file is kept unless its item is definitely absent (ENOENT); any other stat
      // error leaves it alone.
      if (auto there = os::status_no_follow(file.c_str()); there || there.error() != ENOENT) continue;
      const fs::path info = trash / "info" / name;
      auto status = os::status_no_follow(info.c_str());
      // Files younger than 60 seconds are spared, because move_to_trash writes the information
      // file before the rename.
      if (!status || !S_ISREG(status->st_mode) || now - status->st_mtime < 60) continue;
      if (::unlink(info.c_str()) == 0) ++removed;
    }
  }
  return removed;
}

tl::expected<std::size_t, std::string> Trash::restore(const std::vector<TrashedItem>& items,
                                                     const CrossDeviceMove& cross_device) const {
  // Checks every item before moving any, so a listed problem or an occupied original location
  // stops the call with nothing restored.
  for (const TrashedItem& item : items) {
    if (!item.problem.empty()) return tl::unexpected("cannot restore " + shown(item.file.filename()) + ": " + item.problem);
    auto status = os::status_no_follow(item.original_path.c_str());
    if (status) return tl::unexpected("cannot restore: " + shown(item.original_path) + " already exists");
    if (status.error() != ENOENT && status.error() != ENOTDIR)
      return tl::unexpected(shown(item.original_path) + ": " + os_text(status.error()));
  }
  std::size_t restored = 0;
  for (const TrashedItem& item : items) {
    std::error_code error;
    fs::create_directories(item.original_parent(), error);
    if (error) return tl::unexpected(shown(item.original_parent()) + ": " + os_text(error.value()));
    auto renamed = os::rename_no_replace(item.file.c_str(), item.original_path.c_str());
    // A cross-volume rename falls back to `cross_device` when one is given. A failure here returns
    // an error after earlier items were already restored.
    if (!renamed && renamed.error() == EXDEV && cross_device) {
      if (auto moved = cross_device(item.file, item.original_path); !moved) return tl::unexpected(moved.error());
    } else if (!renamed) {
      return tl::unexpected(shown(item.original_path) + ": " + os_text(renamed.error()));
    }
    ::unlink(item.info_file.c_str());
    ++restored;
  }
  return restored;
}

tl::expected<std::size_t, std::string> Trash::purge(const std::vector<TrashedItem>& items) const {
  std::size_t purged = 0;
  for (const TrashedItem& item : items) {
    // Stops at the first failure, and items before it stay deleted; an information file that is
    // already gone is accepted.
    if (auto removed = remove_tree(item.file); !removed) return tl::unexpected(removed.error());
    if (::unlink(item.info_file.c_str()) != 0 && errno != ENOENT)
      return tl::unexpected(shown(item.info_file) + ": " + os_text(errno));
    ++purged;
  }
  return purged;
}

}  // namespace vemo::trash
