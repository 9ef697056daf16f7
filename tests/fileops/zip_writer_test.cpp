#include "fileops/zip_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_helpers.hpp"
#include "fileops/archive.hpp"
#include "fileops/transfer.hpp"
#include "platform/os/os_error.hpp"
#include "platform/text/lossy_utf8.hpp"
#include "support/slow_mount.hpp"
#include "support/test_dir.hpp"

namespace vemo::fileops {
namespace {
namespace fs = std::filesystem;
using namespace test;
using Names = std::vector<std::string>;

// ---- other implementations, run as child processes --------------------------------------------

struct Ran {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;  // standard output and error
};

Ran run(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("PYTHONIOENCODING", "utf-8", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  Ran ran;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

Names lines(const std::string& text) {
  Names result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The entry names as bsdtar lists them, in archive order.
Names bsdtar_list(const fs::path& zip) {
  const Ran ran = run({"bsdtar", "-tf", zip.native()});
  EXPECT_EQ(ran.status, 0) << ran.out;
  return lines(ran.out);
}

// One entry as Python's zipfile reads it.
struct PyEntry {
  std::string name;
  int method = -1;
  std::string time;  // "Y-M-D h:m:s"
  unsigned long mode = 0;  // the Unix mode in the external attributes
};

// Python's zipfile: the entries, after checking every CRC (testzip) — a bad one fails the test.
std::vector<PyEntry> python_entries(const fs::path& zip) {
  static const char* script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    print("bad CRC:", bad)
    sys.exit(1)
for i in z.infolist():
    print("%s\t%d\t%04d-%02d-%02d %02d:%02d:%02d\t%d" % ((i.filename, i.compress_type) + i.date_time + (i.external_attr >> 16,)))
)";
  const Ran ran = run({"/usr/bin/python3", "-c", script, zip.native()});
  std::vector<PyEntry> entries;
  if (ran.status != 0) {
    ADD_FAILURE() << "zipfile: " << ran.out;
    return entries;
  }
  for (const std::string& line : lines(ran.out)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) {
      ADD_FAILURE() << "unexpected zipfile output: " << line;
      continue;
    }
    entries.push_back({fields[0], std::stoi(fields[1]), fields[2], std::stoul(fields[3])});
  }
  return entries;
}

void bsdtar_extract(const fs::path& zip, const fs::path& into) {
  fs::create_directories(into);
  const Ran ran = run({"bsdtar", "-xf", zip.native(), "-C", into.native()});
  EXPECT_EQ(ran.status, 0) << ran.out;
}

// ---- fixtures ---------------------------------------------------------------------------------

// `size` bytes that are partly compressible: stretches of random bytes between stretches of
// words, so that both kinds of deflate blocks occur and every block differs.
std::string mixed_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    for (int i = 0; i < 40'000 && bytes.size() < size; ++i) bytes.push_back(static_cast<char>(random()));
    for (int i = 0; i < 9'000 && bytes.size() < size; ++i) bytes += "lorem ipsum " + std::to_string(random() % 50) + ' ';
  }
  bytes.resize(size);
  return bytes;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The names `folder` yields, in the order it yields them.
Names readdir_order(const fs::path& folder) {
  Names names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Fails the test unless `folder` holds exactly `names`, hidden ones included.
void expect_only(const fs::path& folder, Names names) {
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names_in(folder), names);
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// ---- tests ------------------------------------------------------------------------------------

// Everything a user may select, read back by two other implementations.
TEST(CreateZip, OtherReadersListExtractAndVerifyWhatWasSelected) {
  const std::string big = mixed_bytes((std::size_t{20} << 20) + 12'345, 1);  // beyond whole-file size: in blocks
  const std::string raw_name = "raw \xff\xfe name";
  TestDir dir{testing::folder("src"),
              testing::folder("src/Photos"),
              testing::folder("src/Photos/2020"),
              testing::folder("src/Photos/2020/summer"),
              testing::file("src/Photos/2020/summer/beach.txt", "sand and sea\n"),
              testing::file("src/empty.txt"),
              testing::folder("src/Empty Folder"),
              testing::file("src/with space.txt", "spaced"),
              testing::file("src/Ünïcödé ☃.txt", "snow"),
              testing::file("src/" + raw_name, "raw bytes"),
              testing::file("src/big.bin", big),
              testing::symlink("src/Photos/link-to-file", "2020/summer/beach.txt"),
              testing::symlink("src/Photos/link-to-folder", "2020"),
              testing::folder("src/many"),
              testing::folder("real"),
              testing::file("real/inside.txt", "inside"),
              testing::symlink("real/inner-link", "inside.txt"),
              testing::symlink("linked", "real"),
              testing::file("notes.txt", "a top-level file"),
              testing::symlink("file-link", "notes.txt"),
              testing::folder("out")};
  // A time of its own, which the archive must not take.
  dir.add(testing::Item{.name = "src/old.txt", .content = "from 2001", .mtime = 978'307'200});
  for (int i = 0; i < 40; ++i) dir.add(testing::file("src/many/f" + std::to_string(i * 7919 % 1000), "many"));
  ASSERT_EQ(::mkfifo((dir / "src/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  const std::string started = local_time_now();
  auto made = create_zip({dir / "src", dir / "notes.txt", dir / "linked", dir / "file-link", dir / "fifo"},
                         dir / "out" / "Archive.zip");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, dir / "out" / "Archive.zip");

  const std::string lossy_raw = text::lossy_utf8(raw_name);
  // Entry name -> the source file whose bytes it must hold ("" for folders).
  std::map<std::string, fs::path> expected = {
      {"src/", {}},
      {"src/Photos/", {}},
      {"src/Photos/2020/", {}},
      {"src/Photos/2020/summer/", {}},
      {"src/Photos/2020/summer/beach.txt", dir / "src/Photos/2020/summer/beach.txt"},
      {"src/empty.txt", dir / "src/empty.txt"},
      {"src/Empty Folder/", {}},
      {"src/with space.txt", dir / "src/with space.txt"},
      {"src/Ünïcödé ☃.txt", dir / "src/Ünïcödé ☃.txt"},
      {"src/" + lossy_raw, dir / ("src/" + raw_name)},
      {"src/big.bin", dir / "src/big.bin"},
      {"src/old.txt", dir / "src/old.txt"},
      {"src/many/", {}},
      {"notes.txt", dir / "notes.txt"},
      {"linked/", {}},
      {"linked/inside.txt", dir / "real/inside.txt"},
  };
  for (const std::string& name : readdir_order(dir / "src/many")) expected["src/many/" + name] = dir / "src/many" / name;

  const Names listed = bsdtar_list(*made);
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), [&] {
    std::set<std::string> names;
    for (const auto& [name, source] : expected) names.insert(name);
    return names;
  }()) << "links inside folders, special files and top-level links to files are left out";
  ASSERT_EQ(listed.size(), expected.size()) << "no entry twice";

  // Order: sources as given, each folder before its contents, a folder's entries as it yields them.
  const auto position = [&](const std::string& name) { return std::find(listed.begin(), listed.end(), name) - listed.begin(); };
  EXPECT_LT(position("src/big.bin"), position("notes.txt"));
  EXPECT_LT(position("notes.txt"), position("linked/"));
  for (const std::string& name : listed) {
    const std::string trimmed = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    const auto slash = trimmed.rfind('/');
    if (slash != std::string::npos) {
      EXPECT_LT(position(trimmed.substr(0, slash + 1)), position(name)) << name;
    }
  }
  Names many_in_archive;
  for (const std::string& name : listed)
    if (name.rfind("src/many/", 0) == 0 && name != "src/many/") many_in_archive.push_back(name.substr(9));
  EXPECT_EQ(many_in_archive, readdir_order(dir / "src/many"));

  // Python checks every CRC and shows how each entry is stored.
  const auto entries = python_entries(*made);
  ASSERT_EQ(entries.size(), expected.size());
  const std::string finished = local_time_now();
  for (const PyEntry& entry : entries) {
    const bool folder = entry.name.back() == '/';
    EXPECT_EQ(entry.method, folder ? 0 : 8) << entry.name << ": files are deflated, empty ones too";
    EXPECT_EQ(entry.time, entries.front().time) << entry.name << ": one time for every entry";
    EXPECT_EQ(entry.mode, 0u) << entry.name << ": no permissions are taken from the sources";
  }
  const std::string minute = entries.front().time.substr(0, 16);
  EXPECT_TRUE(minute == started || minute == finished) << entries.front().time << ": the time the archive was made";

  // bsdtar extracts every byte as it was.
  bsdtar_extract(*made, dir / "extracted");
  for (const auto& [name, source] : expected) {
    const fs::path extracted = dir / "extracted" / name;
    if (source.empty()) {
      EXPECT_TRUE(fs::is_directory(extracted)) << name;
      continue;
    }
    EXPECT_TRUE(read_text(extracted) == read_text(source)) << name << " differs after extraction";
  }
  expect_only(dir / "out", {"Archive.zip"});
}

TEST(CreateZip, SourcesAreNamedByTheirFinalComponent) {
  TestDir dir{testing::folder("docs"), testing::file("docs/a.txt", "a"), testing::folder("out")};
  struct Case {
    fs::path source;
    std::string first_entry;  // empty: refused
  };
  const Case cases[] = {
      {dir / "docs/", "docs/"},
      {dir / "docs/.", "docs/"},
      {dir / "docs//a.txt", "a.txt"},
      {"/", ""},
      {".", ""},
      {dir / "docs/..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.native());
    auto made = create_zip({c.source}, dir / "out/x.zip");
    if (c.first_entry.empty()) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), "path has no file name");
      expect_only(dir / "out", {});
      continue;
    }
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(bsdtar_list(*made).front(), c.first_entry);
    fs::remove(*made);
  }
}

TEST(CreateZip, WhatIsMissingIsNamedAndNothingIsLeft) {
  TestDir dir{testing::folder("docs"), testing::file("docs/a.txt", "a"), testing::folder("out")};
  const std::string missing = os::os_error_text(ENOENT);
  struct Case {
    std::vector<fs::path> sources;
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {{dir / "docs", dir / "gone"}, dir / "out/x.zip", (dir / "gone").native() + ": " + missing},
      {{dir / "docs"}, dir / "absent/x.zip", (dir / "absent").native() + ": " + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto made = create_zip(c.sources, c.target);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.error);
    expect_only(dir / "out", {});
  }
}

TEST(CreateZip, ATakenNameIsNumberedAndNothingOfTheUsersIsTouched) {
  TestDir dir{testing::folder("docs"), testing::file("docs/a.txt", "a"),
              testing::file("Archive.zip", "the user's own archive"),
              testing::file("Archive.zip.part", "a file that only looks like a partial archive")};
  const mode_t old_mask = ::umask(022);
  auto second = create_zip({dir / "docs"}, dir / "Archive.zip");
  auto third = create_zip({dir / "docs"}, dir / "Archive.zip");
  ::umask(old_mask);
  ASSERT_TRUE(second) << second.error();
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*second, dir / "Archive 2.zip");
  EXPECT_EQ(*third, dir / "Archive 3.zip");
  EXPECT_EQ(read_text(dir / "Archive.zip"), "the user's own archive");
  EXPECT_EQ(read_text(dir / "Archive.zip.part"), "a file that only looks like a partial archive");
  EXPECT_EQ(bsdtar_list(*second), (Names{"docs/", "docs/a.txt"}));
  expect_only(dir.path(), {"Archive 2.zip", "Archive 3.zip", "Archive.zip", "Archive.zip.part", "docs"});
  struct stat st {};
  ASSERT_EQ(::stat(second->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a finished archive has the permissions of any new file";
}

TEST(CreateZip, ProgressCountsWhatTheArchiveTakes) {
  TestDir dir{testing::folder("src"), testing::file("src/a", "12345"), testing::folder("src/sub"),
              testing::file("src/sub/b", std::string(100'000, 'b')), testing::symlink("src/link", "a")};
  ASSERT_EQ(::mkfifo((dir / "src/pipe").c_str(), 0600), 0);
  TransferProgress progress;
  auto made = create_zip({dir / "src"}, dir / "src.zip", &progress);
  ASSERT_TRUE(made) << made.error();
  const auto seen = progress.snapshot();
  EXPECT_EQ(seen.items_total, 4u);  // src/, a, sub/, sub/b: links and pipes are neither counted nor taken
  EXPECT_EQ(seen.items_done, seen.items_total);
  EXPECT_EQ(seen.bytes_total, 100'005u);
  EXPECT_EQ(seen.bytes_done, seen.bytes_total);
  EXPECT_FALSE(seen.current.empty());
}

// Sizes beyond 4 GiB need ZIP64 fields, in the central directory and in the local header that
// a streaming reader goes by to find the next entry. The file is sparse, so the fixture takes no
// room; compressing its zeros still takes 15 to 30 seconds on two cores.
TEST(CreateZip, AFileBeyondFourGibibytesHasZip64Sizes) {
  const std::uint64_t size = (std::uint64_t{4} << 30) + 12'345;
  TestDir dir{testing::Item{.name = "huge", .size = size}, testing::file("after", "after")};
  auto made = create_zip({dir / "huge", dir / "after"}, dir / "big.zip");
  ASSERT_TRUE(made) << made.error();
  for (const char* how : {"bsdtar -tvf \"$1\"", "bsdtar -tvf - < \"$1\""}) {
    SCOPED_TRACE(how);
    const Ran listed = run({"sh", "-c", how, "sh", made->native()});
    ASSERT_EQ(listed.status, 0) << listed.out;
    const Names entries = lines(listed.out);
    ASSERT_EQ(entries.size(), 2u) << listed.out;
    EXPECT_THAT(entries[0], ::testing::HasSubstr(" " + std::to_string(size) + " "));
    EXPECT_THAT(entries[0], ::testing::EndsWith(" huge"));
    EXPECT_THAT(entries[1], ::testing::EndsWith(" after"));
  }
}

// A real file whose reading fails: the kernel refuses to read the speed of the loopback
// interface. Runs as root, so permission bits could not make a file unreadable.
TEST(CreateZip, AFileThatCannotBeReadFailsWithItsNameAndLeavesNothing) {
  const fs::path unreadable = "/sys/devices/virtual/net/lo/speed";
  const int probe = ::open(unreadable.c_str(), O_RDONLY | O_CLOEXEC);
  char byte;
  const bool fails = probe >= 0 && ::read(probe, &byte, 1) < 0;
  const int error = errno;
  if (probe >= 0) ::close(probe);
  if (!fails) GTEST_SKIP() << unreadable << " is not here or can be read";

  TestDir dir{testing::folder("docs"), testing::file("docs/a.txt", mixed_bytes(3 << 20, 2))};
  auto made = create_zip({dir / "docs", unreadable}, dir / "Archive.zip");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), unreadable.native() + ": " + os::os_error_text(error));
  expect_only(dir.path(), {"docs"});
}

TEST(CreateZip, AFullDiskReportsTheSystemsTextAndLeavesNothing) {
  TestDir source{testing::folder("data"), testing::file("data/noise", random_bytes(6 << 20, 3)),
                 testing::file("data/more", random_bytes(1 << 20, 4))};
  TestDir mount_point;
  if (::mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << os::os_error_text(errno);
  auto made = create_zip({source / "data"}, mount_point / "Archive.zip");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), (mount_point / "Archive.zip").native() + ": " + os::os_error_text(ENOSPC));
  expect_only(mount_point.path(), {});
  struct statvfs space {};
  ASSERT_EQ(::statvfs(mount_point.path().c_str(), &space), 0);
  EXPECT_EQ(space.f_bfree, space.f_blocks) << "no unnamed file holds space either";
  ASSERT_EQ(::umount(mount_point.path().c_str()), 0);
}

TEST(CreateZip, CancelStopsEveryThreadAndLeavesNothing) {
  TestDir dir{testing::folder("src"), testing::file("src/big", mixed_bytes(20 << 20, 5))};
  for (int i = 0; i < 200; ++i) dir.add(testing::file("src/small" + std::to_string(i), mixed_bytes(50'000, i)));
  struct Case {
    const char* when;
    bool (*now)(const TransferProgress::Snapshot&);  // null: before it starts
  };
  const Case cases[] = {
      {"before it starts", nullptr},
      {"while the first file is compressed", [](const TransferProgress::Snapshot& s) { return s.bytes_done > 0; }},
      {"after some entries were written", [](const TransferProgress::Snapshot& s) { return s.items_done >= 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    std::atomic<TransferProgress*> watched{nullptr};
    std::atomic<bool> asked{false};
    TransferProgress progress([&] {
      TransferProgress* p = watched.load();
      if (p && c.now && c.now(p->snapshot()) && !asked.exchange(true)) p->cancel();
    });
    watched = &progress;
    if (!c.now) progress.cancel();
    auto made = create_zip({dir / "src"}, dir / "Archive.zip", &progress);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), cancelled_error);
    EXPECT_LT(progress.snapshot().items_done, 202u);
    expect_only(dir.path(), {"src"});
  }
}

// FUSE servers like slowfs have no unnamed temporary files, so there the archive is written as
// a hidden part file: owner-only, locked while it is written, and never left behind.
TEST(CreateZip, WithoutUnnamedFilesAHiddenLockedPartFileIsUsedAndNeverLeft) {
  std::string reason;
  if (!testing::fuse_available(&reason)) GTEST_SKIP() << reason;
  TestDir backing{testing::folder("docs"), testing::file("docs/a.txt", "a"),
                  testing::file("docs/b.bin", mixed_bytes(3 << 20, 6)), testing::file("Archive.zip", "mine")};
  auto mount = testing::SlowMount::start(backing.path());
  ASSERT_TRUE(mount) << mount.error();
  const int unnamed = ::open(mount->path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    GTEST_SKIP() << "this FUSE mount has unnamed files";
  }

  // The archive goes into the folder it compresses: its part file is in the walk's way.
  struct Seen {
    std::string name;
    unsigned mode = 0;
    bool locked = false;
    std::size_t removed_by_cleanup = 0;  // by cleaning up after crashes while it is written
  };
  std::mutex seen_mutex;
  std::optional<Seen> seen;
  std::atomic<TransferProgress*> watched{nullptr};
  TransferProgress progress([&] {
    TransferProgress* p = watched.load();
    if (!p || p->snapshot().bytes_done == 0) return;
    std::lock_guard lock(seen_mutex);
    if (seen) return;
    seen.emplace();
    for (const std::string& name : names_in(mount->path() / "docs")) {
      if (name.rfind(".docs.zip", 0) != 0) continue;
      seen->name = name;
      struct stat st {};
      if (::stat((mount->path() / "docs" / name).c_str(), &st) == 0) seen->mode = st.st_mode & 07777;
      const int fd = ::open((mount->path() / "docs" / name).c_str(), O_RDONLY | O_CLOEXEC);
      seen->locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (fd >= 0) ::close(fd);
    }
    seen->removed_by_cleanup = remove_archive_leftovers(mount->path() / "docs");
  });
  watched = &progress;
  auto made = create_zip({mount->path() / "docs"}, mount->path() / "docs" / "docs.zip", &progress);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, mount->path() / "docs" / "docs.zip");
  ASSERT_TRUE(seen);
  EXPECT_TRUE(std::regex_match(seen->name, std::regex("\\.docs\\.zip\\.zip-part-" + std::to_string(::getpid()) +
                                                      "-[0-9a-f]{16}")))
      << seen->name;
  EXPECT_EQ(seen->mode, 0600u);
  EXPECT_TRUE(seen->locked);
  EXPECT_TRUE(is_archive_leftover_name(seen->name)) << "what a crash leaves is found and removed later";
  EXPECT_EQ(seen->removed_by_cleanup, 0u) << "but not while it is being written";
  Names listed = bsdtar_list(*made);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Names{"docs/", "docs/a.txt", "docs/b.bin"})) << "the archive does not take itself in";
  EXPECT_EQ(python_entries(*made).size(), 3u);
  expect_only(mount->path() / "docs", {"a.txt", "b.bin", "docs.zip"});

  // Published without replacing, and removed on Cancel.
  auto numbered = create_zip({mount->path() / "docs"}, mount->path() / "Archive.zip");
  ASSERT_TRUE(numbered) << numbered.error();
  EXPECT_EQ(*numbered, mount->path() / "Archive 2.zip");
  EXPECT_EQ(read_text(mount->path() / "Archive.zip"), "mine");
  std::atomic<TransferProgress*> cancel_target{nullptr};
  std::atomic<bool> asked{false};
  TransferProgress cancelling([&] {
    TransferProgress* p = cancel_target.load();
    if (p && p->snapshot().bytes_done > 0 && !asked.exchange(true)) p->cancel();
  });
  cancel_target = &cancelling;
  auto cancelled = create_zip({mount->path() / "docs"}, mount->path() / "Archive.zip", &cancelling);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), cancelled_error);
  expect_only(mount->path(), {"Archive 2.zip", "Archive.zip", "docs"});
}

}  // namespace
}  // namespace vemo::fileops
