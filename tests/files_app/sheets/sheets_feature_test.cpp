#include "files_app/sheets/sheets_feature.hpp"

#include <gtest/gtest.h>

#include "files_app/fake_host.hpp"

namespace vemo::app {
namespace {

namespace fs = std::filesystem;

// The fake window opens sheets in the feature, as the window does.
class SheetsFeatureTest : public ::testing::Test {
 protected:
  testing::FakeHost host;
  SheetsFeature feature{host};

  OpenSheet sheet(std::optional<views::SheetActionKind> action, std::vector<fs::path> paths = {}) {
    views::SheetContent content;
    content.title = "t";
    content.action = action;
    return OpenSheet{content, std::move(paths), std::nullopt};
  }
};

TEST_F(SheetsFeatureTest, TheButtonClosesTheSheetAndAsksItsOwnerForWhatItConfirms) {
  using Kind = views::SheetActionKind;
  struct Case {
    Kind action;
    std::size_t posted_index;  // of the Message variant
    bool stays_open;
  };
  const Case cases[] = {
      {Kind::PermanentDelete, Message(msg::DeletePermanently{}).index(), false},
      {Kind::EmptyTrash, Message(msg::EmptyTrash{}).index(), false},
      {Kind::DestructiveEviction, Message(msg::ConfirmDestructiveEviction{}).index(), false},
      {Kind::CancelOperations, Message(msg::CancelAllOperations{}).index(), false},
      {Kind::QuitCancellingOperations, Message(msg::QuitCancellingOperations{}).index(), false},
      // A form checks what was chosen and closes only once it has been sent.
      {Kind::Share, Message(msg::SubmitShareComposer{}).index(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    host.posted.clear();
    feature.open(sheet(c.action, {"/trash/a", "/trash/b"}));
    EXPECT_TRUE(feature.apply(msg::ConfirmSheet{}));
    ASSERT_EQ(host.posted.size(), 1u);
    EXPECT_EQ(host.posted[0].index(), c.posted_index);
    EXPECT_EQ(feature.sheet().has_value(), c.stays_open);
    feature.close();
  }
  // The paths a confirmation was asked for go with it.
  host.posted.clear();
  feature.open(sheet(Kind::PermanentDelete, {"/trash/a"}));
  feature.apply(msg::ConfirmSheet{});
  EXPECT_EQ(std::get<msg::DeletePermanently>(host.posted.at(0)).paths, std::vector<fs::path>{"/trash/a"});
}

TEST_F(SheetsFeatureTest, WithoutASheetOrAnActionNothingHappens) {
  EXPECT_FALSE(feature.apply(msg::ConfirmSheet{}));
  EXPECT_FALSE(feature.apply(msg::CloseSheet{}));
  feature.open(sheet(std::nullopt));
  EXPECT_FALSE(feature.apply(msg::ConfirmSheet{}));
  EXPECT_TRUE(feature.sheet());
  EXPECT_TRUE(feature.apply(msg::CloseSheet{}));
  EXPECT_FALSE(feature.sheet());
  EXPECT_FALSE(feature.view().is_open());
  EXPECT_TRUE(host.posted.empty());
  // Properties are shown only for what is listed.
  EXPECT_FALSE(feature.apply(msg::ShowProperties{"/nowhere/gone.txt"}));
}

}  // namespace
}  // namespace vemo::app
