/*
 * Encodes share requests and decodes service answers in the collab compact format, and turns the
 * caller's ShareOptions into a request. Each message starts with a u16 version and a choice giving
 * the variant, then that variant's fields in a fixed order. Option checks report i18n keys that
 * the client translates; expiry times are absolute milliseconds since the Unix epoch.
 */
#include "sharing/share_messages.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace vemo::sharing {

namespace {

using collab::CompactReader;
using collab::CompactWriter;

// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr std::uint64_t day_ms = 86'400'000;

// Caps at the largest uint64 instead of wrapping, e.g. max - 5 plus 10 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Reads a value the service sends as a two-valued choice: its index, 0 or 1.
tl::expected<std::uint8_t, std::string> two_valued(CompactReader& reader, const char* what) {
  // Any choice index above 1 is rejected with a message naming the field.
  auto index = reader.choice();
  if (!index) return tl::unexpected(index.error());
  if (*index > 1) return tl::unexpected(std::string(what) + " is neither 0 nor 1");
  return static_cast<std::uint8_t>(*index);
}

// An absent value is a success holding nullopt, not an error.
tl::expected<std::optional<std::uint64_t>, std::string> optional_u64(CompactReader& reader) {
  auto present = reader.optional_tag();
  if (!present) return tl::unexpected(present.error());
  if (!*present) return std::optional<std::uint64_t>();
  return reader.u64().map([](std::uint64_t v) { return std::optional<std::uint64_t>(v); });
}

// The fields are read in wire order: grant, record, recipient, permission, optional expiry,
// device, delivery. The first failing read ends decoding with its error.
tl::expected<SharedResponse, std::string> decode_shared(CompactReader& reader) {
  SharedResponse out;
  auto grant = reader.uuid();
  if (!grant) return tl::unexpected(grant.error());
  out.grant_id = *grant;
  auto record = reader.uuid();
  if (!record) return tl::unexpected(record.error());
  out.record_id = *record;
  auto recipient = reader.fixed32();
  if (!recipient) return tl::unexpected(recipient.error());
  out.recipient = *recipient;
  auto permission = two_valued(reader, "permission");
  if (!permission) return tl::unexpected(permission.error());
  out.permission = static_cast<SharePermission>(*permission);
  auto expiry = optional_u64(reader);
  if (!expiry) return tl::unexpected(expiry.error());
  out.expires_at_ms = *expiry;
  auto device = reader.fixed32();
  if (!device) return tl::unexpected(device.error());
  out.device = *device;
  auto delivery = two_valued(reader, "delivery");
  if (!delivery) return tl::unexpected(delivery.error());
  out.delivery = static_cast<ShareDelivery>(*delivery);
  return out;
}

}  // namespace

// The choice written is the request variant's index, so the order of ShareRequest's alternatives
// is the wire numbering.
tl::expected<std::string, std::string> encode_share_request(const ShareRequest& request) {
  CompactWriter writer;
  writer.u16(share_protocol_version);
  writer.choice(static_cast<std::uint32_t>(request.index()));
  if (const auto* person = std::get_if<PersonShareRequest>(&request)) {
    writer.uuid(person->record_id);
    // The device list is written as a count followed by that many 32-byte keys.
    writer.fixed32(person->person);
    writer.list_count(person->devices.size());
    for (const Key& device : person->devices) writer.fixed32(device);
    writer.byte(static_cast<std::uint8_t>(person->permission));
    writer.optional_tag(person->expires_at_ms.has_value());
    if (person->expires_at_ms) writer.u64(*person->expires_at_ms);
  } else if (const auto* link = std::get_if<LinkShareRequest>(&request)) {
    writer.uuid(link->record_id);
    writer.byte(static_cast<std::uint8_t>(link->permission));
    writer.u64(link->expires_at_ms);
    writer.optional_tag(link->max_uses.has_value());
    if (link->max_uses) writer.u32(*link->max_uses);
  } else {
    writer.uuid(std::get<RevokeRequest>(request).grant_id);
  }
  return std::move(writer).finish();
}

tl::expected<ShareResponse, std::string> decode_share_response(CompactReader& reader) {
  // The version is read and must be present, but its value is not compared.
  if (auto version = reader.u16(); !version) return tl::unexpected(version.error());
  auto variant = reader.choice();
  if (!variant) return tl::unexpected(variant.error());
  // 0 is shared, 1 revoked, 2 refused with a one-byte code, 3 a link; any other index is an error.
  switch (*variant) {
    case 0:
      return decode_shared(reader).map([](SharedResponse r) { return ShareResponse(std::move(r)); });
    case 1: {
      auto grant = reader.uuid();
      if (!grant) return tl::unexpected(grant.error());
      auto was_active = reader.boolean();
      if (!was_active) return tl::unexpected(was_active.error());
      return ShareResponse(RevokedResponse{*grant, *was_active});
    }
    case 2:
      return reader.byte().map([](std::uint8_t code) { return ShareResponse(RefusedResponse{code}); });
    case 3:
      return reader.text().map([](std::string link) { return ShareResponse(LinkResponse{std::move(link)}); });
    default:
      return tl::unexpected("unknown response variant " + std::to_string(*variant));
  }
}

// A refusal answers any request. Otherwise index 0 (person) needs Shared, 1 (link) needs Link, and
// any other index needs Revoked.
bool answers(const ShareRequest& request, const ShareResponse& response) {
  if (std::holds_alternative<RefusedResponse>(response)) return true;
  switch (request.index()) {
    case 0: return std::holds_alternative<SharedResponse>(response);
    case 1: return std::holds_alternative<LinkResponse>(response);
    default: return std::holds_alternative<RevokedResponse>(response);
  }
}

// With now_ms = 1000: Day gives 86401000, Week adds 604800000 and Month adds 2592000000 (thirty
// days).
std::optional<std::uint64_t> expiry_time(ShareExpiry expiry, std::uint64_t now_ms) {
  switch (expiry) {
    case ShareExpiry::Day: return saturating_add(now_ms, day_ms);
    case ShareExpiry::Week: return saturating_add(now_ms, 7 * day_ms);
    case ShareExpiry::Month: return saturating_add(now_ms, 30 * day_ms);
    case ShareExpiry::Never: return std::nullopt;
  }
  // Reached only for a value outside the enum's named cases.
  return std::nullopt;
}

std::uint64_t share_clock_now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock before the epoch counts as 0.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Link shares and person shares have different rules, chosen by options.link; each refusal is a
// translation key.
tl::expected<ShareRequest, std::string> build_share_request(const Uuid& record_id, const ShareOptions& options,
                                                            std::uint64_t now_ms) {
  const auto expires = expiry_time(options.expiry, now_ms);
  if (options.link) {
    // A link is for anyone holding it, so devices are refused, and it must expire.
    if (!options.devices.empty()) return tl::unexpected(std::string("files-share-invalid-options"));
    if (!expires) return tl::unexpected(std::string("files-share-link-needs-expiry"));
    // One is sent as a limit of 1; Bounded must lie in 2..max_link_uses; None is refused, so every
    // link has a limit.
    std::uint32_t limit = 0;
    switch (options.uses.kind) {
      case ShareUses::Kind::One:
        limit = 1;
        break;
      case ShareUses::Kind::Bounded:
        // A single use is expressed as One; a bounded count starts at two.
        if (options.uses.count < 2 || options.uses.count > max_link_uses)
          return tl::unexpected(std::string("files-share-invalid-uses"));
        limit = options.uses.count;
        break;
      case ShareUses::Kind::None:
        return tl::unexpected(std::string("files-share-invalid-uses"));
    }
    return ShareRequest(LinkShareRequest{record_id, options.permission, *expires, limit});
  }
  // Duplicates are removed before the count is checked: {B, A, B} becomes {A, B}, which counts as
  // two devices against max_share_devices.
  std::vector<Key> devices = options.devices;
  std::sort(devices.begin(), devices.end());
  devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
  // A person share takes no use count and needs at least one distinct device.
  if (options.uses.kind != ShareUses::Kind::None || devices.empty() || devices.size() > max_share_devices)
    return tl::unexpected(std::string("files-share-invalid-options"));
  return ShareRequest(PersonShareRequest{record_id, options.person_key, std::move(devices), options.permission, expires});
}

// The options share_link sends: View only, one use, expiring a day after now.
ShareOptions one_time_link_options() {
  ShareOptions options;
  options.link = true;
  options.uses = ShareUses::one();
  options.permission = SharePermission::View;
  options.expiry = ShareExpiry::Day;
  return options;
}

}  // namespace vemo::sharing
