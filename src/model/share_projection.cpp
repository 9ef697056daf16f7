/*
 * Decodes a share record. read_share hands the bytes and the max_bytes cap to read_record with
 * decode_share as the decoder. decode_share checks the schema version and bounds the grants array.
 * Each grant is then decoded through the overloaded decode functions for subjects, permissions and
 * statuses, declared up front so calls made before their definitions can find them.
 */
#include "model/share_projection.hpp"

#include "platform/strict_json/object_reader.hpp"

namespace vemo::model {

using strict_json::ObjectReader;
using strict_json::UnknownKeys;
using strict_json::Value;

static bool decode(Value value, ShareSubject& out);
static bool decode(Value value, SharePermission& out);
static bool decode(Value value, ShareGrantStatus& out);
static bool decode(Value value, ShareGrantProjection& out);

// The subject is tagged by "kind": "person" also needs a "person" key, "bearer_link" reads nothing
// more, and any other kind fails. finish runs only after the chosen branch has read its fields.
static bool decode(Value value, ShareSubject& out) {
  auto r = ObjectReader::open(value);
  std::string kind;
  if (!r || !r->required("kind", kind)) return false;
  if (kind == "person") {
    SharePerson person;
    if (!r->required("person", person.person)) return false;
    out = person;
  } else if (kind == "bearer_link") {
    out = ShareBearerLink{};
  } else {
    return false;
  }
  return r->finish();
}

// The permission words are capitalized, unlike the lower-case status words below.
static bool decode(Value value, SharePermission& out) {
  static constexpr std::pair<std::string_view, SharePermission> words[] = {
      {"View", SharePermission::View},
      {"Edit", SharePermission::Edit},
  };
  return strict_json::decode_word(value, words, out);
}

static bool decode(Value value, ShareGrantStatus& out) {
  static constexpr std::pair<std::string_view, ShareGrantStatus> words[] = {
      {"active", ShareGrantStatus::Active},
      {"expired", ShareGrantStatus::Expired},
      {"revoked", ShareGrantStatus::Revoked},
      {"exhausted", ShareGrantStatus::Exhausted},
  };
  return strict_json::decode_word(value, words, out);
}

// expires_at_ms and max_redemptions may be absent; every other field is required. The flags and
// the status are taken as given and not checked against each other.
static bool decode(Value value, ShareGrantProjection& out) {
  auto r = ObjectReader::open(value);
  return r && r->required("grant_id", out.grant_id) && r->required("subject", out.subject) &&
         r->required("permission", out.permission) &&
         r->optional("expires_at_ms", out.expires_at_ms) && r->required("revoked", out.revoked) &&
         r->required("expired", out.expired) && r->required("used", out.used) &&
         r->required("exhausted", out.exhausted) && r->required("status", out.status) &&
         r->required("redemptions", out.redemptions) &&
         r->optional("max_redemptions", out.max_redemptions) && r->finish();
}

static bool decode_share(Value value, ShareProjection& out) {
  auto r = ObjectReader::open(value);
  // The version is checked first, so a record of another schema fails before its grants are
  // examined.
  if (!r || !r->required("schema_version", out.schema_version)) return false;
  if (out.schema_version != 1) return false;
  // Bound the work before decoding the grants.
  const auto grants = r->find("grants");
  // The grants are counted before any is decoded, so a 33rd grant fails the record without
  // decoding the others.
  if (!grants || grants->kind() != strict_json::TokenKind::BeginArray ||
      grants->element_count() > ShareProjection::max_grants)
    return false;
  return r->required("record_id", out.record_id) &&
         r->required("observed_at_ms", out.observed_at_ms) && decode(*grants, out.grants) &&
         r->finish();
}

std::optional<ShareProjection> read_share(std::string_view bytes) {
  return strict_json::read_record<ShareProjection>(bytes, ShareProjection::max_bytes,
                                                   decode_share);
}

}  // namespace vemo::model
