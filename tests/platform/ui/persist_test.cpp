/*
 * Tests the per-application JSON document returned by open for an application id and a state
 * folder. Values set in one opening are read back when the same request is opened again, but the
 * actor id is new each time. Damaged, array-shaped or oversized files, and ids that cannot be a
 * folder name, give an empty document with an empty path. The diagnostic sink is swapped in to
 * capture or silence what open reports, then restored.
 */
#include "platform/ui/persist.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/ui/diag.hpp"
#include "support/test_dir.hpp"

namespace vemo_ui::persist {
namespace {

TEST(Persist, ValuesSurviveReopeningAndActorsAreFreshPerOpening) {
  vemo::testing::TestDir dir;
  const OpenRequest request{"org.vemo.Files", dir.path() / "state"};
  {
    Document doc = open(request);
    // The actor is 16 bytes and actor_hex spends two hex digits per byte, hence 32 characters.
    EXPECT_EQ(doc.actor().size(), 16u);
    EXPECT_EQ(doc.actor_hex().size(), 32u);
    EXPECT_EQ(doc.get("scroll"), std::nullopt);
    EXPECT_TRUE(doc.set("scroll", 120));
    doc.set_actor({0xab, 0x01});
    EXPECT_EQ(doc.actor_hex(), "ab01");
  }
  Document again = open(request);
  EXPECT_EQ(again.get("scroll"), nlohmann::json(120));
  // The actor set in the first opening is not kept; the reopened document gets a new one.
  EXPECT_NE(again.actor_hex(), "ab01");
  // The request names a folder, and the document lives in state.json inside it.
  EXPECT_EQ(again.path(), dir.path() / "state" / "state.json");
}

TEST(Persist, DamagedOrOversizedFilesGiveAnEmptyDocumentAndStayUntouched) {
  std::vector<std::string> lines;
  auto previous = diag::set_sink([&](std::string_view l) { lines.emplace_back(l); });
  // Three bad contents: unparsable text, valid JSON that is an array, and 2 << 20 = 2 MiB of
  // spaces, which is treated as oversized.
  for (const std::string& content : {std::string("{not json"), std::string("[1,2]"), std::string(2 << 20, ' ')}) {
    vemo::testing::TestDir dir({vemo::testing::folder("s"), vemo::testing::file("s/state.json", content)});
    Document doc = open({"org.vemo.Files", dir.path() / "s"});
    EXPECT_EQ(doc.get("x"), std::nullopt);
    // An empty path marks a document held only in memory.
    EXPECT_TRUE(doc.path().empty());
    // Writing to the in-memory document must not overwrite the bad file on disk.
    doc.set("x", 1);
    std::ifstream in(dir.path() / "s" / "state.json", std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, content) << "the user's file is left for inspection";
  }
  // Three diagnostic lines in all for the three bad files.
  EXPECT_EQ(lines.size(), 3u);
  diag::set_sink(previous);
}

TEST(Persist, AnApplicationIdThatIsNoFolderNameKeepsStateInMemory) {
  vemo::testing::TestDir dir;
  // Diagnostics are discarded here; only the empty path is checked.
  auto previous = diag::set_sink([](std::string_view) {});
  // Empty, parent-directory and slash-containing ids cannot serve as a single folder name.
  for (const char* id : {"", "..", "a/b"}) {
    Document doc = open({id, std::nullopt});
    EXPECT_TRUE(doc.path().empty()) << id;
  }
  diag::set_sink(previous);
}

}  // namespace
}  // namespace vemo_ui::persist
