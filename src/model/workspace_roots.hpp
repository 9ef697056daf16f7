#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vemo::model {

// What decides the workspace roots. from_process() reads the real environment; tests build
// one with their own folders.
struct WorkspaceEnvironment {
  std::optional<std::string> roots_variable;  // VEMO_WORKSPACE_ROOTS, when set (even empty)
  std::optional<std::filesystem::path> home;  // the home folder, when known
  std::filesystem::path service_root = "/var/workspace";
  std::filesystem::path legacy_root = "/workspace";
  std::optional<std::filesystem::path> current_dir;

  static WorkspaceEnvironment from_process();
};

// The folders the collaboration service synchronises, in order. With VEMO_WORKSPACE_ROOTS
// set: its existing ":"-separated pieces (duplicates kept, nothing added). Otherwise
// /var/workspace and ~/Shared, each when it exists.
std::vector<std::filesystem::path> workspace_roots(const WorkspaceEnvironment& env);
std::vector<std::filesystem::path> workspace_roots();

// The roots the service indexes: like workspace_roots, but never the home Shared folder.
std::vector<std::filesystem::path> service_workspace_roots(const WorkspaceEnvironment& env);
std::vector<std::filesystem::path> service_workspace_roots();

// Where Files opens when given no folder: the first root; else /workspace when the variable
// is unset and it exists; else home; else the current folder; else "/".
std::filesystem::path default_workspace_location(const WorkspaceEnvironment& env);
std::filesystem::path default_workspace_location();

// True when `path` equals a root or lies below one, compared component by component
// (/var/workspace2 is not below /var/workspace). No normalisation, no link resolution.
bool is_in_workspace(const std::filesystem::path& path,
                     const std::vector<std::filesystem::path>& roots);

// Component-wise prefix test used by is_in_workspace: repeated separators, "." components
// and a trailing separator do not count as components.
bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix);
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vemo::model
