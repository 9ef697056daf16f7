#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tl/expected.hpp>

namespace vemo::fileops {

// How many numbered names are tried for one wanted name: "name", "name 2" … "name 9999".
inline constexpr int max_name_attempts = 9999;

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The name a user typed, trimmed of Unicode white space, when it is one ordinary path
// component; otherwise the catalog error ("Name cannot be empty", "Name cannot contain '/'").
tl::expected<std::string, std::string> validate_name(std::string_view typed);

// The name tried at attempt `n` (1-based) for `wanted`: the name itself, then "stem n.ext"
// or "stem n" — report.pdf gives "report 2.pdf", archive.tar.gz "archive.tar 2.gz".
std::string candidate_name(std::string_view wanted, int n);

// How much of a name a rename selects at first, in bytes: a file's name without its extension
// ("report" of "report.pdf", "photos" of "photos.tar.gz"), a folder's or a hidden file's
// whole name (".bashrc"), and the whole name when nothing would be left before the extension.
std::size_t rename_stem_length(std::string_view name, bool is_dir);

enum class Destination { Free, Taken };

// Free when nothing is there (a dangling link counts as taken); an error text when the
// status cannot be read for another reason.
tl::expected<Destination, std::string> is_destination_free(const std::filesystem::path& path);
// The same for the entry `name` of the open folder `folder`; `path` is the entry's path, for
// the error text.
tl::expected<Destination, std::string> is_destination_free_at(int folder, const std::string& name,
                                                              const std::filesystem::path& path);

// The first free candidate in `folder` for `wanted`. Only for callers that then create the
// item with a call that fails when the name was taken in the meantime.
tl::expected<std::filesystem::path, std::string> unique_destination(const std::filesystem::path& folder,
                                                                     std::string_view wanted);

// One atomic rename that fails with EEXIST instead of replacing `to`. A path holding a NUL
// byte fails with EINVAL before any system call.
tl::expected<void, int> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

enum class ClaimFailure {
  Inspect,    // a candidate's status could not be read
  Exhausted,  // every candidate was taken
  Rename,     // the rename failed for another reason than a taken name (`code` holds errno)
};

struct ClaimError {
  ClaimFailure kind;
  int code = 0;
  std::string text;
};

// Publishes `item` in `folder` under the first candidate of `wanted` that is free at the
// moment of the rename: a name taken between the check and the rename is a lost race and
// the next number is tried. Never replaces anything.
tl::expected<std::filesystem::path, ClaimError> claim_destination(const std::filesystem::path& item,
                                                                  const std::filesystem::path& folder,
                                                                  std::string_view wanted);
// The numbers claimed so far for names wanted again and again in one folder. Every number
// below the last one claimed for a name was taken when it was claimed; while nobody else
// removes items from the folder they still are, so claiming the name again may start after it
// and finds the same name as starting from the first: without it, a batch of n items of one
// name looks at n²/2 names.
class ClaimedNumbers {
 public:
  int first_to_try(std::string_view wanted) const;
  void claimed(std::string_view wanted, int number);

 private:
  std::unordered_map<std::string, int> m_last;  // only names that needed a number
};

// The same for the entry `item` of the open folder `from_dir`, published in the open folder
// `to_dir` whose path is `folder`: no path is resolved for any candidate. With `numbers`, the
// candidates start after the last number claimed there for `wanted`, and the number claimed
// now is noted.
tl::expected<std::filesystem::path, ClaimError> claim_destination_at(int from_dir, const std::string& item,
                                                                     int to_dir, const std::filesystem::path& folder,
                                                                     std::string_view wanted,
                                                                     ClaimedNumbers* numbers = nullptr);

// Removes `path` without following a final link: a folder with everything in it, anything
// else unlinked. Nothing there is success.
tl::expected<void, std::string> remove_path(const std::filesystem::path& path);

enum class PrivateFolder { Staging, Quarantine };

// "prefix" + a random version 4 UUID in hyphenated lower-case form.
std::string private_name(std::string_view prefix);

inline constexpr std::string_view staging_prefix = ".vemo-transfer-";
inline constexpr std::string_view quarantine_prefix = ".vemo-transfer-source-";
inline constexpr int private_name_attempts = 32;

// Creates a new owner-only folder (mode 0700) named prefix + UUID in `parent`.
tl::expected<std::filesystem::path, std::string> create_private_folder(const std::filesystem::path& parent,
                                                                       std::string_view prefix);

// Text for display from raw path bytes.
std::string display(const std::filesystem::path& path);

bool has_nul(const std::filesystem::path& path);

}  // namespace vemo::fileops
