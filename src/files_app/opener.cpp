/*
 * Opens things outside the window: a file goes to the desktop's default application through GIO,
 * and a folder gets the terminal program started in it. open_with_default_application calls
 * check_readable first, so an unreadable path fails with the system's errno text instead of
 * reaching the launcher. Both return their failure as text in tl::expected.
 */
#include "files_app/opener.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os/os_error.hpp"

extern char** environ;

namespace vemo::app {

tl::expected<void, int> check_readable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(errno);
  ::close(fd);
  return {};
}

tl::expected<void, std::string> open_with_default_application(const std::filesystem::path& path) {
  // The desktop's launcher accepts any path and leaves the application to fail silently.
  if (auto readable = check_readable(path); !readable) return tl::unexpected(os::os_error_text(readable.error()));
  GError* error = nullptr;
  // Each GIO failure takes its text from the GError when one was set, else from a fixed sentence,
  // and clears the error before returning.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string text = error != nullptr ? error->message : "cannot make a URI of the path";
    g_clear_error(&error);
    return tl::unexpected(text);
  }
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  // The URI is freed before the result is checked, so both outcomes release it.
  g_free(uri);
  if (!launched) {
    std::string text = error != nullptr ? error->message : "no default application";
    g_clear_error(&error);
    return tl::unexpected(text);
  }
  return {};
}

tl::expected<void, std::string> open_terminal(const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The change of directory happens in the child only; the window's own working directory stays as
  // it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char program[] = "terminal";
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  // posix_spawnp returns its failure as a code rather than through errno, which is why `error` is
  // passed on directly.
  const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return tl::unexpected(os::os_error_text(error));
  // Not waited for by the window; a detached reaper keeps it from lingering as a zombie.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace vemo::app
