#pragma once

// The scenario: what the service publishes for which paths, which requests it refuses and how
// its share service behaves. Read from a JSON file at start and again on SIGHUP.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "wire.hpp"

namespace collab_service {

inline constexpr const char* sync_attribute = "user.vemo.sync";
inline constexpr const char* availability_attribute = "user.vemo.availability";
inline constexpr const char* share_attribute = "user.vemo.share";
inline constexpr const char* history_attribute = "user.vemo.history";
inline constexpr const char* metadata_attribute = "user.vemo.metadata";
inline constexpr const char* record_id_attribute = "user.vemo.record-id";
inline constexpr const char* content_hash_attribute = "user.vemo.content-hash";
inline constexpr const char* pin_attribute = "user.vemo.pin";
inline constexpr const char* availability_control_attribute = "user.vemo.availability-control";
inline constexpr const char* history_control_attribute = "user.vemo.history-control";
inline constexpr const char* share_control_attribute = "user.vemo.share-control";
inline constexpr const char* merge_preflight_prefix = "user.vemo.merge-preflight.";
inline constexpr const char* history_preview_prefix = "user.vemo.history-preview.";
inline constexpr const char* service_namespace = "user.vemo.";

// One refusal: a control write to `path` (exact, or an fnmatch pattern: "*" is every path) of
// `attribute` ("*" or absent: every control attribute) with `value` (absent: any; for history
// requests the operation name) is answered with `error`.
struct RefusalRule {
  std::string path;
  std::string attribute;
  std::optional<std::string> value;
  int error = 0;
};

enum class ShareBehaviour {
  Normal,
  Refuse,
  Slow,
  WrongVariant,
  ZeroLength,
  OversizedLength,
  Truncated,
  TrailingBytes,
  Silent,
  Hang,  // reads the request and never answers: the connection stays open until the service stops
};

struct ShareSettings {
  ShareBehaviour behaviour = ShareBehaviour::Normal;
  std::uint8_t code = 1;                 // for Refuse
  std::chrono::milliseconds delay{0};    // for Slow
  Delivery delivery = Delivery::Delivered;
};

// What the service knows of one path.
struct Entry {
  // JSON records by attribute name; a JSON string is published as it stands (so that a test can
  // publish a malformed or oversized value), anything else as compact JSON.
  std::map<std::string, nlohmann::json> records;
  // Byte values by attribute name: the sync word, the record id, the content hash, extra records.
  std::map<std::string, std::string> raw;
  std::map<std::string, std::string> merge_preflight;  // conflict id (lowercase) -> value
  std::map<std::string, std::string> history_preview;  // version id (lowercase) -> text
};

struct Scenario {
  std::chrono::milliseconds retry_completes{1000};
  std::optional<std::string> share_socket;
  // Published in the root's user.vemo.share-control in place of the socket's path (to offer a
  // relative, empty or oversized value); the socket is still served.
  std::optional<std::string> share_control;
  ShareSettings share;
  std::map<std::string, Entry> files;  // by path relative to the root; "" is the root
  std::vector<RefusalRule> refuse;
  std::optional<nlohmann::json> actor;  // who this device's versions and resolutions are by
  std::vector<std::string> warnings;    // keys that were ignored
};

tl::expected<Scenario, std::string> parse_scenario(const nlohmann::json& document);
tl::expected<Scenario, std::string> read_scenario(const std::string& path);

// "a/b" for "/a/b/", "a/b" or "./a/b"; "" for the root. Paths with "." or ".." components
// inside are refused.
tl::expected<std::string, std::string> normalise_path(const std::string& path);

std::optional<int> errno_by_name(const std::string& name);
std::string errno_name(int error);

}  // namespace collab_service
