/*
 * Tests the typed-path helpers: tilde_form and resolve_typed_path convert between absolute paths
 * and the home-relative form, and complete_path lists what may follow the text typed so far.
 * Folders come first with a trailing slash, then files, each group ordered ignoring case. Names
 * are matched on the typed prefix ignoring case, and names starting with a dot appear only once a
 * dot is typed.
 */
#include "model/path_input.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::model {
namespace {

using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::TestDir;

TEST(PathInput, TildeFormAndResolutionAreInverse) {
  const std::filesystem::path home = "/home/alex";
  EXPECT_EQ(tilde_form("/home/alex", home), "~");
  EXPECT_EQ(tilde_form("/home/alex/Documents/x", home), "~/Documents/x");
  EXPECT_EQ(tilde_form("/home/alexandra", home), "/home/alexandra");  // whole components only
  EXPECT_EQ(tilde_form("/etc", std::nullopt), "/etc");
  struct Case {
    const char* typed;
    const char* resolved;
  };
  // Only "~" alone or followed by a slash means home; "~docs" is an ordinary relative name joined
  // to the current folder.
  for (const Case& c : {Case{"~", "/home/alex"}, Case{"~/Music", "/home/alex/Music"}, Case{"~docs", "/srv/here/~docs"},
                        Case{"sub/dir", "/srv/here/sub/dir"}, Case{"/etc/ssh", "/etc/ssh"}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(resolve_typed_path(c.typed, "/srv/here", home), c.resolved);
  }
}

std::vector<std::string> replacements(const std::vector<PathCompletion>& completions) {
  std::vector<std::string> out;
  for (const auto& c : completions) out.push_back(c.replacement);
  return out;
}

TEST(PathInput, CompletionsPutFoldersFirstAndHideDotNamesUntilTyped) {
  TestDir dir({folder("home"), folder("home/Documents"), file("home/docs.txt"), folder("home/.docker"),
               file("home/Downloads.txt"), folder("home/desk"), folder("here"), file("here/b"), file("here/A")});
  const auto home = dir / "home";
  EXPECT_EQ(replacements(complete_path("~/Do", dir / "here", home)),
            (std::vector<std::string>{"~/Documents/", "~/docs.txt", "~/Downloads.txt"}));
  EXPECT_EQ(replacements(complete_path("~/.d", dir / "here", home)), (std::vector<std::string>{"~/.docker/"}));
  // A lone "~" completes like "~/", listing the home folder's entries.
  EXPECT_EQ(replacements(complete_path("~", dir / "here", home)),
            (std::vector<std::string>{"~/desk/", "~/Documents/", "~/docs.txt", "~/Downloads.txt"}));
  // An empty text offers the current folder, outside home in full paths.
  EXPECT_EQ(replacements(complete_path("", dir / "here", home)),
            (std::vector<std::string>{(dir / "here/A").native(), (dir / "here/b").native()}));
  // A folder that does not exist gives no completions rather than an error.
  EXPECT_TRUE(complete_path("~/missing/x", dir / "here", home).empty());
  // A text that ends in "/" offers that folder's entries, as a chosen folder completion does.
  EXPECT_EQ(replacements(complete_path("~/", dir / "here", home)),
            (std::vector<std::string>{"~/desk/", "~/Documents/", "~/docs.txt", "~/Downloads.txt"}));
  EXPECT_EQ(replacements(complete_path("here/", dir.path(), home)),
            (std::vector<std::string>{(dir / "here/A").native(), (dir / "here/b").native()}));
}

// 75 files, f100 to f174, match the prefix; the list stops at max_path_completions and keeps the
// first ones in order, f100 to f159.
TEST(PathInput, AtMostSixtyCompletions) {
  TestDir dir;
  for (int i = 0; i < 75; ++i) {
    std::string name = "f";
    name += std::to_string(100 + i);
    std::ofstream(dir / name) << "";
  }
  const auto completions = complete_path((dir / "f").native(), dir.path(), std::nullopt);
  ASSERT_EQ(completions.size(), max_path_completions);
  EXPECT_EQ(completions.front().name, "f100");
  EXPECT_EQ(completions.back().name, "f159");
}

}  // namespace
}  // namespace vemo::model
