/*
 * Tests for transfer, which copies or moves a file, link or folder into a destination folder and
 * returns the path it ended under or an error string, and for is_within, recover_transfers,
 * count_totals with TransferProgress, and the trash. Each test builds its trees in TestDir
 * fixtures. Targets made with Place::Shm serve as a second file system, so a move there must copy
 * and then delete instead of renaming. After a transfer, the tests check the returned path or the
 * exact error text, then list the folders to prove that no staging or quarantine entries were
 * left. Tests that change user or descriptor limits do so in a forked child that reports through
 * its exit status. Tests that need immutable flags or mounts skip when the system refuses them.
 */
#include "fileops/transfer.hpp"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/names.hpp"
#include "platform/trash/trash.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;

// Uses lstat, so for a link this is the link's own inode. On failure the test is marked failed and
// the zeroed inode is returned.
ino_t inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits, so the result
// compares directly with chmod values such as 0640.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Transfer, CopyIntoOwnFolderNumbersAndKeepsBytesLinksAndModes) {
  TestDir dir{testing::file("report.pdf", "pdf bytes"), testing::folder("tree"), testing::file("tree/a.txt", "a"),
              testing::symlink("tree/up", ".."), testing::symlink("tree/dangling", "missing")};
  ::chmod((dir / "report.pdf").c_str(), 0640);
  // The name "report.pdf" is taken by the source itself, so the copy is numbered before the
  // extension. The next copy finds "report 2.pdf" taken too and gets "report 3.pdf".
  EXPECT_EQ(transfer(dir / "report.pdf", dir.path(), TransferMode::Copy).value(), dir / "report 2.pdf");
  EXPECT_EQ(transfer(dir / "report.pdf", dir.path(), TransferMode::Copy).value(), dir / "report 3.pdf");
  EXPECT_EQ(read_text(dir / "report 3.pdf"), "pdf bytes");
  // The copy keeps the source's 0640 mode rather than getting a default one.
  EXPECT_EQ(mode_of(dir / "report 3.pdf"), 0640u);

  TestDir other;
  const fs::path copied = transfer(dir / "tree", other.path(), TransferMode::Copy).value();
  EXPECT_EQ(copied, other / "tree");
  EXPECT_EQ(read_text(copied / "a.txt"), "a");
  // Links are copied as links with their text unchanged, including one pointing upward with ".."
  // and one whose target does not exist.
  EXPECT_EQ(fs::read_symlink(copied / "up"), "..");
  EXPECT_EQ(fs::read_symlink(copied / "dangling"), "missing");
  EXPECT_EQ(names_in(other.path()), std::vector<std::string>{"tree"});  // no staging left
}

TEST(Transfer, RefusedMovesAndCopies) {
  TestDir dir{testing::folder("tree"), testing::folder("tree/sub"), testing::file("file")};
  // A destination below the source is refused.
  EXPECT_EQ(transfer(dir / "tree", dir / "tree" / "sub", TransferMode::Move).error(),
            "cannot copy or move a folder into itself");
  // The source folder itself as the destination counts as "into itself" too.
  EXPECT_EQ(transfer(dir / "tree", dir / "tree", TransferMode::Copy).error(),
            "cannot copy or move a folder into itself");
  // Moving an item into the folder it already sits in is refused, where a copy would be numbered.
  EXPECT_EQ(transfer(dir / "file", dir.path(), TransferMode::Move).error(), "the item is already in this folder");
  // A missing source yields the operating system's message in the form "text (os error N)".
  EXPECT_EQ(transfer(dir / "absent", dir.path(), TransferMode::Copy).error(),
            "No such file or directory (os error 2)");
  // None of the refused calls created anything.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "tree"}));
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/a/b/c", "/a/b"));
  // A trailing slash on the outer path does not matter, and a path is within itself.
  EXPECT_TRUE(is_within("/a/b", "/a/b/"));
  EXPECT_TRUE(is_within("/a/b", "/a/b"));
  // Whole names are compared, so "/a/bc" is not inside "/a/b" even though the text starts the
  // same.
  EXPECT_FALSE(is_within("/a/bc", "/a/b"));
  EXPECT_FALSE(is_within("/a", "/a/b"));
}

TEST(Transfer, LinkToAFolderIsCopiedIntoThatFolderAsALink) {
  TestDir dir{testing::folder("tree"), testing::symlink("to-tree", "tree")};
  // The link itself is copied, not the folder it points to, so putting it into that folder is not
  // "into itself".
  const fs::path copied = transfer(dir / "to-tree", dir / "tree", TransferMode::Copy).value();
  EXPECT_EQ(copied, dir / "tree" / "to-tree");
  EXPECT_TRUE(fs::is_symlink(copied));
  EXPECT_EQ(fs::read_symlink(copied), "tree");
}

TEST(Transfer, MoveOnOneFileSystemRenamesTheSameItem) {
  TestDir dir{testing::folder("from"), testing::folder("to"), testing::folder("from/tree"),
              testing::file("from/tree/x", "x"), testing::file("to/tree")};
  const ino_t before = inode_of(dir / "from" / "tree");
  // "tree" is taken in "to" by a plain file, so the moved folder becomes "tree 2".
  EXPECT_EQ(transfer(dir / "from" / "tree", dir / "to", TransferMode::Move).value(), dir / "to" / "tree 2");
  // The same inode shows the folder was renamed, not copied and deleted.
  EXPECT_EQ(inode_of(dir / "to" / "tree 2"), before);
  EXPECT_EQ(names_in(dir / "to"), (std::vector<std::string>{"tree", "tree 2"}));
  EXPECT_TRUE(names_in(dir / "from").empty());
}

TEST(Transfer, MoveAcrossFileSystemsCopiesThenRemovesTheOriginal) {
  TestDir source{testing::folder("tree"), testing::file("tree/big", std::string(1 << 20, 'z')),
                 testing::symlink("tree/link", "big")};
  TestDir target(Place::Shm);
  const fs::path moved = transfer(source / "tree", target.path(), TransferMode::Move).value();
  // A 1 MiB file arrives byte for byte.
  EXPECT_EQ(read_text(moved / "big"), std::string(1 << 20, 'z'));
  EXPECT_EQ(fs::read_symlink(moved / "link"), "big");
  EXPECT_TRUE(names_in(source.path()).empty());  // original and quarantine gone
  EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"tree"});
}

TEST(Transfer, ReadOnlySourceFolderOnACrossDeviceMoveKeepsTheOriginal) {
  TestDir source{testing::folder("parent"), testing::file("parent/doc.txt", "keep me")};
  TestDir target(Place::Shm);
  // An immutable parent folder lets doc.txt be read but not removed, so the move fails at the
  // delete step.
  test::Immutable locked(source / "parent");
  if (!locked.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  auto moved = transfer(source / "parent" / "doc.txt", target.path(), TransferMode::Move);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "Operation not permitted (os error 1)");
  EXPECT_EQ(read_text(source / "parent" / "doc.txt"), "keep me");
  // Unlike the next test, this failure leaves the target empty.
  EXPECT_TRUE(names_in(target.path()).empty());  // the staged copy was removed, not published
}

TEST(Transfer, UndeletableOriginalOfACrossDeviceMoveIsNamedAndTheCopyStaysPublished) {
  // The copy is published before the original is deleted; an original that cannot be deleted
  // completely stays set aside under its private name, which the message gives.
  TestDir source{testing::folder("tree"), testing::file("tree/a", "A"), testing::file("tree/stuck", "S")};
  TestDir target(Place::Shm);
  test::Immutable stuck(source / "tree" / "stuck");
  if (!stuck.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  auto moved = transfer(source / "tree", target.path(), TransferMode::Move);
  ASSERT_FALSE(moved);
  std::string quarantine;
  for (const auto& name : names_in(source.path()))
    if (name.starts_with(".vemo-transfer-source-") && !name.ends_with(".intent")) quarantine = name;
  ASSERT_FALSE(quarantine.empty());
  // The message joins the failing entry's path and its system error, then where the copy was
  // published, then where the partial original remains.
  EXPECT_EQ(moved.error(), (source / quarantine / "stuck").native() +
                               ": Operation not permitted (os error 1); the item was moved to " +
                               (target / "tree").native() + ", but partial source quarantine retained at " +
                               (source / quarantine).native());
  EXPECT_EQ(read_text(target / "tree" / "a"), "A");
  EXPECT_EQ(read_text(target / "tree" / "stuck"), "S");
  EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"tree"});
  EXPECT_FALSE(fs::exists(source / "tree"));
  test::Immutable release_later(source / quarantine / "stuck");  // cleared with the fixture
}

TEST(Transfer, MoveAcrossFileSystemsByRelativePathsLeavesWhatRecoveryCanFinish) {
  struct Case {
    const char* source;
    bool relative_destination;
  };
  // Covers a bare relative source with an absolute destination, and a "./" source with a
  // destination relative to the working folder.
  for (const Case& c : {Case{"tree", false}, Case{"./tree", true}}) {
    SCOPED_TRACE(c.source);
    TestDir source{testing::folder("tree"), testing::file("tree/a", "A"), testing::file("tree/stuck", "S")};
    TestDir target(Place::Shm);
    std::string quarantine;
    {
      test::Immutable stuck(source / "tree" / "stuck");
      if (!stuck.ok()) GTEST_SKIP() << "the file system has no immutable flag";
      const fs::path before = fs::current_path();
      // Relative paths resolve against the working folder, so it is pointed at the source fixture
      // for this call.
      fs::current_path(source.path());
      const fs::path destination = c.relative_destination ? fs::relative(target.path()) : target.path();
      auto moved = transfer(c.source, destination, TransferMode::Move);
      // Restored before any ASSERT, so a failing check does not leave the process in the wrong
      // folder for later tests.
      fs::current_path(before);
      // The copy is out; the original could not be deleted entirely and stays set aside.
      ASSERT_FALSE(moved);
      EXPECT_NE(moved.error().find("the item was moved to"), std::string::npos) << moved.error();
      EXPECT_EQ(read_text(target / "tree" / "stuck"), "S");
      for (const auto& name : names_in(source.path()))
        if (name.starts_with(".vemo-transfer-source-") && !name.ends_with(".intent")) quarantine = name;
      ASSERT_FALSE(quarantine.empty());
      test::Immutable released(source / quarantine / "stuck");  // cleared at the end of this scope
    }
    // Once it can be, the next listing of its folder finishes the move.
    EXPECT_EQ(recover_transfers(source.path(), std::chrono::seconds(0)), 1u);
    EXPECT_TRUE(names_in(source.path()).empty());
    EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"tree"});
  }
}

TEST(Transfer, NamedPipeInTheTreeFailsWithoutLeavingStaging) {
  TestDir source{testing::folder("tree"), testing::file("tree/a", "A")};
  ASSERT_EQ(::mkfifo((source / "tree" / "pipe").c_str(), 0644), 0);
  TestDir target;
  for (const auto mode : {TransferMode::Copy, TransferMode::Move}) {
    TestDir other_fs(Place::Shm);
    // target shares the source's file system; other_fs does not.
    for (const fs::path& to : {target.path(), other_fs.path()}) {
      auto result = transfer(source / "tree", to, mode);
      if (mode == TransferMode::Move && to == target.path()) {
        // Same file system: a plain rename moves the pipe with its folder; move it back.
        ASSERT_TRUE(result);
        ASSERT_TRUE(transfer(*result, source.path(), TransferMode::Move));
        continue;
      }
      ASSERT_FALSE(result);
      // A fifo cannot be copied, and the error names the pipe's source path. Copy fails on both
      // targets, and Move fails only across file systems.
      EXPECT_EQ(result.error(), (source / "tree" / "pipe").native() + ": source type changed during copy");
      // The partly built copy is gone from the target, and the source tree is unchanged.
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
  // The copy ends with the source modes even though it had to write into both folders while
  // filling them.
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
  // Only the child changes identity, so the parent stays root and can still check and remove the
  // fixture.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is set first because setgid would fail once the user is no longer root. Exit code
    // 3 marks a failed identity change. _exit keeps the child from running test-framework teardown
    // in its forked copy.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto copied = transfer(source / "locked", source / "target", TransferMode::Copy);
    struct stat st {};
    // Success needs the published copy to keep mode 0555 and to be the only entry in "target",
    // with no staging left.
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
  // 40 rounds give the two threads many chances to collide on one free name.
  for (int round = 0; round < 40; ++round) {
    TestDir target(Place::Shm);
    tl::expected<fs::path, std::string> first, second;
    std::thread one([&] { first = transfer(a / "report.pdf", target.path(), TransferMode::Copy); });
    std::thread two([&] { second = transfer(b / "report.pdf", target.path(), TransferMode::Copy); });
    one.join();
    two.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    // Each item is kept: one gets "report.pdf" and the other "report 2.pdf", in either order. The
    // content checks follow the returned paths.
    ASSERT_EQ(names_in(target.path()), (std::vector<std::string>{"report 2.pdf", "report.pdf"}));
    EXPECT_EQ(read_text(*first), "from a");
    EXPECT_EQ(read_text(*second), "from b");
  }
}

// Nested folders "d" under `root`, `depth` of them, with the file "leaf" in the deepest: made
// through folder handles, since the path of the deepest is far longer than a path may be.
void make_deep_tree(const fs::path& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << i;
    // The previous handle is closed before the check, so at most two descriptors are open at any
    // step, and a failed open leaks none.
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0) << i;
    fd = next;
  }
  const int leaf = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_EQ(::write(leaf, "deep", 4), 4);
  ::close(leaf);
  ::close(fd);
}

// How deep the chain of "d" folders under `root` goes when it ends in a "leaf" saying "deep";
// -1 otherwise.
int deep_tree_depth(const fs::path& root) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int depth = 0;
  for (;;) {
    // O_NOFOLLOW makes a link named "d" end the chain instead of being followed.
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) break;
    ::close(fd);
    fd = next;
    ++depth;
  }
  char text[8] = {};
  const int leaf = ::openat(fd, "leaf", O_RDONLY | O_CLOEXEC);
  // text is 8 zeroed bytes and only an exact 4-byte read passes, so the string built from it stops
  // after "deep".
  const bool ok = leaf >= 0 && ::read(leaf, text, sizeof text) == 4 && std::string(text) == "deep";
  if (leaf >= 0) ::close(leaf);
  ::close(fd);
  return ok ? depth : -1;
}

TEST(Transfer, TreesOfAnyDepthCopyMoveAndRemoveWithFewDescriptors) {
  // 5000 levels put the deepest path far beyond the path length the system accepts.
  constexpr int depth = 5000;
  TestDir home;
  TestDir shm(Place::Shm);
  ASSERT_EQ(::mkdir((home / "top").c_str(), 0755), 0);
  make_deep_tree(home / "top", depth);
  // Run with room for only 64 descriptors: a walk that held one per level would fail at once.
  const pid_t child = ::fork();
  if (child == 0) {
    // Each exit code below marks which step failed.
    const rlimit few{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) ::_exit(10);
    TransferProgress progress;
    count_totals(home / "top", progress);
    const auto counted = progress.snapshot();
    // The count is "top", the 5000 "d" folders and "leaf", which makes 5002 items; the bytes are
    // the 4 of "deep".
    if (counted.items_total != depth + 2u || counted.bytes_total != 4) ::_exit(18);
    auto copied = transfer(home / "top", shm.path(), TransferMode::Copy, &progress);  // across file systems
    if (!copied || *copied != shm / "top") ::_exit(11);
    // The copy reports every counted item as done.
    if (progress.snapshot().items_done != counted.items_total) ::_exit(19);
    if (!remove_path(home / "top")) ::_exit(12);
    // Moving back from the second file system copies the whole depth and then deletes it.
    if (!transfer(shm / "top", home.path(), TransferMode::Move)) ::_exit(13);  // copy, then delete
    if (deep_tree_depth(home / "top") != depth) ::_exit(14);
    const trash::Trash trash(home / "data" / "Trash", ::getuid());
    if (!trash.move_to_trash({home / "top"})) ::_exit(15);
    auto items = trash.list();
    if (!items) ::_exit(16);
    // Only items trashed from this fixture are kept, leaving out any others the trash listing
    // returns.
    std::erase_if(*items, [&](const trash::TrashedItem& item) { return item.original_parent() != home.path(); });
    if (items->size() != 1 || deep_tree_depth(items->front().file) != depth) ::_exit(16);
    if (!trash.purge(*items)) ::_exit(17);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The tree was trashed and purged, so only the trash's own folder remains.
  EXPECT_EQ(names_in(home.path()), std::vector<std::string>{"data"});
  EXPECT_TRUE(names_in(home / "data" / "Trash" / "files").empty());
  EXPECT_TRUE(names_in(shm.path()).empty());
}

TEST(Transfer, ErrorsNameThePathWhereTheyHappened) {
  TestDir source{testing::file("a.txt", "A"), testing::folder("tree"), testing::folder("tree/inner"),
                 testing::file("tree/inner/secret", "S"), testing::folder("closed")};
  // A destination that refuses new entries, even to root.
  test::Immutable closed(source / "closed");
  if (!closed.ok()) GTEST_SKIP() << "the file system has no immutable flag";
  // The error names the destination folder that refused the new entry.
  EXPECT_EQ(transfer(source / "a.txt", source / "closed", TransferMode::Copy).error(),
            (source / "closed").native() + ": Operation not permitted (os error 1)");
  // A source entry deep in the tree that cannot be read.
  ASSERT_EQ(::mkfifo((source / "tree" / "inner" / "pipe").c_str(), 0600), 0);
  TestDir target(Place::Shm);
  // The failure deep in the tree names that entry and leaves nothing at the target.
  EXPECT_EQ(transfer(source / "tree", target.path(), TransferMode::Copy).error(),
            (source / "tree" / "inner" / "pipe").native() + ": source type changed during copy");
  EXPECT_TRUE(names_in(target.path()).empty());
}

TEST(Transfer, FullDiskNamesTheItemBeingWrittenAndLeavesNothing) {
  TestDir source{testing::folder("photos"), testing::file("photos/small", "s"),
                 testing::file("photos/big", std::string(256 * 1024, 'b'))};
  TestDir mount_point;
  // Mounting a 64 KiB tmpfs needs privileges; without them the test is skipped.
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  auto copied = transfer(source / "photos", mount_point.path(), TransferMode::Copy);
  ASSERT_FALSE(copied);
  // The error gives the path "big" would have been published under, not a staging name. "small"
  // fits, but the partial copy is still removed.
  EXPECT_EQ(copied.error(), (mount_point / "photos" / "big").native() + ": No space left on device (os error 28)");
  EXPECT_TRUE(names_in(mount_point.path()).empty());
  // Unmounted before the fixture is removed.
  ASSERT_EQ(::umount(mount_point.path().c_str()), 0);
}

TEST(Transfer, IntoItselfThroughABindMountOrALinkedPathIsRefused) {
  TestDir dir{testing::folder("x"), testing::folder("x/sub"), testing::symlink("alias", "x/sub")};
  // Through a link: the destination's real folder lies inside the source.
  EXPECT_EQ(transfer(dir / "x", dir / "alias", TransferMode::Copy).error(), "cannot copy or move a folder into itself");
  // Binds x onto x/sub, so x/sub shows x again and a walk into it would repeat without end.
  if (::mount((dir / "x").c_str(), (dir / "x" / "sub").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here";
  // x/sub shows x itself again: copying x into it would recurse without end.
  for (const auto mode : {TransferMode::Copy, TransferMode::Move})
    EXPECT_EQ(transfer(dir / "x", dir / "x" / "sub", mode).error(), "cannot copy or move a folder into itself");
  ASSERT_EQ(::umount((dir / "x" / "sub").c_str()), 0);
  // After the unmount, x shows only its own "sub" again, untouched by the refused calls.
  EXPECT_EQ(names_in(dir / "x"), std::vector<std::string>{"sub"});
}

}  // namespace
}  // namespace vemo::fileops
