/*
 * Tests sort_entries over FileEntry lists by name, size, modified time and type in both
 * directions, together with fold_lower and remove_hidden_entries. entry builds a file or folder
 * under "/x/" with an optional modified time, and names reduces a sorted list to its names so
 * whole orders can be compared. The expectations show that folders always come first, that entries
 * with equal keys keep their input order in either direction, and that names compare case-folded
 * character by character, with no numeric ordering.
 */
#include "model/sorting.hpp"

#include <gtest/gtest.h>

namespace vemo::model {
namespace {

// Leaving `modified` empty leaves e.modified unset, which the Modified cases use for entries
// without a time.
FileEntry entry(std::string name, bool is_dir = false, std::uint64_t size = 0,
                std::optional<std::int64_t> modified = std::nullopt, std::string mime = "text/plain") {
  FileEntry e;
  e.name = std::move(name);
  e.path = "/x/" + e.name;
  e.is_dir = is_dir;
  e.size = size;
  if (modified) e.modified = os::Timestamp{*modified, 0};
  e.mime = std::move(mime);
  return e;
}

std::vector<std::string> names(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

using Names = std::vector<std::string>;

// Ascending puts "alpha" before "Zeta", so case is folded; "file10" precedes "file9" because '1'
// sorts before '9'. Descending reverses the order within folders and within files, but the folders
// still lead.
TEST(SortEntries, FoldersFirstInBothDirections) {
  const std::vector<FileEntry> input = {entry("b.txt"), entry("Zeta", true), entry("a.txt"), entry("alpha", true),
                                        entry("file10"), entry("file9"), entry("\xC3\x84rger"), entry("\xC3\xA4pfel")};
  auto list = input;
  sort_entries(SortKey::Name, SortDirection::Ascending, list);
  EXPECT_EQ(names(list), (Names{"alpha", "Zeta", "a.txt", "b.txt", "file10", "file9", "\xC3\xA4pfel", "\xC3\x84rger"}));
  sort_entries(SortKey::Name, SortDirection::Descending, list);
  EXPECT_EQ(names(list), (Names{"Zeta", "alpha", "\xC3\x84rger", "\xC3\xA4pfel", "file9", "file10", "b.txt", "a.txt"}));
}

// The three README spellings fold to one key, so they keep their input order both ascending and
// descending, and sorting an already sorted list again changes nothing.
TEST(SortEntries, EqualKeysKeepTheirReadOrder) {
  std::vector<FileEntry> list = {entry("README"), entry("b"), entry("readme"), entry("ReadMe")};
  sort_entries(SortKey::Name, SortDirection::Ascending, list);
  EXPECT_EQ(names(list), (Names{"b", "README", "readme", "ReadMe"}));
  sort_entries(SortKey::Name, SortDirection::Descending, list);
  EXPECT_EQ(names(list), (Names{"README", "readme", "ReadMe", "b"}));
  sort_entries(SortKey::Name, SortDirection::Descending, list);
  EXPECT_EQ(names(list), (Names{"README", "readme", "ReadMe", "b"}));
}

// Equal sizes ("none" and "small" at 5, the two folders at 4096) keep their input order in both
// directions. Entries without a time sort as oldest, first ascending and last descending. Type
// follows the byte order of mime, so "Text/plain" sorts ahead of "application/pdf".
TEST(SortEntries, ByEachKey) {
  const std::vector<FileEntry> input = {
      entry("big", false, 900, 300, "video/mp4"),  entry("none", false, 5, std::nullopt, "text/plain"),
      entry("dir", true, 4096, 100, "inode"),       entry("small", false, 5, 200, "Text/plain"),
      entry("olddir", true, 4096, std::nullopt),    entry("mid", false, 50, 100, "application/pdf")};
  const struct {
    SortKey key;
    SortDirection direction;
    Names expected;
  } cases[] = {
      {SortKey::Size, SortDirection::Ascending, {"dir", "olddir", "none", "small", "mid", "big"}},
      {SortKey::Size, SortDirection::Descending, {"dir", "olddir", "big", "mid", "none", "small"}},
      {SortKey::Modified, SortDirection::Ascending, {"olddir", "dir", "none", "mid", "small", "big"}},
      {SortKey::Modified, SortDirection::Descending, {"dir", "olddir", "big", "small", "mid", "none"}},
      {SortKey::Type, SortDirection::Ascending, {"dir", "olddir", "small", "mid", "none", "big"}},
      {SortKey::Type, SortDirection::Descending, {"olddir", "dir", "big", "none", "mid", "small"}},
  };
  for (const auto& c : cases) {
    auto list = input;
    sort_entries(c.key, c.direction, list);
    EXPECT_EQ(names(list), c.expected) << static_cast<int>(c.key) << " " << static_cast<int>(c.direction);
  }
}

// Empty and one-element lists must come back unchanged.
TEST(SortEntries, TinyListsSortToThemselves) {
  std::vector<FileEntry> none;
  sort_entries(SortKey::Name, SortDirection::Ascending, none);
  EXPECT_TRUE(none.empty());
  std::vector<FileEntry> one = {entry("x")};
  sort_entries(SortKey::Modified, SortDirection::Descending, one);
  EXPECT_EQ(names(one), Names{"x"});
}

TEST(FoldLower, FullUnicodeMapping) {
  EXPECT_EQ(fold_lower("\xC3\x84RGER"), "\xC3\xA4rger");          // ÄRGER
  EXPECT_EQ(fold_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
  EXPECT_EQ(fold_lower("\xC4\xB0"), "i\xCC\x87");                  // İ grows
  EXPECT_EQ(fold_lower("MiXeD 123"), "mixed 123");
}

// Only a leading dot hides a name, and "..hidden" counts too; a trailing dot or tilde does not.
// The surviving entries keep their order.
TEST(HiddenEntries, OnlyNamesStartingWithADot) {
  std::vector<FileEntry> list = {entry(".config"), entry("..hidden"), entry("trailing."), entry("backup~"), entry("a.b")};
  remove_hidden_entries(list);
  EXPECT_EQ(names(list), (Names{"trailing.", "backup~", "a.b"}));
}

}  // namespace
}  // namespace vemo::model
