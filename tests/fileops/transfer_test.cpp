#include "fileops/transfer.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using test::names_in;
using test::read_text;
using testing::Place;
using testing::TestDir;

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Transfer, CopyIntoOwnFolderNumbersAndKeepsBytesLinksAndModes) {
  TestDir dir{testing::file("report.pdf", "pdf bytes"), testing::folder("tree"), testing::file("tree/a.txt", "a"),
              testing::symlink("tree/up", ".."), testing::symlink("tree/dangling", "missing")};
  ::chmod((dir / "report.pdf").c_str(), 0640);
  EXPECT_EQ(transfer(dir / "report.pdf", dir.path(), TransferMode::Copy).value(), dir / "report 2.pdf");
  EXPECT_EQ(transfer(dir / "report.pdf", dir.path(), TransferMode::Copy).value(), dir / "report 3.pdf");
  EXPECT_EQ(read_text(dir / "report 3.pdf"), "pdf bytes");
  EXPECT_EQ(mode_of(dir / "report 3.pdf"), 0640u);

  TestDir other;
  const fs::path copied = transfer(dir / "tree", other.path(), TransferMode::Copy).value();
  EXPECT_EQ(copied, other / "tree");
  EXPECT_EQ(read_text(copied / "a.txt"), "a");
  EXPECT_EQ(fs::read_symlink(copied / "up"), "..");
  EXPECT_EQ(fs::read_symlink(copied / "dangling"), "missing");
  EXPECT_EQ(names_in(other.path()), std::vector<std::string>{"tree"});  // no staging left
}

TEST(Transfer, RefusedMovesAndCopies) {
  TestDir dir{testing::folder("tree"), testing::folder("tree/sub"), testing::file("file")};
  EXPECT_EQ(transfer(dir / "tree", dir / "tree" / "sub", TransferMode::Move).error(),
            "cannot copy or move a folder into itself");
  EXPECT_EQ(transfer(dir / "tree", dir / "tree", TransferMode::Copy).error(),
            "cannot copy or move a folder into itself");
  EXPECT_EQ(transfer(dir / "file", dir.path(), TransferMode::Move).error(), "the item is already in this folder");
  EXPECT_EQ(transfer(dir / "absent", dir.path(), TransferMode::Copy).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "tree"}));
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/a/b/c", "/a/b"));
  EXPECT_TRUE(is_within("/a/b", "/a/b/"));
  EXPECT_TRUE(is_within("/a/b", "/a/b"));
  EXPECT_FALSE(is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(is_within("/a", "/a/b"));
}

TEST(Transfer, LinkToAFolderIsCopiedIntoThatFolderAsALink) {
  TestDir dir{testing::folder("tree"), testing::symlink("to-tree", "tree")};
  const fs::path copied = transfer(dir / "to-tree", dir / "tree", TransferMode::Copy).value();
  EXPECT_EQ(copied, dir / "tree" / "to-tree");
  EXPECT_TRUE(fs::is_symlink(copied));
  EXPECT_EQ(fs::read_symlink(copied), "tree");
}

TEST(Transfer, MoveOnOneFileSystemRenamesTheSameItem) {
  TestDir dir{testing::folder("from"), testing::folder("to"), testing::folder("from/tree"),
              testing::file("from/tree/x", "x"), testing::file("to/tree")};
  const ino_t before = inode_of(dir / "from" / "tree");
  EXPECT_EQ(transfer(dir / "from" / "tree", dir / "to", TransferMode::Move).value(), dir / "to" / "tree 2");
  EXPECT_EQ(inode_of(dir / "to" / "tree 2"), before);
  EXPECT_EQ(names_in(dir / "to"), (std::vector<std::string>{"tree", "tree 2"}));
  EXPECT_TRUE(names_in(dir / "from").empty());
}

TEST(Transfer, MoveAcrossFileSystemsCopiesThenRemovesTheOriginal) {
  TestDir source{testing::folder("tree"), testing::file("tree/big", std::string(1 << 20, 'z')),
                 testing::symlink("tree/link", "big")};
  TestDir target(Place::Shm);
  const fs::path moved = transfer(source / "tree", target.path(), TransferMode::Move).value();
  EXPECT_EQ(read_text(moved / "big"), std::string(1 << 20, 'z'));
  EXPECT_EQ(fs::read_symlink(moved / "link"), "big");
  EXPECT_TRUE(names_in(source.path()).empty());  // original and quarantine gone
  EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"tree"});
}

TEST(Transfer, ReadOnlySourceFolderOnACrossDeviceMoveKeepsTheOriginal) {
  TestDir source{testing::folder("parent"), testing::file("parent/doc.txt", "keep me")};
  TestDir target(Place::Shm);
  test::Immutable locked(source / "parent");
  if (!locked.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  auto moved = transfer(source / "parent" / "doc.txt", target.path(), TransferMode::Move);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "Operation not permitted (os error 1)");
  EXPECT_EQ(read_text(source / "parent" / "doc.txt"), "keep me");
  EXPECT_TRUE(names_in(target.path()).empty());  // the staged copy was removed, not published
}

TEST(Transfer, FailedQuarantineRemovalPutsTheOriginalBack) {
  // The immutable file makes deleting the quarantined original fail after it was copied.
  TestDir source{testing::folder("tree"), testing::file("tree/a", "A"), testing::file("tree/stuck", "S")};
  TestDir target(Place::Shm);
  test::Immutable stuck(source / "tree" / "stuck");
  if (!stuck.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  auto moved = transfer(source / "tree", target.path(), TransferMode::Move);
  ASSERT_FALSE(moved);
  // The quarantine keeps the undeletable file and is named in the message.
  std::string quarantine;
  for (const auto& name : names_in(source.path()))
    if (name.starts_with(".vemo-transfer-source-")) quarantine = name;
  ASSERT_FALSE(quarantine.empty());
  EXPECT_EQ(moved.error(), "Operation not permitted (os error 1); partial source quarantine retained at " +
                               (source / quarantine).native() + ": Operation not permitted (os error 1)");
  EXPECT_EQ(read_text(source / "tree" / "a"), "A");
  EXPECT_EQ(read_text(source / "tree" / "stuck"), "S");
  EXPECT_TRUE(names_in(target.path()).empty());
  test::Immutable release_later(source / quarantine / "stuck");  // cleared with the fixture
}

TEST(Transfer, NamedPipeInTheTreeFailsWithoutLeavingStaging) {
  TestDir source{testing::folder("tree"), testing::file("tree/a", "A")};
  ASSERT_EQ(::mkfifo((source / "tree" / "pipe").c_str(), 0644), 0);
  TestDir target;
  for (const auto mode : {TransferMode::Copy, TransferMode::Move}) {
    TestDir other_fs(Place::Shm);
    for (const fs::path& to : {target.path(), other_fs.path()}) {
      auto result = transfer(source / "tree", to, mode);
      if (mode == TransferMode::Move && to == target.path()) {
        // Same file system: a plain rename moves the pipe with its folder; move it back.
        ASSERT_TRUE(result);
        ASSERT_TRUE(transfer(*result, source.path(), TransferMode::Move));
        continue;
      }
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "source type changed during copy");
      EXPECT_TRUE(names_in(to).empty());
      EXPECT_EQ(names_in(source / "tree"), (std::vector<std::string>{"a", "pipe"}));
    }
  }
}

TEST(Transfer, ReadOnlyFolderIsCopiedWithItsContentsAndEndsReadOnly) {
  TestDir source{testing::folder("locked"), testing::folder("locked/inner"), testing::file("locked/inner/f", "f")};
  ::chmod((source / "locked" / "inner").c_str(), 0500);
  ::chmod((source / "locked").c_str(), 0555);
  TestDir target(Place::Shm);
  const fs::path copied = transfer(source / "locked", target.path(), TransferMode::Copy).value();
  EXPECT_EQ(read_text(copied / "inner" / "f"), "f");
  EXPECT_EQ(mode_of(copied), 0555u);
  EXPECT_EQ(mode_of(copied / "inner"), 0500u);
}

TEST(Transfer, OwnerWithoutRootPowersCopiesAReadOnlyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  // Root may rename any folder; an ordinary owner cannot move a folder without write
  // permission into another folder, which is what publishing a finished copy does.
  TestDir source{testing::folder("locked"), testing::file("locked/f", "f"), testing::folder("target")};
  ::chmod((source / "locked").c_str(), 0555);
  for (const auto& entry : fs::recursive_directory_iterator(source.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(source.path().c_str(), 65534, 65534), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto copied = transfer(source / "locked", source / "target", TransferMode::Copy);
    struct stat st {};
    const bool ok = copied && ::lstat(copied->c_str(), &st) == 0 && (st.st_mode & 07777) == 0555 &&
                    names_in(source / "target") == std::vector<std::string>{"locked"};
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_text(source / "target" / "locked" / "f"), "f");
}

TEST(Transfer, ConcurrentPublicationsOfOneNameKeepBothItems) {
  TestDir a{testing::file("report.pdf", "from a")};
  TestDir b{testing::file("report.pdf", "from b")};
  for (int round = 0; round < 40; ++round) {
    TestDir target(Place::Shm);
    tl::expected<fs::path, std::string> first, second;
    std::thread one([&] { first = transfer(a / "report.pdf", target.path(), TransferMode::Copy); });
    std::thread two([&] { second = transfer(b / "report.pdf", target.path(), TransferMode::Copy); });
    one.join();
    two.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    ASSERT_EQ(names_in(target.path()), (std::vector<std::string>{"report 2.pdf", "report.pdf"}));
    EXPECT_EQ(read_text(*first), "from a");
    EXPECT_EQ(read_text(*second), "from b");
  }
}

}  // namespace
}  // namespace vemo::fileops
