/*
 * Keeps the item-size level in the file "zoom" of the configuration folder. parse_item_size_level
 * turns trimmed decimal text into a level within -2..6. read loads at most 64 bytes and parses
 * them. write stores the clamped digits in a temporary file and renames it over the target.
 */
#include "command/item_size.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace vemo::command {

int clamp_item_size_level(long long level) {
  return static_cast<int>(std::clamp<long long>(level, min_item_size_level, max_item_size_level));
}

int parse_item_size_level(std::string_view text) {
  // Surrounding white space (a line end added by hand) is tolerated.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return 0;
  // Both ends are trimmed, so " 3\n" becomes "3".
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  // from_chars accepts no leading '+', so it is dropped here and "+4" reads as 4.
  if (text.starts_with('+')) text.remove_prefix(1);
  long long level = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), level);
  // A number too large for long long still gets the bound of its sign: "-99999999999999999999"
  // gives -2 and "99999999999999999999" gives 6.
  if (error == std::errc::result_out_of_range && end == text.data() + text.size())
    return text.starts_with('-') ? min_item_size_level : max_item_size_level;
  // Trailing characters (as in "3x"), a lone "-" or an empty result all give 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return clamp_item_size_level(level);
}

int read_item_size_level(const std::optional<std::filesystem::path>& config_dir) {
  if (!config_dir) return 0;
  std::ifstream file(*config_dir / "zoom", std::ios::binary);
  if (!file) return 0;
  std::string text;
  text.assign(std::istreambuf_iterator<char>(file), {});
  // Anything longer than 64 bytes gives 0 rather than being parsed.
  if (text.size() > 64) return 0;
  return parse_item_size_level(text);
}

void write_item_size_level(const std::optional<std::filesystem::path>& config_dir, int level) {
  if (!config_dir) return;
  std::error_code error;
  std::filesystem::create_directories(*config_dir, error);
  const std::string text = std::to_string(clamp_item_size_level(level));
  const std::filesystem::path target = *config_dir / "zoom";
  std::filesystem::path partial = target;
  // The process id in the name keeps two processes from writing the same temporary file.
  partial += ".partial-" + std::to_string(::getpid());
  // O_NOFOLLOW refuses to open through a symbolic link placed at the temporary name.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  // The rename happens only after a complete write and a successful close. Otherwise the temporary
  // file is removed and the previous level stays.
  if (!written || !closed || ::rename(partial.c_str(), target.c_str()) != 0) ::unlink(partial.c_str());
}

}  // namespace vemo::command
