/*
 * Turns the desktop's trusted identity projection text into version-1 or version-2 records, and
 * checks a version-2 record's keys, names and device certificates. parse_projection parses strict
 * JSON, then walks the tree with one RecordReader, which refuses unknown keys, tracks the path to
 * the current member and keeps only the first failure as a path-prefixed message. The read_*
 * functions each decode one kind of record through that reader. validate runs on an already parsed
 * record and stops at its first failure; device certificates are verified over the bytes
 * device_cert_signed_bytes builds.
 */
#include "platform/identity/trusted_identity_projection.hpp"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <initializer_list>

#include "platform/strict_json/decode.hpp"
#include "platform/strict_json/document.hpp"
#include "platform/strict_json/object_reader.hpp"

namespace vemo::identity {

using strict_json::ObjectReader;
using strict_json::TokenKind;
using strict_json::Value;

namespace {

// The largest projection worth parsing; the desktop's directory is far smaller.
constexpr std::size_t max_projection_bytes = 1 << 20;

// Reads one record while remembering where it is, so that the first failure can say which
// member of which element was wrong.
class RecordReader {
 public:
  // Empty until the first fail; parse_projection returns it only when reading failed.
  const std::string& error() const { return m_error; }

  // Returns false so callers can write `return fail(...)` or `decode(...) || fail(...)`; only the
  // first failure is kept, later ones leave it unchanged.
  bool fail(std::string_view what) {
    if (m_error.empty())
      m_error = m_path.empty() ? std::string(what) : m_path + ": " + std::string(what);
    return false;
  }

  // Opens an object whose members must all be among `known`.
  std::optional<ObjectReader> open(Value value, std::initializer_list<std::string_view> known) {
    if (value.kind() != TokenKind::BeginObject) {
      fail("expected an object");
      return std::nullopt;
    }
    auto reader = ObjectReader::open(value);
    // An empty reader here is reported as a repeated key, the only open failure this reader
    // expects once the kind is known to be an object.
    if (!reader) {
      fail("an object names a key twice");
      return std::nullopt;
    }
    const auto& doc = value.document();
    // Keys and values alternate from the token after the opening brace; i is a key and Value(doc,
    // i + 1).end() skips its whole value, nested or not, to the next key.
    for (std::uint32_t i = value.index() + 1; i < value.token().end; i = Value(doc, i + 1).end()) {
      const std::string& key = doc.token(i).text;
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        fail("unknown key \"" + key + "\"");
        return std::nullopt;
      }
    }
    return reader;
  }

  // The value of `key`, decoded by `read(value, out)`; absence is an error.
  template <class Read>
  bool member(ObjectReader& object, std::string_view key, Read&& read) {
    const auto value = object.find(key);
    if (!value) return fail("missing key \"" + std::string(key) + "\"");
    // Pushing before read and popping after lets nested failures carry this key; popping even on
    // failure is harmless because fail already copied the path.
    const std::size_t mark = push(key);
    const bool ok = read(*value);
    pop(mark);
    return ok;
  }

  // For a single decodable member: a decode failure means wrong type or out of range, and
  // `expected` becomes the message.
  template <class T>
  bool plain(ObjectReader& object, std::string_view key, T& out, std::string_view expected) {
    return member(object, key,
                  [&](Value v) { return strict_json::decode(v, out) || fail(expected); });
  }

  // Clears `out` first; the index in the path is out.size() before the push, so the first element
  // is "[0]" and the path reads "humans[0].display_name". After a failure the remaining elements
  // are skipped and `out` stays partial.
  template <class T, class Read>
  bool array(Value value, std::vector<T>& out, Read&& read) {
    if (value.kind() != TokenKind::BeginArray) return fail("expected an array");
    out.clear();
    bool ok = true;
    value.for_each_element([&](Value element) {
      if (!ok) return;
      const std::size_t mark = m_path.size();
      // No dot before the bracket; push adds the dot only before a key.
      m_path += "[" + std::to_string(out.size()) + "]";
      T item{};
      ok = read(element, item);
      m_path.resize(mark);
      out.push_back(std::move(item));
    });
    return ok;
  }

 private:
  std::size_t push(std::string_view key) {
    const std::size_t mark = m_path.size();
    if (!m_path.empty()) m_path += '.';
    m_path += key;
    return mark;
  }
  void pop(std::size_t mark) { m_path.resize(mark); }

  std::string m_path;
  std::string m_error;
};

constexpr std::string_view expected_key = "expected an array of 32 integers 0–255";

// All four flags are required; && stops at the first missing or mistyped one, so that one is
// reported.
bool read_capabilities(RecordReader& r, Value value, DeviceCapabilities& out) {
  auto o = r.open(value, {"can_own_workspaces", "can_admit_devices", "can_act_as_host",
                          "can_read_all_workspaces"});
  return o && r.plain(*o, "can_own_workspaces", out.can_own_workspaces, "expected a boolean") &&
         r.plain(*o, "can_admit_devices", out.can_admit_devices, "expected a boolean") &&
         r.plain(*o, "can_act_as_host", out.can_act_as_host, "expected a boolean") &&
         r.plain(*o, "can_read_all_workspaces", out.can_read_all_workspaces, "expected a boolean");
}

bool read_signature(RecordReader& r, Value value, Signature& out) {
  std::vector<std::uint8_t> bytes;
  // Decoded as a vector first so a wrong length can be reported with its count, e.g. 63 elements
  // gives "expected 64-byte signature, got 63".
  if (!strict_json::decode(value, bytes)) return r.fail("expected an array of integers 0–255");
  if (bytes.size() != out.size())
    return r.fail("expected 64-byte signature, got " + std::to_string(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

bool read_cert(RecordReader& r, Value value, DeviceCert& out) {
  auto o = r.open(value, {"user_public_key", "device_public_key", "device_label", "capabilities",
                          "issued_at_ns", "expires_at_ns", "signature"});
  if (!o) return false;
  // Members are read in record order and the first failure ends the certificate.
  if (!r.plain(*o, "user_public_key", out.user_public_key, expected_key) ||
      !r.plain(*o, "device_public_key", out.device_public_key, expected_key) ||
      !r.plain(*o, "device_label", out.device_label, "expected a string") ||
      !r.member(*o, "capabilities",
                [&](Value v) { return read_capabilities(r, v, out.capabilities); }) ||
      !r.plain(*o, "issued_at_ns", out.issued_at_ns, "expected an unsigned 64-bit integer"))
    return false;
  // May be absent or null: both mean the certificate never expires.
  if (o->find("expires_at_ns") && !r.plain(*o, "expires_at_ns", out.expires_at_ns,
                                           "expected an unsigned 64-bit integer or null"))
    return false;
  return r.member(*o, "signature", [&](Value v) { return read_signature(r, v, out.signature); });
}

// A device is an object holding only its certificate.
bool read_device(RecordReader& r, Value value, GovernedDeviceIdentityV2& out) {
  auto o = r.open(value, {"certificate"});
  return o &&
         r.member(*o, "certificate", [&](Value v) { return read_cert(r, v, out.certificate); });
}

// Overloaded by record type; the generic lambda in parse_projection picks V1 or V2 from the
// element type of `humans`.
bool read_human(RecordReader& r, Value value, GovernedHumanIdentityV1& out) {
  auto o = r.open(value, {"root_public_key", "display_name"});
  return o && r.plain(*o, "root_public_key", out.root_public_key, expected_key) &&
         r.plain(*o, "display_name", out.display_name, "expected a string");
}

bool read_human(RecordReader& r, Value value, GovernedHumanIdentityV2& out) {
  auto o = r.open(value, {"root_public_key", "display_name", "devices"});
  return o && r.plain(*o, "root_public_key", out.root_public_key, expected_key) &&
         r.plain(*o, "display_name", out.display_name, "expected a string") &&
         r.member(*o, "devices", [&](Value v) {
           return r.array(v, out.devices, [&](Value d, GovernedDeviceIdentityV2& device) {
             return read_device(r, d, device);
           });
         });
}

// One Document per thread is reused, so each parse on a thread overwrites the previous tree.
template <class Projection>
tl::expected<Projection, std::string> parse_projection(std::string_view bytes) {
  // At most 1 << 20 = 1,048,576 bytes; exactly that many still parses.
  if (bytes.size() > max_projection_bytes)
    return tl::unexpected(std::string("the text is too long"));
  thread_local strict_json::Document document;
  if (!document.parse(bytes))
    return tl::unexpected(std::string(
        "not strict JSON: a syntax error, a byte-order mark, or nesting deeper than 512"));
  RecordReader r;
  Projection out;
  // schema_version is only read here, not compared; a record whose version does not match is
  // refused later by validate.
  auto o = r.open(document.root(), {"schema_version", "humans"});
  const bool ok =
      o &&
      r.plain(*o, "schema_version", out.schema_version, "expected an unsigned 32-bit integer") &&
      r.member(*o, "humans", [&](Value v) {
        return r.array(v, out.humans,
                       [&](Value h, auto& human) { return read_human(r, h, human); });
      });
  if (!ok) return tl::unexpected(r.error());
  return out;
}

// E.g. kind, 3, "x" gives text "humans[3]: x"; device_error with device 1 gives
// "humans[3].devices[1]: x".
TrustedIdentityProjectionError error(TrustedIdentityProjectionError::Kind kind, std::size_t human,
                                     std::string_view what) {
  return {kind, "humans[" + std::to_string(human) + "]: " + std::string(what)};
}

TrustedIdentityProjectionError device_error(TrustedIdentityProjectionError::Kind kind,
                                            std::size_t human, std::size_t device,
                                            std::string_view what) {
  return {kind, "humans[" + std::to_string(human) + "].devices[" + std::to_string(device) +
                    "]: " + std::string(what)};
}

// Least significant byte first: 0x0102 becomes 02 01 00 00 00 00 00 00.
void append_u64(std::string& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

template <std::size_t N>
void append_bytes(std::string& out, const std::array<std::uint8_t, N>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The curve and signature calls need no randomness, but libsodium asks to be set up before any
// use; doing it here keeps callers from having to know.
void ensure_sodium() { [[maybe_unused]] static const int ready = sodium_init(); }

}  // namespace

// Layout: label plus NUL (27 bytes), both keys (64), label length (8) and label, one capability
// byte, issue time (8), expiry flag (1), expiry (8): 117 bytes plus the label. The signature field
// is not included.
std::string device_cert_signed_bytes(const DeviceCert& cert) {
  std::string out = "vemo device certificate v1";
  out.push_back('\0');
  append_bytes(out, cert.user_public_key);
  append_bytes(out, cert.device_public_key);
  append_u64(out, cert.device_label.size());
  out += cert.device_label;
  const DeviceCapabilities& c = cert.capabilities;
  // Bits: own 1, admit 2, host 4, read-all 8; owning and hosting gives 5.
  out.push_back(static_cast<char>((c.can_own_workspaces ? 1 : 0) | (c.can_admit_devices ? 2 : 0) |
                                  (c.can_act_as_host ? 4 : 0) |
                                  (c.can_read_all_workspaces ? 8 : 0)));
  append_u64(out, cert.issued_at_ns);
  // The flag separates "never expires" from an expiry of 0, since both write eight zero bytes
  // next.
  out.push_back(cert.expires_at_ns ? '\1' : '\0');
  append_u64(out, cert.expires_at_ns.value_or(0));
  return out;
}

bool is_valid_public_key(const PublicKey& key) {
  ensure_sodium();
  return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

// Offsets are int32 as the ICU macros take them. A negative c marks ill-formed UTF-8, which stops
// trimming so such bytes are kept. " Ann\t" gives "Ann"; all-white-space text gives an empty view.
std::string_view trim_unicode_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t begin = 0, end = static_cast<std::int32_t>(text.size());
  while (begin < end) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, end, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    // `begin` is the lower bound, so the backward scan never re-enters what the forward loop
    // skipped.
    U8_PREV(s, begin, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool is_valid_display_name(std::string_view name) {
  // The limit counts bytes: 43 three-byte characters are 129 bytes and refused. Trimming is not
  // checked here.
  if (name.empty() || name.size() > 128) return false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // Rejects ill-formed UTF-8, C0 (0x00–0x1F), DEL (0x7F) and C1 (0x80–0x9F).
    if (c < 0 || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

tl::expected<TrustedIdentityProjectionV1, std::string> TrustedIdentityProjectionV1::parse(
    std::string_view bytes) {
  return parse_projection<TrustedIdentityProjectionV1>(bytes);
}

tl::expected<TrustedIdentityProjectionV2, std::string> TrustedIdentityProjectionV2::parse(
    std::string_view bytes) {
  return parse_projection<TrustedIdentityProjectionV2>(bytes);
}

tl::expected<void, TrustedIdentityProjectionError> TrustedIdentityProjectionV1::validate() const {
  // The reader of a version-1 projection checks its people itself, trimming names as it goes.
  if (schema_version != 1)
    return tl::unexpected(TrustedIdentityProjectionError{
        TrustedIdentityProjectionError::Kind::UnsupportedSchema, "schema_version is not 1"});
  return {};
}

// Checks per person in order: root key valid, not repeated, name trimmed and valid; then per
// device: signed by owner, key valid, not repeated, validity and signature.
tl::expected<void, TrustedIdentityProjectionError> TrustedIdentityProjectionV2::validate(
    std::uint64_t now_ns) const {
  using Kind = TrustedIdentityProjectionError::Kind;
  ensure_sodium();
  if (schema_version != 2)
    return tl::unexpected(
        TrustedIdentityProjectionError{Kind::UnsupportedSchema, "schema_version is not 2"});
  // Saturating add: now_ns = UINT64_MAX - 5 gives UINT64_MAX instead of wrapping to a small value
  // that would refuse every certificate.
  const std::uint64_t latest_issue =
      now_ns > UINT64_MAX - issue_time_tolerance_ns ? UINT64_MAX : now_ns + issue_time_tolerance_ns;
  for (std::size_t h = 0; h < humans.size(); ++h) {
    const GovernedHumanIdentityV2& human = humans[h];
    if (!is_valid_public_key(human.root_public_key))
      return tl::unexpected(
          error(Kind::InvalidRootKey, h, "root_public_key is not a valid Ed25519 key"));
    // Validity is checked before repetition, so a repeated invalid key reports InvalidRootKey.
    for (std::size_t earlier = 0; earlier < h; ++earlier)
      if (humans[earlier].root_public_key == human.root_public_key)
        return tl::unexpected(
            error(Kind::DuplicateRootKey, h, "root_public_key repeats an earlier person's"));
    // Version 2 names are shown as stored, so they must already be in their trimmed form.
    if (trim_unicode_white_space(human.display_name) != human.display_name ||
        !is_valid_display_name(human.display_name))
      return tl::unexpected(error(Kind::InvalidDisplayName, h, "display_name is not a valid name"));
    for (std::size_t d = 0; d < human.devices.size(); ++d) {
      const DeviceCert& cert = human.devices[d].certificate;
      // The signature below is checked against user_public_key, so this comparison is what ties
      // the device to this person's root key.
      if (cert.user_public_key != human.root_public_key)
        return tl::unexpected(device_error(Kind::CertificateNotFromOwner, h, d,
                                           "certificate is signed by another person's key"));
      if (!is_valid_public_key(cert.device_public_key))
        return tl::unexpected(device_error(Kind::InvalidDeviceKey, h, d,
                                           "device_public_key is not a valid Ed25519 key"));
      // Repetition is checked only within one person; the same device key under two people passes.
      for (std::size_t earlier = 0; earlier < d; ++earlier)
        if (human.devices[earlier].certificate.device_public_key == cert.device_public_key)
          return tl::unexpected(device_error(Kind::DuplicateDeviceKey, h, d,
                                             "device_public_key repeats an earlier device's"));
      // An expiry equal to the issue time is refused too. Expiry against now_ns is not checked
      // here.
      if (cert.expires_at_ns && *cert.expires_at_ns <= cert.issued_at_ns)
        return tl::unexpected(
            device_error(Kind::InvalidValidity, h, d, "certificate expires before it is issued"));
      // With the ten-minute tolerance, an issue time five minutes past now_ns passes and eleven
      // minutes past fails.
      if (cert.issued_at_ns > latest_issue)
        return tl::unexpected(
            device_error(Kind::IssuedInFuture, h, d, "certificate is issued in the future"));
      // The bytes are rebuilt from the parsed fields, so any change to a signed field makes
      // verification return nonzero.
      const std::string message = device_cert_signed_bytes(cert);
      if (crypto_sign_verify_detached(cert.signature.data(),
                                      reinterpret_cast<const unsigned char*>(message.data()),
                                      message.size(), cert.user_public_key.data()) != 0)
        return tl::unexpected(
            device_error(Kind::BadSignature, h, d, "certificate signature does not verify"));
    }
  }
  return {};
}

}  // namespace vemo::identity
