/*
 * Holds the decoded form of a share record. A ShareProjection carries up to max_grants
 * ShareGrantProjection values, each naming a subject that is either a person key or a bearer link.
 * read_share reads max_bytes and max_grants as the caps for the raw record and its grants array.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/collab_types/file_conflict.hpp"

namespace vemo::model {

// The sharing grants of an item (user.vemo.share).

struct SharePerson {
  collab_types::Key32 person{};  // as listed in the trusted identity directory
  bool operator==(const SharePerson&) const = default;
};
// Carries no data: which alternative the variant holds is what marks a bearer link.
struct ShareBearerLink {
  bool operator==(const ShareBearerLink&) const = default;
};
using ShareSubject = std::variant<SharePerson, ShareBearerLink>;

enum class SharePermission { View, Edit };
enum class ShareGrantStatus { Active, Expired, Revoked, Exhausted };

struct ShareGrantProjection {
  std::string grant_id;  // a revoke needs it to parse as a UUID
  ShareSubject subject;
  SharePermission permission = SharePermission::View;
  // Empty when the record leaves out the key.
  std::optional<std::uint64_t> expires_at_ms;
  bool revoked = false;
  bool expired = false;
  bool used = false;
  bool exhausted = false;
  // Decoded from its own key, separately from the revoked, expired and exhausted flags.
  ShareGrantStatus status = ShareGrantStatus::Active;
  std::uint32_t redemptions = 0;
  // Empty when the record leaves out the key.
  std::optional<std::uint32_t> max_redemptions;

  bool operator==(const ShareGrantProjection&) const = default;
};

struct ShareProjection {
  static constexpr std::size_t max_bytes = 16384;
  static constexpr std::size_t max_grants = 32;

  std::uint16_t schema_version = 0;
  std::string record_id;
  std::uint64_t observed_at_ms = 0;
  std::vector<ShareGrantProjection> grants;

  bool operator==(const ShareProjection&) const = default;
};

std::optional<ShareProjection> read_share(std::string_view bytes);

}  // namespace vemo::model
