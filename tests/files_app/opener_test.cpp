#include "files_app/opener.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/test_dir.hpp"

namespace vemo::app {
namespace {

using vemo::testing::file;
using vemo::testing::folder;
using vemo::testing::symlink;
using vemo::testing::TestDir;

// What check_readable says about `path`, as the errno (0 when readable).
int readable_errno(const std::filesystem::path& path) {
  const auto readable = check_readable(path);
  return readable ? 0 : readable.error();
}

TEST(CheckReadable, AnswersForWhatTheSystemWouldRefuse) {
  TestDir dir({file("plain", "x"), folder("folder"), symlink("loop", "loop"), symlink("dangling", "missing"),
               symlink("link", "plain")});
  // Opened without waiting: a FIFO nobody writes to does not hold up the interface thread.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    int error;
  } cases[] = {
      {"plain", 0}, {"link", 0}, {"folder", 0}, {"fifo", 0}, {"loop", ELOOP}, {"dangling", ENOENT}, {"missing", ENOENT},
  };
  for (const auto& c : cases) EXPECT_EQ(readable_errno(dir / c.name), c.error) << c.name;
}

TEST(CheckReadable, AFileWithoutReadPermissionIsRefused) {
  TestDir dir({file("secret", "x")});
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "secret").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(readable_errno(dir / "secret"), EACCES);
    return;
  }
  // Permission bits do not stop root: the check runs in a child that has become nobody.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    const auto readable = check_readable(dir / "secret");
    ::_exit(readable ? 0 : readable.error());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

}  // namespace
}  // namespace vemo::app
