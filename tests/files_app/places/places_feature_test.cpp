/*
 * Tests that favourite folders are added, reordered and removed through a places feature built on
 * a fake host and a set of home, config and trash folders. The favourites are kept in the config
 * folder, so a second feature built on the same folders lists them again in their saved order.
 * Listed places end with the favourites, then "/", then the trash folder.
 */
#include "files_app/places/places_feature.hpp"

#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"
#include "i18n/catalog.hpp"
#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;
using vemo::testing::TestDir;

// Keeps only each place's path, in listed order, so whole listings can be compared.
std::vector<fs::path> paths_of(const std::vector<views::Place>& places) {
  std::vector<fs::path> out;
  for (const auto& place : places) out.push_back(place.path);
  return out;
}

TEST(PlacesFeature, FavouritesAreKeptInTheSettingsAndListedBeforeTheSystemPlaces) {
  TestDir dir{vemo::testing::folder("home"), vemo::testing::folder("home/a"), vemo::testing::folder("home/b"),
              vemo::testing::file("home/file.txt")};
  // Given in order as home, settings and trash. Only home is created with contents.
  const PlacesFeature::Folders folders{dir / "home", dir / "config", dir / "trash"};
  testing::FakeHost host;
  {
    // This feature is destroyed at the end of the block, so its favourites must already be written
    // to the settings folder when the second feature reads them.
    PlacesFeature places(host, folders);
    // Counts the favourites present before any are added, so the indices below are relative to
    // them: b is at before + 1 and moves to before.
    const std::size_t before = places.favorites().size();
    EXPECT_TRUE(places.apply(msg::AddFavorite{dir / "home/a"}));
    EXPECT_EQ(host.status(), i18n::tr("files-added-favourite"));
    EXPECT_TRUE(places.apply(msg::AddFavorite{dir / "home/b"}));
    EXPECT_FALSE(places.apply(msg::AddFavorite{dir / "home/a"}));         // once only
    EXPECT_FALSE(places.apply(msg::AddFavorite{dir / "home/file.txt"}));  // folders only
    EXPECT_FALSE(places.apply(msg::AddFavorite{dir / "home/gone"}));
    ASSERT_EQ(places.favorites().size(), before + 2);
    EXPECT_TRUE(places.is_favourite(dir / "home/a"));
    EXPECT_TRUE(places.apply(msg::MoveFavorite{before + 1, before}));  // b before a
  }
  // Read back from the settings folder by the next window.
  PlacesFeature places(host, folders);
  const auto listed = paths_of(places.places());
  // Only the last four places are compared, because what comes before them depends on the default
  // places.
  ASSERT_GE(listed.size(), 4u);
  EXPECT_EQ(std::vector<fs::path>(listed.end() - 4, listed.end()),
            (std::vector<fs::path>{dir / "home/b", dir / "home/a", "/", dir / "trash"}));
  EXPECT_TRUE(places.apply(msg::RemoveFavorite{dir / "home/b"}));
  EXPECT_EQ(host.status(), i18n::tr("files-removed-favourite"));
  EXPECT_FALSE(places.is_favourite(dir / "home/b"));
  // Removing a favourite that is gone reports false.
  EXPECT_FALSE(places.apply(msg::RemoveFavorite{dir / "home/b"}));
}

}  // namespace
}  // namespace vemo::app
