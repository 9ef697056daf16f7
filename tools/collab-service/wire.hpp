#pragma once

// The share service's messages and their compact binary form: fields in declaration order with
// no names or padding; unsigned integers as little-endian base-128 varints (at most 3, 5 and 10
// bytes for 16, 32 and 64 bits); one raw byte for a byte or a small enumeration; 0/1 for a
// boolean; an optional as 0, or 1 and the value; a choice as its index (varint) and the chosen
// variant's fields; texts, byte strings and UUIDs (16 bytes) as a varint length and the bytes;
// 32-byte keys raw; lists as a varint count and the elements.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace collab_service {

using Uuid = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;

// Frames: a 4-byte big-endian body length, then the body.
constexpr std::uint32_t max_frame_body = 131072;

enum class Permission : std::uint8_t { View = 0, Edit = 1 };

struct PersonShare {
  Uuid record_id{};
  Key person{};
  std::vector<Key> devices;
  Permission permission = Permission::View;
  std::optional<std::uint64_t> expires_at_ms;
};

struct LinkShare {
  Uuid record_id{};
  Permission permission = Permission::View;
  std::uint64_t expires_at_ms = 0;
  std::optional<std::uint32_t> max_uses;
};

struct RevokeGrant {
  Uuid grant_id{};
};

struct ShareRequest {
  std::uint16_t version = 0;
  std::variant<PersonShare, LinkShare, RevokeGrant> body;
};

enum class Delivery : std::uint8_t { Pending = 0, Delivered = 1 };

struct Shared {
  Uuid grant_id{};
  Uuid record_id{};
  Key recipient{};
  Permission permission = Permission::View;
  std::optional<std::uint64_t> expires_at_ms;
  Key device{};
  Delivery delivery = Delivery::Delivered;
};

struct Revoked {
  Uuid grant_id{};
  bool was_active = false;
};

struct Refused {
  std::uint8_t code = 0;
};

struct LinkCreated {
  std::string link;
};

using ShareResponse = std::variant<Shared, Revoked, Refused, LinkCreated>;

// Decodes a whole request body; bytes left over are an error.
tl::expected<ShareRequest, std::string> decode_request(const Bytes& body);
// The body of a response carrying `version` (what the service speaks: 2).
Bytes encode_response(const ShareResponse& response, std::uint16_t version = 2);

// For the log: the request as JSON (UUIDs as text, keys as lowercase hex).
nlohmann::json to_json(const ShareRequest& request);
nlohmann::json to_json(const ShareResponse& response);

std::string uuid_text(const Uuid& id);
std::optional<Uuid> parse_uuid(const std::string& text);
std::string hex(const std::uint8_t* data, std::size_t size);

}  // namespace collab_service
