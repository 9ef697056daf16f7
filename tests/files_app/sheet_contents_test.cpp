// The sheets read in English: the test environment pins the process locale to en-US.
#include "app_host/sheet_contents.hpp"

#include <gtest/gtest.h>

#include "i18n/display_format.hpp"

namespace vemo::app {
namespace {

using Lines = std::vector<std::string>;

// A file and a folder that carry only filesystem fields both get the same summary and no action;
// each case gives the title and the detail lines it expects, in order.
TEST(SheetContents, PropertiesOfLocalItemsShowFilesystemFactsOnly) {
  // The expected Modified line is built by format_local_time from this same value, so the case
  // checks that the sheet uses that formatter rather than comparing against a fixed text.
  const os::Timestamp when{1'700'000'000, 0};
  model::FileEntry file;
  file.name = "notes.txt";
  // The path holds a raw escaped byte, so the expected Location line shows how the sheet writes
  // such bytes out.
  file.path = std::string("/home/u/d\xFFocs/notes.txt");
  // The expected text is Size 1.1 kB: 1050 divided by 1000 is 1.05, shown with one decimal, so the
  // size uses a base of 1000 (a base of 1024 would give 1.0).
  file.size = 1050;
  file.modified = when;
  file.mime = "text/plain";

  model::FileEntry folder;
  folder.name = "top";
  // A relative path with no parent is expected to show Location as the root. With no mime and no
  // modified time, the Type line is left out, Size shows a placeholder instead of a number, and
  // Modified reads Unknown.
  folder.path = std::string("top");  // no parent folder
  folder.is_dir = true;

  struct Case {
    const char* name;
    // A reference to one of the entries above, which both outlive the cases array.
    const model::FileEntry& entry;
    std::string title;
    Lines lines;
  };
  const Case cases[] = {
      {"plain file", file, "Properties — notes.txt",
       {"Type: text/plain", "Location: /home/u/d\xEF\xBF\xBDocs", "Size: 1.1\xC2\xA0kB",
        "Modified: " + i18n::format_local_time(when)}},
      {"folder without type or time", folder, "Properties — top",
       {"Location: /", "Size: \xE2\x80\x94", "Modified: Unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const views::SheetContent sheet = properties_sheet(c.entry);
    EXPECT_EQ(sheet.title, c.title);
    EXPECT_EQ(sheet.summary, "Filesystem metadata");
    EXPECT_EQ(sheet.details, c.lines);
    // A properties sheet is only informational, so it has no confirm action.
    EXPECT_FALSE(sheet.action);
  }
}

// A collaborative entry keeps the four filesystem lines first, then appends its record, content,
// media, residency, sharing and history lines in a fixed order.
TEST(SheetContents, PropertiesOfACollaborativeItemAddItsRecordsInOrder) {
  model::FileEntry entry;
  entry.name = "clip.mp4";
  entry.path = std::string("/w/clip.mp4");
  entry.size = 999;
  entry.mime = "video/mp4";
  // The expected text writes these sixteen bytes as lowercase hex in groups of 8-4-4-4-12.
  entry.record_id = model::RecordId{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                    0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
  model::ContentHash hash{};
  // Only the first eight of these bytes appear in the Content line, as hex followed by a trailing
  // mark.
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<std::uint8_t>(0xa0 + i);
  entry.content_hash = hash;
  model::MetadataProjection metadata;
  // Width and height are written with grouping commas: 1920 appears as 1,920.
  metadata.properties.image_width = 1920;
  metadata.properties.image_height = 1080;
  // 3,725,000 ms is 3725 s, which is 1 h, 2 min and 5 s, shown as 1:02:05.
  metadata.properties.duration_ms = 3'725'000;
  metadata.properties.page_count = 3;
  metadata.properties.codec = "h264";
  metadata.properties.container = "mp4";
  entry.metadata = metadata;
  model::AvailabilityProjection availability;
  // The resident byte count is written with grouping: 5000 appears as 5,000.
  availability.residency = model::PartiallyResident{5000};
  entry.availability = availability;
  model::ShareProjection share;
  // Of the three grants, only the two Active ones are counted in the Sharing line.
  for (auto status : {model::ShareGrantStatus::Active, model::ShareGrantStatus::Revoked, model::ShareGrantStatus::Active}) {
    model::ShareGrantProjection grant;
    grant.status = status;
    share.grants.push_back(grant);
  }
  entry.share = share;
  model::HistoryProjection history;
  history.total_versions = 4;
  // Only the second conflict is marked Resolved; the first keeps its default status and is counted
  // as the one open conflict.
  history.conflicts.resize(2);
  history.conflicts[1].status = collab_types::ConflictStatus::Resolved;
  entry.history = history;

  const views::SheetContent sheet = properties_sheet(entry);
  EXPECT_EQ(sheet.summary, "Filesystem and verified collaborative metadata");
  EXPECT_EQ(sheet.details, (Lines{"Type: video/mp4", "Location: /w", "Size: 999\xC2\xA0" "B", "Modified: Unknown",
                                  "Collaborative record: 00010203-0405-0607-0809-0a0b0c0d0e0f",
                                  "Content: a0a1a2a3a4a5a6a7\xE2\x80\xA6", "Dimensions: 1,920 \xC3\x97 1,080 px",
                                  "Duration: 1:02:05", "Pages: 3", "Codec: h264", "Container: mp4",
                                  "On this device: partly local (5,000 bytes)", "Sharing: 2 active grants",
                                  "History: 4 versions, 1 open conflict"}));

  // The other residencies.
  availability.residency = model::NotResident{};
  entry.availability = availability;
  // Index 11 is the residency line: it comes after the four filesystem lines and the seven record,
  // content and media lines.
  EXPECT_EQ(properties_sheet(entry).details[11], "On this device: metadata only");
  availability.residency = model::Resident{1};
  entry.availability = availability;
  // A count of 1 is expected with the same bytes wording as larger counts.
  EXPECT_EQ(properties_sheet(entry).details[11], "On this device: local (1 bytes)");
}

TEST(SheetContents, DurationsAreMinutesBelowAnHourAndHoursFromOne) {
  struct Case {
    std::uint64_t ms;
    const char* text;
  };
  // The cases pin the boundaries. Milliseconds are dropped, not rounded, so 59,999 gives 0:59 and
  // 3,599,999 gives 59:59. Exactly one hour switches to h:mm:ss, and hours are not capped:
  // 360,000,000 ms gives 100:00:00.
  for (const Case& c : {Case{0, "0:00"}, Case{65'000, "1:05"}, Case{59'999, "0:59"}, Case{3'599'999, "59:59"},
                        Case{3'600'000, "1:00:00"}, Case{3'725'000, "1:02:05"}, Case{360'000'000, "100:00:00"}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(format_duration(c.ms), c.text);
  }
}

TEST(SheetContents, ShortcutsAndConfirmations) {
  const views::SheetContent shortcuts = shortcuts_sheet();
  EXPECT_EQ(shortcuts.title, "Keyboard shortcuts");
  // Only the count of lines and the first and last lines are checked.
  ASSERT_EQ(shortcuts.details.size(), 11u);
  EXPECT_EQ(shortcuts.details.front(), "Primary modifier: Ctrl on most desktops, Command on macOS");
  EXPECT_EQ(shortcuts.details.back(), "Show this reference: ? or F1 \xC2\xB7 close sheets and menus: Escape");
  EXPECT_FALSE(shortcuts.action);

  const views::SheetContent remove = permanent_delete_sheet(3);
  EXPECT_EQ(remove.title, "Permanently delete 3 items?");
  EXPECT_EQ(remove.summary, "The selected 3 items will be removed from Trash.");
  EXPECT_EQ(remove.details, Lines{"This cannot be undone."});
  EXPECT_EQ(remove.action, views::SheetActionKind::PermanentDelete);
  // A count of 1 switches the title to the singular item.
  EXPECT_EQ(permanent_delete_sheet(1).title, "Permanently delete 1 item?");

  // The empty-trash title carries no count; the count appears only in the summary.
  const views::SheetContent empty = empty_trash_sheet(1);
  EXPECT_EQ(empty.title, "Permanently empty Trash?");
  EXPECT_EQ(empty.summary, "1 item will be removed from Trash.");
  EXPECT_EQ(empty.details, Lines{"This cannot be undone."});
  EXPECT_EQ(empty.action, views::SheetActionKind::EmptyTrash);
}

}  // namespace
}  // namespace vemo::app
