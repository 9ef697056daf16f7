#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "collab/merge_preflight.hpp"
#include "platform/collab_types/file_conflict.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::collab {

// Files asks the collaboration service for changes by writing short values to attributes of
// the file concerned; the service intercepts the write, so a successful write means the
// request was accepted and a failed one is the service's refusal. Results the service
// computes on demand are read from attributes whose name ends in a request id. Every
// attribute is written and read on the path itself, never through a final symbolic link.
namespace control_attr {
inline constexpr const char* pin = "user.vemo.pin";
inline constexpr const char* availability_control = "user.vemo.availability-control";
inline constexpr const char* history_control = "user.vemo.history-control";
inline constexpr const char* share_control = "user.vemo.share-control";
inline constexpr std::string_view merge_preflight_prefix = "user.vemo.merge-preflight.";
inline constexpr std::string_view history_preview_prefix = "user.vemo.history-preview.";
}  // namespace control_attr

inline constexpr std::size_t max_history_request_bytes = 1024;
inline constexpr std::size_t max_history_preview_bytes = 49152;
inline constexpr std::size_t max_share_control_bytes = 4096;

// Sets `name` of `path` itself to `value`, creating or replacing it. The error is the errno
// of the write; os_error_text describes it.
tl::expected<void, int> write_control_attribute(const std::filesystem::path& path,
                                                std::string_view name, std::string_view value);

// Make a version current again, as a new history entry.
struct RestoreVersion {
  Uuid version_id;
};

// Resolve one conflict of the file with `strategy`, keeping `version_id`.
struct ResolveConflict {
  Uuid conflict_id;
  collab_types::ConflictStrategy strategy = collab_types::ConflictStrategy::KeepCurrent;
  Uuid version_id;
};

struct HistoryControlRequest {
  std::variant<RestoreVersion, ResolveConflict> operation;
};

// Which words a failed history request is reported with.
enum class HistoryRequestKind { Restore, Conflict };

// The request as the service reads it: compact JSON, keys in a fixed order, the operation's
// tag first, UUIDs lowercase and hyphenated. The error is the encoder's description.
tl::expected<std::string, std::string> history_request_json(const HistoryControlRequest& request);

// Writes already encoded request bytes to the history control attribute of `path`. Bytes
// beyond max_history_request_bytes are never written. The error is the finished message.
tl::expected<void, std::string> write_history_request(const std::filesystem::path& path,
                                                      std::string_view encoded,
                                                      HistoryRequestKind kind);

// Encodes `request` and writes it to `path`. The error is the finished message for `kind`.
tl::expected<void, std::string> encode_history_request(const std::filesystem::path& path,
                                                       const HistoryControlRequest& request,
                                                       HistoryRequestKind kind);

// The service's merge check for one conflict of `path`, or nothing when it is absent,
// unreadable, oversized or invalid.
std::optional<MergePreflightProjectionV1> read_merge_preflight(const std::filesystem::path& path,
                                                               const Uuid& conflict_id);

// The text preview of one version of `path`, or nothing when it is absent, unreadable,
// longer than max_history_preview_bytes, not UTF-8 or contains a NUL. Invalid text is never
// repaired: a preview that is not exactly what the service published is no preview.
std::optional<std::string> read_history_preview(const std::filesystem::path& path,
                                                 const Uuid& version_id);

// The socket path of the share service responsible for `path`: the share-control attribute
// of the innermost workspace root holding it (the later root when two are equally long).
// Nothing when no root holds the path, or the value is absent, unreadable, empty, longer
// than max_share_control_bytes, not UTF-8, not absolute or contains a NUL (the kernel would
// cut the path there and reach another socket).
std::optional<std::filesystem::path> share_service_path(const std::filesystem::path& path,
                                                        const std::vector<std::filesystem::path>& roots);

}  // namespace vemo::collab
