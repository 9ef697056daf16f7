/*
 * Works out which folders count as workspace roots and tests whether a path lies under one.
 * WorkspaceEnvironment gathers the variable, home and current folder, and the root functions take
 * it so they can be run against any folders; the parameterless overloads read the live process on
 * every call. Paths are compared by splitting them into components, so no filesystem access or
 * normalisation enters a comparison. Existence checks go through stat, so a link to an existing
 * folder counts as a root.
 */
#include "model/workspace_roots.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/sysdirs/home.hpp"

namespace vemo::model {
namespace {

// stat follows links, so a dangling link counts as absent; any stat failure, permission included,
// is treated as absent.
bool exists_following_links(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The components of a path: "/" for the root, then each non-empty piece other than ".".
// A leading "." of a relative path is kept, as it names where the path starts.
template <class Visit>
void for_each_component(std::string_view text, Visit&& visit) {
  std::size_t i = 0;
  if (!text.empty() && text.front() == '/') {
    if (!visit(std::string_view("/"))) return;
    i = 1;
  }
  bool first = true;
  // The "<=" visits the piece after the last separator; "/a//b/" yields "/", "a", "b", the empty
  // pieces between and after being skipped.
  while (i <= text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(i, end - i);
    // "./a/." yields ".", "a": only a leading "." of a relative path survives, later ones are
    // dropped, as in "a/./b" giving "a", "b".
    if (!piece.empty() && (piece != "." || (first && text.front() != '/')))
      if (!visit(piece)) return;
    if (!piece.empty()) first = false;
    i = end + 1;
  }
}

// The views point into path.native(), so they are valid only while the path argument lives.
std::vector<std::string_view> components(const std::filesystem::path& path) {
  std::vector<std::string_view> out;
  for_each_component(path.native(), [&](std::string_view c) {
    out.push_back(c);
    return true;
  });
  return out;
}

}  // namespace

WorkspaceEnvironment WorkspaceEnvironment::from_process() {
  WorkspaceEnvironment env;
  // Kept even when set to an empty string, which then yields no roots at all.
  if (const char* roots = std::getenv("VEMO_WORKSPACE_ROOTS")) env.roots_variable = roots;
  env.home = vemo_ui::sysdirs::home_dir();
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (!error) env.current_dir = std::move(cwd);
  return env;
}

bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  const auto p = components(path), q = components(prefix);
  // A prefix with more components cannot match; equal counts mean the same path.
  if (q.size() > p.size()) return false;
  for (std::size_t i = 0; i < q.size(); ++i)
    if (p[i] != q[i]) return false;
  return true;
}

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

std::vector<std::filesystem::path> workspace_roots(const WorkspaceEnvironment& env) {
  std::vector<std::filesystem::path> roots;
  if (env.roots_variable) {
    std::string_view rest = *env.roots_variable;
    while (true) {
      const std::size_t colon = rest.find(':');
      // "a::b:" gives the pieces "a", "", "b", ""; the empty ones are skipped.
      const std::string_view piece = rest.substr(0, colon);
      if (!piece.empty() && exists_following_links(std::filesystem::path(piece)))
        roots.emplace_back(piece);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    // With the variable set nothing else is added, even when none of its pieces exist.
    return roots;
  }
  if (exists_following_links(env.service_root)) roots.push_back(env.service_root);
  if (env.home) {
    auto shared = *env.home / "Shared";
    bool listed = false;
    // Shared is not added a second time when the service root already names it component for
    // component.
    for (const auto& root : roots) listed = listed || same_components(root, shared);
    if (!listed && exists_following_links(shared)) roots.push_back(std::move(shared));
  }
  return roots;
}

std::vector<std::filesystem::path> service_workspace_roots(const WorkspaceEnvironment& env) {
  if (env.roots_variable) return workspace_roots(env);
  if (exists_following_links(env.service_root)) return {env.service_root};
  return {};
}

std::filesystem::path default_workspace_location(const WorkspaceEnvironment& env) {
  auto roots = workspace_roots(env);
  if (!roots.empty()) return roots.front();
  // The legacy folder is only a fallback when the variable is unset.
  if (!env.roots_variable && exists_following_links(env.legacy_root)) return env.legacy_root;
  if (env.home) return *env.home;
  if (env.current_dir) return *env.current_dir;
  return "/";
}

std::vector<std::filesystem::path> workspace_roots() {
  return workspace_roots(WorkspaceEnvironment::from_process());
}
std::vector<std::filesystem::path> service_workspace_roots() {
  return service_workspace_roots(WorkspaceEnvironment::from_process());
}
std::filesystem::path default_workspace_location() {
  return default_workspace_location(WorkspaceEnvironment::from_process());
}

bool is_in_workspace(const std::filesystem::path& path,
                     const std::vector<std::filesystem::path>& roots) {
  // An empty roots list makes every path count as outside.
  for (const auto& root : roots)
    if (starts_with_components(path, root)) return true;
  return false;
}

}  // namespace vemo::model
