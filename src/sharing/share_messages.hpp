#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "collab/compact_encoding.hpp"
#include "platform/uuid/uuid.hpp"

namespace vemo::sharing {

// The share service's messages (protocol version 2) and the options a user picks for a new
// share. Requests and responses are one compact-encoded body each: a 16-bit version, then one
// choice among the variants below, fields in the order declared here.

using Key = std::array<std::uint8_t, 32>;

inline constexpr std::uint16_t share_protocol_version = 2;

enum class SharePermission : std::uint8_t { View = 0, Edit = 1 };
enum class ShareExpiry : std::uint8_t { Day = 0, Week = 1, Month = 2, Never = 3 };

// How often a link may be redeemed: once, up to `count` times, or without limit. Links need a
// limit; person shares have none.
struct ShareUses {
  enum class Kind { One, Bounded, None };
  Kind kind = Kind::None;
  std::uint32_t count = 0;  // for Bounded
  static ShareUses one() { return {Kind::One, 1}; }
  static ShareUses bounded(std::uint32_t n) { return {Kind::Bounded, n}; }
  static ShareUses none() { return {Kind::None, 0}; }
  bool operator==(const ShareUses&) const = default;
};

// What the user chose for a new share.
struct ShareOptions {
  std::vector<Key> devices;  // the recipient's certified devices; empty for a link
  ShareUses uses;
  bool link = false;
  Key person_key{};  // unused for a link
  SharePermission permission = SharePermission::View;
  ShareExpiry expiry = ShareExpiry::Day;
  bool operator==(const ShareOptions&) const = default;
};

inline constexpr std::uint32_t max_link_uses = 1000;
inline constexpr std::size_t max_share_devices = 32;

// Requests.
struct PersonShareRequest {
  Uuid record_id;
  Key person{};
  std::vector<Key> devices;  // sorted bytewise, no duplicates
  SharePermission permission = SharePermission::View;
  std::optional<std::uint64_t> expires_at_ms;
  bool operator==(const PersonShareRequest&) const = default;
};
struct LinkShareRequest {
  Uuid record_id;
  SharePermission permission = SharePermission::View;
  std::uint64_t expires_at_ms = 0;
  std::optional<std::uint32_t> max_uses;
  bool operator==(const LinkShareRequest&) const = default;
};
struct RevokeRequest {
  Uuid grant_id;
  bool operator==(const RevokeRequest&) const = default;
};
using ShareRequest = std::variant<PersonShareRequest, LinkShareRequest, RevokeRequest>;

// Responses.
enum class ShareDelivery : std::uint8_t { Pending = 0, Delivered = 1 };
struct SharedResponse {
  Uuid grant_id;
  Uuid record_id;
  Key recipient{};
  SharePermission permission = SharePermission::View;
  std::optional<std::uint64_t> expires_at_ms;
  Key device{};
  ShareDelivery delivery = ShareDelivery::Pending;
  bool operator==(const SharedResponse&) const = default;
};
struct RevokedResponse {
  Uuid grant_id;
  bool was_active = false;
  bool operator==(const RevokedResponse&) const = default;
};
struct RefusedResponse {
  std::uint8_t code = 0;
  bool operator==(const RefusedResponse&) const = default;
};
struct LinkResponse {
  std::string link;
  bool operator==(const LinkResponse&) const = default;
};
using ShareResponse = std::variant<SharedResponse, RevokedResponse, RefusedResponse, LinkResponse>;

// The body of a request. The error is the encoder's description.
tl::expected<std::string, std::string> encode_share_request(const ShareRequest& request);

// Reads one response record (its version is read, not checked). The caller checks that the
// reader is then used up.
tl::expected<ShareResponse, std::string> decode_share_response(collab::CompactReader& reader);

// Whether `response` is an answer to `request` at all. A refusal answers every request.
bool answers(const ShareRequest& request, const ShareResponse& response);

// When a share made at `now_ms` with `expiry` ends (saturating), or nothing for Never.
std::optional<std::uint64_t> expiry_time(ShareExpiry expiry, std::uint64_t now_ms);

// Milliseconds since the Unix epoch; 0 when the clock is before it.
std::uint64_t share_clock_now_ms();

// Checks `options` and turns them into the request for `record_id`. The error is the catalog
// id of the reason (options that cannot be combined, a link without expiry or use limit).
tl::expected<ShareRequest, std::string> build_share_request(const Uuid& record_id, const ShareOptions& options,
                                                            std::uint64_t now_ms);

// The options of a one-time link: View, a day, one use.
ShareOptions one_time_link_options();

}  // namespace vemo::sharing
