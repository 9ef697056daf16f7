/*
 * Decodes share requests from the compact binary form and encodes responses into it, with text and
 * JSON renderings for the log. A Reader walks a borrowed byte buffer with a cursor: each field
 * read advances it, and a truncated or out-of-range field yields an error string naming that
 * field. decode_request reads the version and request kind, then the chosen variant's fields
 * through person, link or uuid, and refuses leftover bytes. encode_response writes the version,
 * the variant index, then each field in declaration order through the put_ helpers. hex and
 * uuid_text turn keys and ids into readable text.
 */
#include "wire.hpp"

#include <cstdio>

namespace collab_service {
namespace {

// Holds only a reference to the bytes, so the buffer must outlive the Reader; every read checks
// what remains first, so m_pos never passes the end.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : m_bytes(bytes) {}

  bool at_end() const { return m_pos == m_bytes.size(); }
  std::size_t remaining() const { return m_bytes.size() - m_pos; }

  // Adds 7 bits per byte, low group first, and stops at the first byte whose 0x80 continuation bit
  // is clear; for example, 0xAC 0x02 gives 0x2C | (2 << 7) = 300. max_bytes bounds the length and
  // max_value the result, so for a u16 three bytes encoding 0x1FFFFF fail as out of range.
  tl::expected<std::uint64_t, std::string> varint(int max_bytes, std::uint64_t max_value, const char* what) {
    std::uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (at_end()) return tl::unexpected(std::string("end of message inside ") + what);
      const std::uint8_t byte = m_bytes[m_pos++];
      const std::uint64_t bits = byte & 0x7f;
      // The tenth byte of a 64-bit value carries only the top bit.
      if (i == 9 && bits > 1) return tl::unexpected(std::string(what) + " does not fit 64 bits");
      // At i == 9 the shift is 63, and the check above leaves at most one bit, so nothing is
      // shifted out.
      value |= bits << (7 * i);
      if ((byte & 0x80) == 0) {
        if (value > max_value) return tl::unexpected(std::string(what) + " is out of range");
        return value;
      }
    }
    return tl::unexpected(std::string(what) + " is longer than its width allows");
  }
  // Three bytes carry up to 21 bits, but max_value caps the value at 16 bits, so the cast loses
  // nothing.
  tl::expected<std::uint16_t, std::string> u16(const char* what) {
    return varint(3, 0xffff, what).map([](std::uint64_t v) { return static_cast<std::uint16_t>(v); });
  }
  tl::expected<std::uint32_t, std::string> u32(const char* what) {
    return varint(5, 0xffffffffu, what).map([](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
  }
  tl::expected<std::uint64_t, std::string> u64(const char* what) { return varint(10, UINT64_MAX, what); }

  tl::expected<std::uint8_t, std::string> byte(const char* what) {
    if (at_end()) return tl::unexpected(std::string("end of message inside ") + what);
    return m_bytes[m_pos++];
  }
  tl::expected<bool, std::string> flag(const char* what) {
    auto b = byte(what);
    if (!b) return tl::unexpected(b.error());
    if (*b > 1) return tl::unexpected(std::string(what) + " is neither 0 nor 1");
    return *b == 1;
  }
  // Checks the remaining length before copying, so copy_n never reads past the buffer.
  template <std::size_t N>
  tl::expected<std::array<std::uint8_t, N>, std::string> raw(const char* what) {
    if (remaining() < N) return tl::unexpected(std::string("end of message inside ") + what);
    std::array<std::uint8_t, N> out{};
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos), N, out.begin());
    m_pos += N;
    return out;
  }
  // The length is read as a full 64-bit varint and must be exactly 16, the same prefix that
  // put_uuid writes.
  tl::expected<Uuid, std::string> uuid(const char* what) {
    auto length = varint(10, UINT64_MAX, what);
    if (!length) return tl::unexpected(length.error());
    if (*length != 16) return tl::unexpected(std::string(what) + " is not 16 bytes long");
    return raw<16>(what);
  }
  // One raw byte; only 0 (View) and 1 (Edit) pass, so the cast always yields a declared
  // enumerator.
  tl::expected<Permission, std::string> permission() {
    auto b = byte("permission");
    if (!b) return tl::unexpected(b.error());
    if (*b > 1) return tl::unexpected("unknown permission " + std::to_string(*b));
    return static_cast<Permission>(*b);
  }

 private:
  const Bytes& m_bytes;
  std::size_t m_pos = 0;
};

// Emits the low 7 bits with the continuation bit while more remain; 300 becomes 0xAC 0x02, and
// zero becomes a single 0 byte.
void put_varint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

template <std::size_t N>
void put_raw(Bytes& out, const std::array<std::uint8_t, N>& data) {
  out.insert(out.end(), data.begin(), data.end());
}

void put_uuid(Bytes& out, const Uuid& id) {
  put_varint(out, id.size());
  put_raw(out, id);
}

// A presence byte, then the value only when present, matching what flag followed by u64 reads
// back.
void put_optional(Bytes& out, const std::optional<std::uint64_t>& value) {
  out.push_back(value ? 1 : 0);
  if (value) put_varint(out, *value);
}

// Every field of a request, in order; `T` is what the caller unwraps.
#define TRY(var, expr)                                          \
  auto var##_result = (expr);                                   \
  if (!var##_result) return tl::unexpected(var##_result.error()); \
  auto var = *var##_result

tl::expected<PersonShare, std::string> person(Reader& in) {
  PersonShare share;
  TRY(record, in.uuid("record id"));
  share.record_id = record;
  TRY(key, in.raw<32>("person key"));
  share.person = key;
  TRY(count, in.u64("device count"));
  // Each key takes 32 bytes: a count the message cannot hold is refused before reserving.
  if (count > in.remaining() / 32) return tl::unexpected(std::string("device count exceeds the message"));
  for (std::uint64_t i = 0; i < count; ++i) {
    TRY(device, in.raw<32>("device key"));
    share.devices.push_back(device);
  }
  TRY(permission, in.permission());
  share.permission = permission;
  TRY(has_expiry, in.flag("expiry presence"));
  // The expiry varint follows only when the presence byte was 1; with 0 the field stays empty.
  if (has_expiry) {
    TRY(expiry, in.u64("expiry"));
    share.expires_at_ms = expiry;
  }
  return share;
}

// Unlike a person share, a link's expiry is not optional and is read directly; only the use limit
// has a presence byte.
tl::expected<LinkShare, std::string> link(Reader& in) {
  LinkShare share;
  TRY(record, in.uuid("record id"));
  share.record_id = record;
  TRY(permission, in.permission());
  share.permission = permission;
  TRY(expiry, in.u64("expiry"));
  share.expires_at_ms = expiry;
  TRY(has_uses, in.flag("use limit presence"));
  if (has_uses) {
    TRY(uses, in.u32("use limit"));
    share.max_uses = uses;
  }
  return share;
}

// Any value other than Edit prints as View; decoding only ever produces the two declared values.
const char* permission_name(Permission p) { return p == Permission::Edit ? "Edit" : "View"; }

nlohmann::json optional_json(const std::optional<std::uint64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// Two lowercase digits per byte, high nibble first; a size of zero gives an empty string.
std::string hex(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Splits the 32 hex digits into groups of 8, 4, 4, 4 and 12.
std::string uuid_text(const Uuid& id) {
  const std::string h = hex(id.data(), id.size());
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Needs exactly 36 characters with hyphens at 8, 13, 18 and 23; every other pair of characters is
// read as one byte, in either case, filling all 16 bytes. Any other length, a misplaced hyphen or
// a non-hex character gives nullopt.
std::optional<Uuid> parse_uuid(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  Uuid out{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int value = 0;
    for (int half = 0; half < 2; ++half, ++i) {
      const char c = text[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || i == 8 || i == 13 || i == 18 || i == 23) return std::nullopt;
      value = value * 16 + digit;
    }
    out[k++] = static_cast<std::uint8_t>(value);
  }
  return out;
}

// Kinds 0, 1 and 2 follow the variant order of ShareRequest::body; the version is stored as read,
// without any check here.
tl::expected<ShareRequest, std::string> decode_request(const Bytes& body) {
  Reader in(body);
  ShareRequest request;
  TRY(version, in.u16("version"));
  request.version = version;
  TRY(variant, in.u32("request kind"));
  switch (variant) {
    case 0: {
      TRY(share, person(in));
      request.body = share;
      break;
    }
    case 1: {
      TRY(share, link(in));
      request.body = share;
      break;
    }
    case 2: {
      TRY(grant, in.uuid("grant id"));
      request.body = RevokeGrant{grant};
      break;
    }
    default:
      return tl::unexpected("unknown request kind " + std::to_string(variant));
  }
  // Refusing trailing bytes means a body with extra fields fails rather than being partly
  // accepted.
  if (!in.at_end()) return tl::unexpected(std::to_string(in.remaining()) + " bytes after the request");
  return request;
}

#undef TRY

// The variant index goes out as a varint: Shared 0, Revoked 1, Refused 2, LinkCreated 3.
Bytes encode_response(const ShareResponse& response, std::uint16_t version) {
  Bytes out;
  put_varint(out, version);
  put_varint(out, response.index());
  if (const auto* shared = std::get_if<Shared>(&response)) {
    put_uuid(out, shared->grant_id);
    put_uuid(out, shared->record_id);
    put_raw(out, shared->recipient);
    // Both enums hold values below 0x80, so put_varint writes one byte, the same as the single raw
    // byte the format uses for small enumerations.
    put_varint(out, static_cast<std::uint8_t>(shared->permission));
    put_optional(out, shared->expires_at_ms);
    put_raw(out, shared->device);
    put_varint(out, static_cast<std::uint8_t>(shared->delivery));
  } else if (const auto* revoked = std::get_if<Revoked>(&response)) {
    put_uuid(out, revoked->grant_id);
    // A boolean goes out as the raw byte 0 or 1, not through the varint writer.
    out.push_back(revoked->was_active ? 1 : 0);
  } else if (const auto* refused = std::get_if<Refused>(&response)) {
    out.push_back(refused->code);
  } else if (const auto* created = std::get_if<LinkCreated>(&response)) {
    // The link text is written as a length varint followed by its bytes.
    put_varint(out, created->link.size());
    out.insert(out.end(), created->link.begin(), created->link.end());
  }
  return out;
}

nlohmann::json to_json(const ShareRequest& request) {
  nlohmann::json out{{"version", request.version}};
  if (const auto* p = std::get_if<PersonShare>(&request.body)) {
    out["kind"] = "person";
    out["record_id"] = uuid_text(p->record_id);
    out["person"] = hex(p->person.data(), p->person.size());
    out["devices"] = nlohmann::json::array();
    for (const Key& device : p->devices) out["devices"].push_back(hex(device.data(), device.size()));
    out["permission"] = permission_name(p->permission);
    out["expires_at_ms"] = optional_json(p->expires_at_ms);
  } else if (const auto* l = std::get_if<LinkShare>(&request.body)) {
    out["kind"] = "link";
    out["record_id"] = uuid_text(l->record_id);
    out["permission"] = permission_name(l->permission);
    // A plain number, because a link share always carries an expiry.
    out["expires_at_ms"] = l->expires_at_ms;
    out["max_uses"] = l->max_uses ? nlohmann::json(*l->max_uses) : nlohmann::json(nullptr);
  } else if (const auto* r = std::get_if<RevokeGrant>(&request.body)) {
    out["kind"] = "revoke";
    out["grant_id"] = uuid_text(r->grant_id);
  }
  return out;
}

// The Shared form leaves out the recipient and device keys; the last return uses std::get because
// LinkCreated is the only alternative left.
nlohmann::json to_json(const ShareResponse& response) {
  if (const auto* s = std::get_if<Shared>(&response)) {
    return {{"kind", "shared"},
            {"grant_id", uuid_text(s->grant_id)},
            {"record_id", uuid_text(s->record_id)},
            {"permission", permission_name(s->permission)},
            {"expires_at_ms", optional_json(s->expires_at_ms)},
            {"delivery", s->delivery == Delivery::Delivered ? "delivered" : "pending"}};
  }
  if (const auto* r = std::get_if<Revoked>(&response))
    return {{"kind", "revoked"}, {"grant_id", uuid_text(r->grant_id)}, {"was_active", r->was_active}};
  if (const auto* f = std::get_if<Refused>(&response)) return {{"kind", "refused"}, {"code", f->code}};
  return {{"kind", "link"}, {"link", std::get<LinkCreated>(response).link}};
}

}  // namespace collab_service
