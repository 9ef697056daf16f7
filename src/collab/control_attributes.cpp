/*
 * Writes requests to the collaboration service and reads its answers through extended attributes
 * of files. History requests are built as JSON, checked for size and written to the history
 * control attribute. Merge-preflight and history-preview results are read from attributes named by
 * a prefix plus the id they answer. The share service's socket path is read from the deepest
 * workspace root that contains a given path. Failures become catalog texts for the user or an
 * empty optional.
 */
#include "collab/control_attributes.hpp"

#include <nlohmann/json.hpp>

#include "i18n/catalog.hpp"
#include "model/workspace_roots.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/xattr.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::collab {

tl::expected<void, int> write_control_attribute(const std::filesystem::path& path,
                                                std::string_view name, std::string_view value) {
  // Creates the attribute or replaces its existing value. The error is the code that callers turn
  // into text with os::os_error_text.
  return os::set_xattr(path.c_str(), std::string(name).c_str(), value, os::SetMode::CreateOrReplace);
}

namespace {

// Values outside the enumerators fall back to "KeepCurrent".
std::string_view strategy_word(collab_types::ConflictStrategy strategy) {
  using collab_types::ConflictStrategy;
  switch (strategy) {
    case ConflictStrategy::KeepCurrent: return "KeepCurrent";
    case ConflictStrategy::UseOther: return "UseOther";
    case ConflictStrategy::KeepBoth: return "KeepBoth";
    case ConflictStrategy::Merge: return "Merge";
  }
  return "KeepCurrent";
}

// The id's text form follows the prefix directly, with no separator.
std::string result_attribute(std::string_view prefix, const Uuid& id) {
  return std::string(prefix) + id.to_string();
}

}  // namespace

// A restore carries only the version id. A conflict resolution carries the conflict id, the
// strategy word and the version id; the else branch reads any operation that is not a restore as
// ResolveConflict with std::get.
tl::expected<std::string, std::string> history_request_json(const HistoryControlRequest& request) {
  // ordered_json keeps the keys in insertion order, which is the order the service expects.
  nlohmann::ordered_json operation;
  if (const auto* restore = std::get_if<RestoreVersion>(&request.operation)) {
    operation["operation"] = "restore";
    operation["version_id"] = restore->version_id.to_string();
  } else {
    const auto& resolve = std::get<ResolveConflict>(request.operation);
    operation["operation"] = "resolve_conflict";
    operation["conflict_id"] = resolve.conflict_id.to_string();
    operation["strategy"] = strategy_word(resolve.strategy);
    operation["version_id"] = resolve.version_id.to_string();
  }
  nlohmann::ordered_json root;
  // schema_version comes before the operation object in the output.
  root["schema_version"] = 1;
  root["operation"] = std::move(operation);
  // dump() can throw for values it cannot serialise, and the exception text becomes the error
  // instead of escaping.
  try {
    return root.dump();
  } catch (const nlohmann::json::exception& error) {
    return tl::unexpected(std::string(error.what()));
  }
}

tl::expected<void, std::string> write_history_request(const std::filesystem::path& path,
                                                      std::string_view encoded,
                                                      HistoryRequestKind kind) {
  const bool restore = kind == HistoryRequestKind::Restore;
  // Oversized bodies are refused before any write. Restore and conflict requests get different
  // messages for each failure.
  if (encoded.size() > max_history_request_bytes) {
    return tl::unexpected(i18n::tr(restore ? "files-history-request-too-large"
                                           : "files-conflict-request-too-large"));
  }
  auto written = write_control_attribute(path, control_attr::history_control, encoded);
  if (!written) {
    return tl::unexpected(i18n::tr_args(
        restore ? "files-history-restore-failed" : "files-conflict-resolve-failed",
        {{"error", os::os_error_text(written.error())}}));
  }
  return {};
}

// Encodes and writes in one call; an encoding failure gives a kind-specific message without
// touching the file.
tl::expected<void, std::string> encode_history_request(const std::filesystem::path& path,
                                                       const HistoryControlRequest& request,
                                                       HistoryRequestKind kind) {
  auto encoded = history_request_json(request);
  if (!encoded) {
    return tl::unexpected(i18n::tr(kind == HistoryRequestKind::Restore ? "files-history-encode-failed"
                                                                       : "files-conflict-encode-failed"));
  }
  return write_history_request(path, *encoded, kind);
}

std::optional<MergePreflightProjectionV1> read_merge_preflight(const std::filesystem::path& path,
                                                               const Uuid& conflict_id) {
  std::string value;
  const std::string name = result_attribute(control_attr::merge_preflight_prefix, conflict_id);
  // The read is capped at the projection's max_bytes, and a failed read gives nullopt. Otherwise
  // the text goes to parse_merge_preflight along with the expected conflict id.
  if (!os::get_xattr(path.c_str(), name.c_str(), MergePreflightProjectionV1::max_bytes, value)) {
    return std::nullopt;
  }
  return parse_merge_preflight(value, conflict_id);
}

std::optional<std::string> read_history_preview(const std::filesystem::path& path,
                                                const Uuid& version_id) {
  std::string value;
  const std::string name = result_attribute(control_attr::history_preview_prefix, version_id);
  if (!os::get_xattr(path.c_str(), name.c_str(), max_history_preview_bytes, value)) return std::nullopt;
  // A value that contains a NUL or is not valid UTF-8 is dropped rather than shown.
  if (value.find('\0') != std::string::npos || !text::is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> share_service_path(const std::filesystem::path& path,
                                                        const std::vector<std::filesystem::path>& roots) {
  // The longest matching root wins: with roots /w and /w/team, a path under /w/team chooses
  // /w/team. When two roots have the same length, the later one is kept because of >=.
  const std::filesystem::path* chosen = nullptr;
  for (const auto& root : roots) {
    if (!model::starts_with_components(path, root)) continue;
    if (!chosen || root.native().size() >= chosen->native().size()) chosen = &root;
  }
  if (!chosen) return std::nullopt;

  std::string value;
  // The attribute is read from the chosen root, not from the path itself.
  if (!os::get_xattr(chosen->c_str(), control_attr::share_control, max_share_control_bytes, value)) {
    return std::nullopt;
  }
  // An empty value, one that contains a NUL or one that is not valid UTF-8 gives no path.
  if (value.empty() || value.find('\0') != std::string::npos || !text::is_valid_utf8(value)) {
    return std::nullopt;
  }
  std::filesystem::path socket(value);
  // Only absolute socket paths are accepted, so the result never depends on the working directory.
  if (!socket.is_absolute()) return std::nullopt;
  return socket;
}

}  // namespace vemo::collab
