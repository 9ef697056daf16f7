/*
 * Finds the user's home folder by checking a process-wide override first, then the HOME
 * environment variable, then the password database entry for the real user ID. One mutex guards
 * the override, so any thread can set or read it.
 */
#include "platform/sysdirs/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace vemo_ui::sysdirs {
namespace {
std::mutex g_mutex;
std::optional<std::filesystem::path> g_override;
}  // namespace

std::optional<std::filesystem::path> user_home_override() {
  std::lock_guard lock(g_mutex);
  return g_override;
}

void set_user_home_override(std::optional<std::filesystem::path> home) {
  std::lock_guard lock(g_mutex);
  g_override = std::move(home);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto home = user_home_override()) return home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0')
    return std::filesystem::path(env);
  // When sysconf reports no limit, it returns -1 or 0, and a 16384-byte buffer is used instead.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && *result->pw_dir != '\0')
    return std::filesystem::path(result->pw_dir);
  return std::nullopt;
}

}  // namespace vemo_ui::sysdirs
