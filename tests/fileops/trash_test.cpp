#include "platform/trash/trash.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/trash_ops.hpp"
#include "support/test_dir.hpp"

namespace vemo::trash {
namespace {
namespace fs = std::filesystem;
using namespace fileops::test;

// A data folder with its own home trash, on /tmp.
struct TrashFixture : ::testing::Test {
  TestDir data{testing::file("plain-file")};
  TestDir work{testing::file("a.txt", "A"), testing::file("b c%.txt", "B"), testing::folder("tree"),
               testing::file("tree/x", "X")};
  Trash trash{data / "Trash", ::getuid()};

  std::vector<TrashedItem> listed_from(const fs::path& folder) {
    std::vector<TrashedItem> mine;
    const auto listed = trash.list().value();
    for (auto& item : listed)
      if (item.original_parent() == folder) mine.push_back(item);
    std::sort(mine.begin(), mine.end(), [](auto& l, auto& r) { return l.original_path < r.original_path; });
    return mine;
  }
};

TEST_F(TrashFixture, TrashListRestoreAndPurgeRoundTrip) {
  ASSERT_TRUE(trash.move_to_trash({work / "a.txt", work / "b c%.txt", work / "tree"}));
  EXPECT_TRUE(names_in(work.path()).empty());
  const std::string info = read_text(data / "Trash" / "info" / "b c%.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]\nPath=" + work.path().native() + "/b%20c%25.txt\nDeletionDate="), std::string::npos);

  auto items = listed_from(work.path());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].file, data / "Trash" / "files" / "a.txt");
  EXPECT_EQ(items[1].original_path, work / "b c%.txt");
  EXPECT_EQ(items[2].name(), "tree");

  // Trashing another a.txt keeps both under distinct names in the trash.
  std::ofstream(work / "a.txt") << "A2";
  ASSERT_TRUE(trash.move_to_trash({work / "a.txt"}));
  items = listed_from(work.path());
  ASSERT_EQ(items.size(), 4u);

  // An occupied original path refuses the whole restore.
  std::ofstream(work / "tree") << "new";
  auto refused = trash.restore(items);
  ASSERT_FALSE(refused);
  EXPECT_EQ(names_in(work.path()), std::vector<std::string>{"tree"});
  fs::remove(work / "tree");

  std::vector<TrashedItem> first_a, rest;
  for (auto& item : items) (item.file == data / "Trash" / "files" / "a.txt" ? first_a : rest).push_back(item);
  EXPECT_EQ(trash.restore(first_a).value(), 1u);
  EXPECT_EQ(read_text(work / "a.txt"), "A");
  EXPECT_EQ(trash.purge(rest).value(), 3u);
  EXPECT_TRUE(names_in(data / "Trash" / "files").empty());
  EXPECT_TRUE(names_in(data / "Trash" / "info").empty());
}

TEST_F(TrashFixture, ItemOnAnotherVolumeGoesToThatVolumesTrash) {
  TestDir shm(Place::Shm, {testing::file("far.txt", "F")});
  ASSERT_TRUE(trash.move_to_trash({shm / "far.txt"}));
  auto items = listed_from(shm.path());
  ASSERT_EQ(items.size(), 1u);
  const fs::path volume_trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
  EXPECT_EQ(items[0].file.parent_path(), volume_trash / "files");
  // Paths in a volume's trash are written relative to the volume's top.
  EXPECT_NE(read_text(items[0].info_file).find("Path=" + shm.path().filename().native() + "/far.txt\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(data / "Trash" / "files" / "far.txt"));
  EXPECT_EQ(trash.restore(items).value(), 1u);
  EXPECT_EQ(read_text(shm / "far.txt"), "F");
}

TEST_F(TrashFixture, UndoRecordOnlyWhenExactlyTheMovedItemsAppeared) {
  const std::optional<fs::path> location = data / "Trash" / "files";
  const auto before = fileops::trash_snapshot(location);  // a Trash never used is empty
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->empty());
  EXPECT_FALSE(fileops::trash_snapshot(data / "plain-file" / "files"));  // unreadable: no snapshot
  ASSERT_TRUE(trash.move_to_trash({work / "tree"}));
  const auto one = fileops::trash_snapshot(location);
  ASSERT_TRUE(trash.move_to_trash({work / "a.txt", work / "b c%.txt"}));
  const auto three = fileops::trash_snapshot(location);
  EXPECT_EQ(fileops::undo_record_from(before, one, 1), std::vector<fs::path>{*location / "tree"});
  EXPECT_FALSE(fileops::undo_record_from(std::nullopt, one, 1));
  auto record = fileops::undo_record_from(one, three, 2);
  ASSERT_TRUE(record);
  std::sort(record->begin(), record->end());
  EXPECT_EQ(*record, (std::vector<fs::path>{*location / "a.txt", *location / "b c%.txt"}));
  EXPECT_FALSE(fileops::undo_record_from(one, three, 3));
  EXPECT_EQ(fileops::items_at(trash.list().value(), *record).size(), 2u);
}

// A tmpfs of its own, so that its top directory can hold any kind of .Trash.
class Volume {
 public:
  Volume() : m_dir(std::make_unique<TestDir>()) {
    m_mounted = ::mount("files-test", m_dir->path().c_str(), "tmpfs", 0, "size=8m") == 0;
  }
  ~Volume() {
    if (m_mounted) ::umount2(m_dir->path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }
  fs::path top() const { return m_dir->path(); }

 private:
  std::unique_ptr<TestDir> m_dir;
  bool m_mounted = false;
};

TEST(VolumeTrash, SharedTrashOnlyWhenItIsARealStickyFolder) {
  const std::string uid = std::to_string(::getuid());
  struct Case {
    const char* setup;  // what .Trash is at the volume's top
    std::string expected;
  };
  const Case cases[] = {
      {"none", ".Trash-" + uid},
      {"sticky", ".Trash/" + uid},
      {"not sticky", ".Trash-" + uid},
      {"link", ".Trash-" + uid},
  };
  for (const Case& c : cases) {
    Volume volume;
    if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    TestDir data;
    const fs::path shared = volume.top() / ".Trash";
    const std::string setup = c.setup;
    if (setup == "sticky" || setup == "not sticky") {
      fs::create_directory(shared);
      ::chmod(shared.c_str(), setup == "sticky" ? 01777 : 0777);
    } else if (setup == "link") {
      fs::create_directory(volume.top() / "elsewhere");
      ::chmod((volume.top() / "elsewhere").c_str(), 01777);
      fs::create_directory_symlink("elsewhere", shared);
    }
    fs::create_directory(volume.top() / "docs");
    std::ofstream(volume.top() / "docs" / "note.txt") << "n";
    // Reached through a link from another volume: the trash is still at the volume's top.
    fs::create_directory_symlink(volume.top() / "docs", data / "docs-link");
    Trash trash(data / "Trash", ::getuid());
    ASSERT_TRUE(trash.move_to_trash({data / "docs-link" / "note.txt"})) << setup;
    EXPECT_TRUE(fs::exists(volume.top() / c.expected / "files" / "note.txt")) << setup;
    std::vector<TrashedItem> mine;
    const auto listed = trash.list().value();
    for (const auto& item : listed)
      if (item.original_parent() == volume.top() / "docs") mine.push_back(item);
    ASSERT_EQ(mine.size(), 1u) << setup;
    EXPECT_NE(read_text(mine[0].info_file).find("Path=docs/note.txt\n"), std::string::npos) << setup;
    EXPECT_EQ(trash.restore(mine).value(), 1u);
    EXPECT_EQ(read_text(volume.top() / "docs" / "note.txt"), "n");
  }
}

TEST(TrashPurge, OwnerWithoutRootPowersPurgesReadOnlyFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Folders without write permission (a module cache, an unpacked archive) keep their entries
  // even from their owner unless the purge makes them writable first.
  TestDir dir{testing::folder("data"), testing::folder("work"), testing::folder("work/cache"),
              testing::folder("work/cache/v1"), testing::file("work/cache/v1/mod.go", "package m")};
  ::chmod((dir / "work" / "cache" / "v1").c_str(), 0555);
  ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    Trash trash(dir / "data" / "Trash", 65534);
    if (!trash.move_to_trash({dir / "work" / "cache"})) ::_exit(4);
    auto listed = trash.list();
    std::vector<TrashedItem> mine;
    for (auto& item : listed.value())
      if (item.original_parent() == dir / "work") mine.push_back(item);
    auto purged = trash.purge(mine);
    ::_exit(purged && *purged == 1 && !fs::exists(dir / "data" / "Trash" / "files" / "cache") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TrashFixture, ItemsWithBrokenInformationAreListedPurgedAndRefusedRestoreWithAReason) {
  const fs::path home = data / "Trash";
  fs::create_directories(home / "files");
  fs::create_directories(home / "info");
  const auto put = [&](const std::string& name, std::optional<std::string> info) {
    std::ofstream(home / "files" / name) << name;
    if (info) std::ofstream(home / "info" / (name + ".trashinfo"), std::ios::binary) << *info;
  };
  put("no-path", "[Trash Info]\nDeletionDate=2026-01-01T00:00:00\n");
  put("empty-path", "[Trash Info]\nPath=\n");
  put("junk", std::string("\x89PNG\0\xff\xfe[Trash Info\n\0\0", 17));
  put("empty", "");
  put("no-info", std::nullopt);
  put("good", "[Trash Info]\nPath=" + (work / "good").native() + "\n");
  std::ofstream(home / "info" / "orphan.trashinfo") << "[Trash Info]\nPath=/x/orphan\n";

  auto items = trash.list().value();
  std::vector<std::string> names, problems;
  for (const auto& item : items)
    if (item.file.parent_path() == home / "files") {
      names.push_back(item.file.filename());
      if (!item.problem.empty()) problems.push_back(item.file.filename().native() + ": " + item.problem);
    }
  std::sort(names.begin(), names.end());
  std::sort(problems.begin(), problems.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "empty-path", "good", "junk", "no-info", "no-path"}));
  EXPECT_EQ(problems, (std::vector<std::string>{"empty-path: its trash information names no original location",
                                                "empty: its trash information names no original location",
                                                "junk: its trash information names no original location",
                                                "no-info: its trash information is missing",
                                                "no-path: its trash information names no original location"}));

  // A restore that includes one of them says which and why, and restores nothing.
  auto refused = trash.restore(items);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("cannot restore "), std::string::npos);
  EXPECT_FALSE(fs::exists(work / "good"));

  // Purging removes every one of them with whatever information it had; the orphaned
  // information file goes once it is old enough not to be one being written.
  EXPECT_EQ(trash.purge(items).value(), items.size());
  EXPECT_TRUE(names_in(home / "files").empty());
  EXPECT_EQ(names_in(home / "info"), std::vector<std::string>{"orphan.trashinfo"});
  EXPECT_EQ(trash.remove_orphaned_info(), 0u);
  const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (home / "info" / "orphan.trashinfo").c_str(), long_ago, 0), 0);
  EXPECT_EQ(trash.remove_orphaned_info(), 1u);
  EXPECT_TRUE(names_in(home / "info").empty());
}

TEST_F(TrashFixture, RestoreToAnotherFileSystemGoesThroughTheMover) {
  // An item of the home trash (on /tmp) whose original folder is on /dev/shm.
  TestDir far(Place::Shm, {testing::folder("docs")});
  const fs::path home = data / "Trash";
  fs::create_directories(home / "files" / "tree");
  std::ofstream(home / "files" / "tree" / "x") << "X";
  fs::create_directories(home / "info");
  std::ofstream(home / "info" / "tree.trashinfo") << "[Trash Info]\nPath=" << (far / "docs" / "tree").native() << "\n";
  auto items = listed_from(far / "docs");
  ASSERT_EQ(items.size(), 1u);

  // Without a mover the system's refusal is the error.
  auto plain = trash.restore(items);
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().find("Invalid cross-device link"), std::string::npos);

  std::vector<std::pair<fs::path, fs::path>> moves;
  auto restored = trash.restore(items, [&](const fs::path& from, const fs::path& to) -> tl::expected<void, std::string> {
    moves.emplace_back(from, to);
    fs::copy(from, to, fs::copy_options::recursive);
    fs::remove_all(from);
    return {};
  });
  EXPECT_EQ(restored.value(), 1u);
  EXPECT_EQ(moves, (std::vector<std::pair<fs::path, fs::path>>{{home / "files" / "tree", far / "docs" / "tree"}}));
  EXPECT_EQ(read_text(far / "docs" / "tree" / "x"), "X");
  EXPECT_TRUE(names_in(home / "info").empty());
}

// Runs a trash-cli command with this fixture's data folder; its standard output.
std::string run_trash_cli(const fs::path& data, const std::string& command, const fs::path& cwd = "/") {
  const std::string line =
      "cd '" + cwd.native() + "' && export XDG_DATA_HOME='" + data.native() + "' && " + command + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

TEST_F(TrashFixture, InteroperatesWithTrashCli) {
  if (std::system("command -v trash-put >/dev/null 2>&1") != 0) GTEST_SKIP() << "trash-cli is not installed";
  // Trashed by trash-cli: listed, restored and purged here.
  run_trash_cli(data.path(), "trash-put '" + (work / "a.txt").native() + "' '" + (work / "tree").native() + "'");
  auto items = listed_from(work.path());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].original_path, work / "a.txt");
  EXPECT_EQ(trash.restore({items[0]}).value(), 1u);
  EXPECT_EQ(read_text(work / "a.txt"), "A");
  EXPECT_EQ(trash.purge({items[1]}).value(), 1u);
  EXPECT_TRUE(listed_from(work.path()).empty());

  // Trashed here: listed and restored by trash-cli.
  ASSERT_TRUE(trash.move_to_trash({work / "b c%.txt"}));
  EXPECT_NE(run_trash_cli(data.path(), "trash-list").find(" " + (work / "b c%.txt").native() + "\n"),
            std::string::npos);
  run_trash_cli(data.path(), "echo 0 | trash-restore", work.path());
  EXPECT_EQ(read_text(work / "b c%.txt"), "B");
  EXPECT_TRUE(listed_from(work.path()).empty());
}

}  // namespace
}  // namespace vemo::trash
