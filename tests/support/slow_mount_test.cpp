#include "support/slow_mount.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tl/expected.hpp>

#include "support/test_dir.hpp"

namespace vemo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using Names = std::set<std::string>;

// The names in `folder` (without "." and ".."), or the errno of the first failure.
tl::expected<Names, int> list(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return tl::unexpected(errno);
  Names names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return tl::unexpected(error);
  return names;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pseudo-random bytes without a repeating block, so a misplaced or repeated block shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

SlowMount mount_or_fail(const std::filesystem::path& backing, const SlowOptions& options = {}) {
  auto mount = SlowMount::start(backing, options);
  if (!mount) throw std::runtime_error(mount.error());
  return std::move(*mount);
}

class SlowMountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!fuse_available(&why)) GTEST_SKIP() << "no FUSE: " << why;
  }
};

TEST_F(SlowMountTest, EveryListingWaitsForTheDelayAndShowsEveryFile) {
  TestDir backing{file("alpha", "1"), file("beta", "22"), file("gamma", "333")};
  SlowMount mount = mount_or_fail(backing.path(), {.readdir_delay = 300ms});
  EXPECT_TRUE(is_mount_point(mount.path()));

  // The second listing of the same folder waits as well: nothing may be answered from a cache.
  for (int round = 0; round < 2; ++round) {
    const auto began = Clock::now();
    const auto names = list(mount.path());
    const auto took = Clock::now() - began;
    ASSERT_TRUE(names) << std::strerror(names.error());
    EXPECT_EQ(*names, (Names{"alpha", "beta", "gamma"}));
    EXPECT_GE(took, 300ms) << "listing " << round;
  }
  // Sizes come through from the backing files.
  EXPECT_EQ(std::filesystem::file_size(mount / "gamma"), 3u);
}

TEST_F(SlowMountTest, AServerThatCannotStartIsReportedInItsOwnWords) {
  TestDir parent;
  const auto mount = SlowMount::start(parent / "missing");
  ASSERT_FALSE(mount);
  EXPECT_THAT(mount.error(), ::testing::HasSubstr("backing folder: No such file or directory"));
}

TEST_F(SlowMountTest, EveryReadWaitsForTheDelay) {
  const std::string mebibyte = pattern(1024 * 1024);
  TestDir backing{file("note", "hello"), file("large", mebibyte)};
  SlowMount mount = mount_or_fail(backing.path(), {.read_delay = 60ms});
  // Opening the file again reads it again: nothing is answered from the page cache.
  for (int round = 0; round < 2; ++round) {
    const auto began = Clock::now();
    EXPECT_EQ(slurp(mount / "note"), "hello");
    EXPECT_GE(Clock::now() - began, 60ms) << "read " << round;
  }
  // A large file is read in requests of at most 128 KiB, one after another, so that copying
  // it takes long enough to be cancelled half-way.
  const auto began = Clock::now();
  EXPECT_EQ(slurp(mount / "large"), mebibyte);
  EXPECT_GE(Clock::now() - began, 8 * 60ms);
}

TEST_F(SlowMountTest, CopiesOntoTheMountAndBackKeepEveryByte) {
  // Several read and write requests' worth, and not a multiple of a page.
  const std::string bytes = pattern(700 * 1024 + 13);
  TestDir outside{file("original", bytes)};
  TestDir backing;
  SlowMount mount = mount_or_fail(backing.path(), {.read_delay = 5ms});

  std::filesystem::copy_file(outside / "original", mount / "copy");
  EXPECT_EQ(slurp(backing / "copy"), bytes);
  std::filesystem::copy_file(mount / "copy", outside / "back");
  EXPECT_EQ(slurp(outside / "back"), bytes);
}

TEST_F(SlowMountTest, ChangesThroughTheMountReachTheBackingFolder) {
  TestDir backing{file("keep", "kept"), file("other", "other")};
  SlowMount mount = mount_or_fail(backing.path());
  const auto at = [&](const char* name) { return (mount / name).native(); };

  // A rename asked not to replace refuses, and the target is untouched.
  ASSERT_EQ(::renameat2(AT_FDCWD, at("other").c_str(), AT_FDCWD, at("keep").c_str(), RENAME_NOREPLACE), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(slurp(backing / "keep"), "kept");
  ASSERT_EQ(::renameat2(AT_FDCWD, at("other").c_str(), AT_FDCWD, at("moved").c_str(), RENAME_NOREPLACE), 0) << std::strerror(errno);
  EXPECT_FALSE(std::filesystem::exists(backing / "other"));
  EXPECT_EQ(slurp(backing / "moved"), "other");

  ASSERT_EQ(::mkdir(at("folder").c_str(), 0750), 0);
  EXPECT_TRUE(std::filesystem::is_directory(backing / "folder"));
  ASSERT_EQ(::symlink("keep", at("link").c_str()), 0);
  EXPECT_EQ(std::filesystem::read_symlink(mount / "link"), "keep");
  ASSERT_EQ(::chmod(at("keep").c_str(), 0600), 0);
  ASSERT_EQ(::truncate(at("keep").c_str(), 2), 0);
  const timespec times[2] = {{1'000'000'000, 0}, {1'200'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("keep").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  struct stat st {};
  ASSERT_EQ(::lstat((backing / "keep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 2);
  EXPECT_EQ(st.st_mtim.tv_sec, 1'200'000'000);

  ASSERT_EQ(::setxattr(at("keep").c_str(), "user.colour", "blue", 4, XATTR_CREATE), 0) << std::strerror(errno);
  char value[16] = {};
  EXPECT_EQ(::lgetxattr((backing / "keep").c_str(), "user.colour", value, sizeof value), 4);
  EXPECT_STREQ(value, "blue");
  char names[64] = {};
  ASSERT_GT(::listxattr(at("keep").c_str(), names, sizeof names), 0);
  EXPECT_STREQ(names, "user.colour");
  ASSERT_EQ(::removexattr(at("keep").c_str(), "user.colour"), 0);
  EXPECT_EQ(::lgetxattr((backing / "keep").c_str(), "user.colour", value, sizeof value), -1);

  // An unlinked file that is still open goes at once, without a stand-in left in the folder.
  const int fd = ::open(at("moved").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::unlink(at("moved").c_str()), 0);
  ASSERT_EQ(::rmdir(at("folder").c_str()), 0);
  ASSERT_EQ(::unlink(at("link").c_str()), 0);
  EXPECT_EQ(list(mount.path()), (Names{"keep"}));
  EXPECT_EQ(list(backing.path()), (Names{"keep"}));
  char first = 0;
  EXPECT_EQ(::read(fd, &first, 1), 1);
  ::close(fd);
}

TEST_F(SlowMountTest, AHungMountBlocksListingsUntilResumed) {
  TestDir backing{folder("sub"), file("sub/a"), file("sub/b"), file("top", "still here")};
  SlowMount mount = mount_or_fail(backing.path());
  const int open_file = ::open((mount / "top").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(open_file, 0);
  mount.hang();
  auto listing = std::async(std::launch::async, [&] { return list(mount / "sub"); });
  EXPECT_EQ(listing.wait_for(500ms), std::future_status::timeout);
  // Only listings hang: another folder can be looked into and an open file read meanwhile.
  EXPECT_TRUE(std::filesystem::is_regular_file(mount / "top"));
  char text[16] = {};
  EXPECT_EQ(::pread(open_file, text, sizeof text, 0), 10);
  ::close(open_file);
  mount.resume();
  EXPECT_EQ(listing.get(), (Names{"a", "b"}));
  // Listings after resuming no longer block.
  EXPECT_EQ(list(mount / "sub"), (Names{"a", "b"}));
}

// A process killed while its listing hangs must go away: a test that kills a hung program
// would otherwise wait for it for ever.
TEST_F(SlowMountTest, ACallerKilledWhileItsListingHangsIsReleased) {
  TestDir backing{file("a")};
  SlowMount mount = mount_or_fail(backing.path());
  mount.hang();
  const std::string point = mount.path().native();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls after fork() in a threaded process.
    const int fd = ::open(point.c_str(), O_RDONLY | O_DIRECTORY);
    char entries[4096];
    ::syscall(SYS_getdents64, fd, entries, sizeof entries);
    ::_exit(0);
  }
  std::this_thread::sleep_for(300ms);
  ::kill(child, SIGKILL);
  int status = 0;
  pid_t reaped = 0;
  const auto deadline = Clock::now() + 5s;
  while ((reaped = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  if (reaped == 0) {
    mount.resume();  // let it go before failing, so the test process is not left with it
    ::waitpid(child, &status, 0);
    FAIL() << "the killed caller stayed blocked in its listing";
  }
  EXPECT_TRUE(WIFSIGNALED(status));
}

// However the server is found at the end, stopping it leaves no mount and no folder behind.
enum class Ending { Serving, Killed, BlockedInListing };

class SlowMountEndingTest : public SlowMountTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SlowMountEndingTest, DestructionLeavesNoMountBehind) {
  TestDir backing{file("a")};
  std::optional<SlowMount> mount = mount_or_fail(backing.path());
  const std::filesystem::path point = mount->path();
  ASSERT_TRUE(is_mount_point(point));

  std::future<tl::expected<Names, int>> listing;
  switch (GetParam()) {
    case Ending::Serving:
      break;
    case Ending::Killed: {
      mount->kill_server();
      struct stat st {};
      EXPECT_EQ(::stat(point.c_str(), &st), -1);
      EXPECT_EQ(errno, ENOTCONN);
      EXPECT_TRUE(is_mount_point(point));
      break;
    }
    case Ending::BlockedInListing:
      mount->hang();
      listing = std::async(std::launch::async, [&] { return list(point); });
      ASSERT_EQ(listing.wait_for(300ms), std::future_status::timeout);
      break;
  }

  // The destructor reports anything it needed force for (SIGKILL) as a failure of this test.
  mount.reset();
  EXPECT_FALSE(is_mount_point(point));
  EXPECT_FALSE(std::filesystem::exists(point.parent_path()));
  if (listing.valid()) {
    // The blocked caller is answered rather than left hanging.
    ASSERT_EQ(listing.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(listing.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, SlowMountEndingTest,
                         ::testing::Values(Ending::Serving, Ending::Killed, Ending::BlockedInListing),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::Serving: return "Serving";
                             case Ending::Killed: return "Killed";
                             case Ending::BlockedInListing: return "BlockedInListing";
                           }
                           return "";
                         });

}  // namespace
}  // namespace vemo::testing
