/*
 * Tests how workspace roots and the default workspace location are derived from a
 * WorkspaceEnvironment, using real folders in a TestDir so that existence checks have something to
 * find. The fixture's env points every field at those folders and leaves the roots variable unset;
 * each test changes a few fields. A final test checks is_in_workspace without any folders on disk.
 */
#include "model/workspace_roots.hpp"

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::model {
namespace {

using namespace vemo::testing;
using Paths = std::vector<std::filesystem::path>;

class WorkspaceRootsTest : public ::testing::Test {
 protected:
  TestDir dir{{folder("var-workspace"), folder("home"), folder("home/Shared"), folder("legacy"), folder("cwd")}};

  WorkspaceEnvironment env() const {
    return {.roots_variable = std::nullopt,
            .home = dir / "home",
            .service_root = dir / "var-workspace",
            .legacy_root = dir / "legacy",
            .current_dir = dir / "cwd"};
  }
};

TEST_F(WorkspaceRootsTest, VariableKeepsExistingPiecesInOrder) {
  auto e = env();
  const std::string root = (dir / "var-workspace").native();
  // Empty pieces and a missing folder are dropped, but the root listed twice is kept twice:
  // existing pieces are not deduplicated.
  e.roots_variable = ":" + (dir / "missing").native() + "::" + root + ":" + root;
  EXPECT_EQ(workspace_roots(e), (Paths{root, root}));
  EXPECT_EQ(service_workspace_roots(e), (Paths{root, root}));
  EXPECT_EQ(default_workspace_location(e), root);
}

// A set but empty variable differs from an unset one: there are no roots, and the default skips
// the service and legacy roots and goes to home.
TEST_F(WorkspaceRootsTest, EmptyVariableMeansNoRootsAndHomeAsDefault) {
  auto e = env();
  e.roots_variable = "";
  EXPECT_TRUE(workspace_roots(e).empty());
  EXPECT_TRUE(service_workspace_roots(e).empty());
  EXPECT_EQ(default_workspace_location(e), dir / "home");  // not the legacy root
}

TEST_F(WorkspaceRootsTest, WithoutVariableServiceRootAndSharedFolder) {
  const auto e = env();
  EXPECT_EQ(workspace_roots(e), (Paths{dir / "var-workspace", dir / "home" / "Shared"}));
  EXPECT_EQ(service_workspace_roots(e), (Paths{dir / "var-workspace"}));
  EXPECT_EQ(default_workspace_location(e), dir / "var-workspace");
}

// With the service root equal to home/Shared, that path appears only once.
TEST_F(WorkspaceRootsTest, SharedFolderIsNotListedTwice) {
  auto e = env();
  e.service_root = dir / "home" / "Shared";
  EXPECT_EQ(workspace_roots(e), (Paths{dir / "home" / "Shared"}));
}

// Fallback order: service root, legacy root, home, current directory, then "/". Home is returned
// even though "home-without-shared" is never created on disk.
TEST_F(WorkspaceRootsTest, DefaultLocationFallsBackStepByStep) {
  auto e = env();
  e.service_root = dir / "absent";
  e.home = dir / "home-without-shared";
  EXPECT_EQ(default_workspace_location(e), dir / "legacy");
  e.legacy_root = dir / "absent";
  EXPECT_EQ(default_workspace_location(e), dir / "home-without-shared");
  e.home.reset();
  EXPECT_EQ(default_workspace_location(e), dir / "cwd");
  e.current_dir.reset();
  EXPECT_EQ(default_workspace_location(e), "/");
}

// Paths are matched by whole components: "/var/workspace2" and "/var/work" are outside, a doubled
// slash still matches, a relative path never does, ".." is not resolved, and an empty root list
// matches nothing.
TEST(IsInWorkspace, ComparesWholeComponents) {
  const Paths roots = {"/var/workspace"};
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"/var/workspace", true},   {"/var/workspace/a", true},   {"/var/workspace/", true},
      {"/var//workspace/a", true}, {"/var/workspace2", false},  {"/var/work", false},
      {"/var", false},            {"var/workspace", false},     {"/var/workspace/../etc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_in_workspace(c.path, roots), c.inside) << c.path;
  EXPECT_FALSE(is_in_workspace("/var/workspace", {}));
}

}  // namespace
}  // namespace vemo::model
