#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace vemo::identity {

// The records the desktop publishes to say whom this user trusts: people by their Ed25519
// root key, and (from version 2) the devices each person has certified. Readers reject
// unknown keys, repeated keys, keys that are not exactly 32 integers 0–255 and integers that
// do not fit their width; `validate` then checks what the shape alone cannot.

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

struct DeviceCapabilities {
  bool can_own_workspaces = false;
  bool can_admit_devices = false;
  bool can_act_as_host = false;
  bool can_read_all_workspaces = false;
  bool operator==(const DeviceCapabilities&) const = default;
};

// A person's statement, signed with their root key, that a device key is one of theirs.
struct DeviceCert {
  PublicKey user_public_key{};
  PublicKey device_public_key{};
  std::string device_label;
  DeviceCapabilities capabilities;
  std::uint64_t issued_at_ns = 0;
  std::optional<std::uint64_t> expires_at_ns;  // nothing: never expires
  Signature signature{};
  bool operator==(const DeviceCert&) const = default;
};

// The exact bytes a certificate's signature covers: a context label, then every field in
// record order with fixed-width little-endian integers and length-prefixed text, so no two
// different certificates share the same bytes.
std::string device_cert_signed_bytes(const DeviceCert& cert);

struct GovernedDeviceIdentityV2 {
  DeviceCert certificate;
  bool operator==(const GovernedDeviceIdentityV2&) const = default;
};

struct GovernedHumanIdentityV1 {
  PublicKey root_public_key{};
  std::string display_name;
  bool operator==(const GovernedHumanIdentityV1&) const = default;
};

struct GovernedHumanIdentityV2 {
  PublicKey root_public_key{};
  std::string display_name;
  std::vector<GovernedDeviceIdentityV2> devices;
  bool operator==(const GovernedHumanIdentityV2&) const = default;
};

// Why a parsed projection is not acceptable; `text` is a sentence fragment for the caller to
// put into its own message.
struct TrustedIdentityProjectionError {
  enum class Kind {
    UnsupportedSchema,
    InvalidRootKey,
    DuplicateRootKey,
    InvalidDisplayName,
    CertificateNotFromOwner,
    InvalidDeviceKey,
    DuplicateDeviceKey,
    InvalidValidity,
    IssuedInFuture,
    BadSignature,
  };
  Kind kind;
  std::string text;
};

struct TrustedIdentityProjectionV1 {
  std::uint32_t schema_version = 0;
  std::vector<GovernedHumanIdentityV1> humans;
  bool operator==(const TrustedIdentityProjectionV1&) const = default;

  // The record in `bytes`, or the reason it is malformed ("humans[2].root_public_key:
  // expected an array of 32 integers 0–255").
  static tl::expected<TrustedIdentityProjectionV1, std::string> parse(std::string_view bytes);
  tl::expected<void, TrustedIdentityProjectionError> validate() const;
};

struct TrustedIdentityProjectionV2 {
  // How far a certificate's issue time may lie ahead of the reader's clock: the issuing
  // device's clock may run a little fast, but not by more.
  static constexpr std::uint64_t issue_time_tolerance_ns = 10ull * 60 * 1'000'000'000;

  std::uint32_t schema_version = 0;
  std::vector<GovernedHumanIdentityV2> humans;
  bool operator==(const TrustedIdentityProjectionV2&) const = default;

  static tl::expected<TrustedIdentityProjectionV2, std::string> parse(std::string_view bytes);
  // Checks every person's root key and name and every certificate: signed by its owner's root
  // key over device_cert_signed_bytes, a valid device key not repeated for that person, an
  // expiry after the issue time, and an issue time not beyond `now_ns` plus the tolerance.
  // Expired certificates are valid records; whether to use them is the reader's choice.
  tl::expected<void, TrustedIdentityProjectionError> validate(std::uint64_t now_ns) const;
};

// Whether `key` is a canonical encoding of a point on the Ed25519 curve that is usable as a
// public key (not of small order).
bool is_valid_public_key(const PublicKey& key);

// `text` without leading and trailing Unicode white space. `text` must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

// Whether `name` (already trimmed) is fit to show as a person's name: 1 to 128 bytes of UTF-8
// with no C0 or C1 control character and no DEL.
bool is_valid_display_name(std::string_view name);

}  // namespace vemo::identity
