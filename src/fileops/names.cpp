/*
 * Handles names shared by file operations. It trims and validates typed names and builds numbered
 * candidates such as "report 2.pdf". It checks whether a destination is free, and claims one by a
 * no-replace rename that moves on to the next number whenever another process took the name first.
 * ClaimedNumbers carries the last number claimed per wanted name across calls, so repeated claims
 * skip names already known to be taken. It also removes whole trees, makes random owner-only
 * private folders, and measures how much of a name a rename selects first.
 */
#include "fileops/names.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <system_error>

#include "i18n/catalog.hpp"
#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/tree.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::fileops {
namespace fs = std::filesystem;

namespace {

// Length of the leading run of white space (by the Unicode property) in `text`.
std::size_t leading_space(std::string_view text) {
  // U8_NEXT advances `next` by one code point and sets c below zero on ill-formed bytes, which
  // stops the trim so invalid bytes are kept. For example, "  a" yields 2.
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    std::int32_t next = i;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return static_cast<std::size_t>(i);
}

std::size_t trailing_space(std::string_view text) {
  auto i = static_cast<std::int32_t>(text.size());
  while (i > 0) {
    std::int32_t previous = i;
    UChar32 c;
    U8_PREV(text.data(), 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = previous;
  }
  // The scan walks back with U8_PREV from the end; the result is the count of trailing white-space
  // bytes.
  return text.size() - static_cast<std::size_t>(i);
}

}  // namespace

std::string display(const fs::path& path) { return text::lossy_utf8(path.native()); }

bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

std::string_view trim_white_space(std::string_view text) {
  // The prefix goes first and the suffix is measured on what remains, so a text of only white
  // space is emptied once and the second pass sees nothing.
  text.remove_prefix(leading_space(text));
  text.remove_suffix(trailing_space(text));
  return text;
}

tl::expected<std::string, std::string> validate_name(std::string_view typed) {
  typed = trim_white_space(typed);
  if (typed.empty()) return tl::unexpected(i18n::tr("files-name-empty"));
  // A "/" anywhere, or a name that is exactly "." or "..", gets the same error.
  if (typed.find('/') != std::string_view::npos || typed == "." || typed == "..")
    return tl::unexpected(i18n::tr("files-name-slash"));
  return std::string(typed);
}

std::string candidate_name(std::string_view wanted, int n) {
  if (n <= 1) return std::string(wanted);
  // std::filesystem splits the name: ".bashrc" has no extension and gives ".bashrc 2".
  const fs::path name{std::string(wanted)};
  std::string result = text::lossy_utf8(name.stem().native());
  result += ' ';
  result += std::to_string(n);
  const std::string extension = name.extension().native();
  if (!extension.empty()) result += text::lossy_utf8(extension);
  return result;
}

tl::expected<Destination, std::string> is_destination_free(const fs::path& path) {
  return is_destination_free_at(AT_FDCWD, path.native(), path);
}

tl::expected<Destination, std::string> is_destination_free_at(int folder, const std::string& name,
                                                              const fs::path& path) {
  // A NUL byte is refused as EINVAL before the system call. Any successful status means Taken,
  // whatever kind of item is there.
  auto status = name.find('\0') != std::string::npos ? tl::expected<struct stat, int>(tl::unexpected(EINVAL))
                                                      : os::status_at(folder, name.c_str());
  if (status) return Destination::Taken;
  // Only ENOENT means free; any other errno becomes an error text naming the path.
  if (status.error() == ENOENT) return Destination::Free;
  return tl::unexpected(i18n::tr_args("files-destination-inspect-failed",
                                      {{"path", display(path)}, {"error", os::os_error_text(status.error())}}));
}

namespace {
std::string names_exhausted(std::string_view wanted, const fs::path& folder) {
  return i18n::tr_args("files-destination-names-exhausted",
                       {{"name", text::lossy_utf8(wanted)}, {"path", display(folder)}});
}
}  // namespace

tl::expected<fs::path, std::string> unique_destination(const fs::path& folder, std::string_view wanted) {
  // The first free candidate among n = 1 to 9999 wins. The gap between this check and the creation
  // is closed by the caller's failing creating call.
  for (int n = 1; n <= max_name_attempts; ++n) {
    fs::path candidate = folder / candidate_name(wanted, n);
    auto free = is_destination_free(candidate);
    if (!free) return tl::unexpected(free.error());
    if (*free == Destination::Free) return candidate;
  }
  return tl::unexpected(names_exhausted(wanted, folder));
}

tl::expected<void, int> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (has_nul(from) || has_nul(to)) return tl::unexpected(EINVAL);
  return os::rename_no_replace(from.c_str(), to.c_str());
}

tl::expected<fs::path, ClaimError> claim_destination(const fs::path& item, const fs::path& folder,
                                                     std::string_view wanted) {
  // With AT_FDCWD on both sides, item and candidates are resolved as paths.
  return claim_destination_at(AT_FDCWD, item.native(), AT_FDCWD, folder, wanted);
}

int ClaimedNumbers::first_to_try(std::string_view wanted) const {
  const auto it = m_last.find(std::string(wanted));
  // For example, last claimed 3 gives 4; an unknown name starts at 1.
  return it == m_last.end() ? 1 : it->second + 1;
}

void ClaimedNumbers::claimed(std::string_view wanted, int number) {
  // A claim of the bare name (number 1) is not recorded, so the next search for it starts at 1
  // again.
  if (number > 1) m_last[std::string(wanted)] = number;
}

tl::expected<fs::path, ClaimError> claim_destination_at(int from_dir, const std::string& item, int to_dir,
                                                        const fs::path& folder, std::string_view wanted,
                                                        ClaimedNumbers* numbers) {
  // With AT_FDCWD for `to_dir`, each candidate is looked at and claimed by its path.
  for (int n = numbers ? numbers->first_to_try(wanted) : 1; n <= max_name_attempts; ++n) {
    const std::string name = candidate_name(wanted, n);
    fs::path candidate = folder / name;
    // With an open folder, only the bare candidate name is passed, relative to that folder.
    const std::string& target = to_dir == AT_FDCWD ? candidate.native() : name;
    auto free = is_destination_free_at(to_dir, target, candidate);
    if (!free) return tl::unexpected(ClaimError{ClaimFailure::Inspect, 0, free.error()});
    if (*free == Destination::Taken) continue;
    // An item holding a NUL byte fails as EINVAL, which is not EEXIST and so ends as a Rename
    // failure.
    auto renamed = item.find('\0') != std::string::npos
                       ? tl::expected<void, int>(tl::unexpected(EINVAL))
                       : os::rename_no_replace_at(from_dir, item.c_str(), to_dir, target.c_str());
    if (renamed) {
      if (numbers) numbers->claimed(wanted, n);
      return candidate;
    }
    if (renamed.error() == EEXIST) continue;  // someone took it since the check
    return tl::unexpected(ClaimError{ClaimFailure::Rename, renamed.error(), os::os_error_text(renamed.error())});
  }
  return tl::unexpected(ClaimError{ClaimFailure::Exhausted, EEXIST, names_exhausted(wanted, folder)});
}

tl::expected<void, std::string> remove_path(const fs::path& path) {
  if (has_nul(path)) return tl::unexpected(os::os_error_text(EINVAL));
  const fs::path name = path.filename();
  // Without this, "a/.." would name a's parent folder, and "a/" has no name to remove.
  if (name.empty() || name == "." || name == "..") return tl::unexpected(os::os_error_text(EINVAL));
  fs::path parent = path.parent_path();
  // A bare name is resolved in the current folder.
  if (parent.empty()) parent = ".";
  auto folder = os::folder_handle(parent.c_str());
  if (!folder) {
    if (folder.error() == ENOENT) return {};
    return tl::unexpected(os::os_error_text(folder.error()));
  }
  // The final name is looked up inside the open parent folder rather than through the whole path
  // again.
  auto removed = os::remove_tree_at(folder->get(), name.c_str(), os::Removal::AsIs);
  if (!removed) {
    // Something deep inside names itself; the item itself is named by the caller.
    if (removed.error().below.empty()) return tl::unexpected(os::reason(removed.error()));
    return tl::unexpected(os::describe(removed.error(), path));
  }
  return {};
}

std::string private_name(std::string_view prefix) {
  [[maybe_unused]] static const int sodium_ready = sodium_init();  // once, thread-safe
  Uuid uuid;
  randombytes_buf(uuid.bytes.data(), uuid.bytes.size());
  // These set the version nibble to 4 and the two variant bits to 10, making the random bytes a
  // version 4 UUID.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
  std::string name(prefix);
  name += uuid.to_string();
  return name;
}

tl::expected<fs::path, std::string> create_private_folder(const fs::path& parent, std::string_view prefix) {
  if (has_nul(parent)) return tl::unexpected(os::os_error_text(EINVAL));
  // EEXIST is a collision and gets a fresh random name, up to 32 tries; any other error ends at
  // once.
  for (int attempt = 0; attempt < private_name_attempts; ++attempt) {
    fs::path folder = parent / private_name(prefix);
    auto made = os::make_folder(folder.c_str(), 0700);
    if (made) return folder;
    if (made.error() != EEXIST) return tl::unexpected(os::os_error_text(made.error()));
  }
  // Any prefix other than quarantine_prefix gets the staging text.
  return tl::unexpected(std::string(prefix == quarantine_prefix ? "could not allocate private source quarantine"
                                                                : "could not allocate private transfer staging"));
}

std::size_t rename_stem_length(std::string_view name, bool is_dir) {
  if (is_dir) return name.size();
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  // A compressed tar keeps both of its extensions.
  const std::string_view before = name.substr(0, dot);
  // For "photos.tar.gz", dot moves from 10 to 6, giving "photos". For ".tar.gz", the part before
  // is only ".tar", so the selection stays 4.
  if (before.size() > 4 && before.substr(before.size() - 4) == ".tar") dot -= 4;
  return dot;
}

}  // namespace vemo::fileops
