#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemo::demo {

// The people of the demo workspace and their devices. Every key comes from a fixed seed, so
// each run of the generator produces the same people; only the certificates' times follow the
// generator's clock.

using Key = std::array<std::uint8_t, 32>;
using SecretKey = std::array<std::uint8_t, 64>;
using Signature = std::array<std::uint8_t, 64>;

struct DemoDevice {
  std::string id;  // UUID, for the service's own bookkeeping
  std::string label;
  Key key{};
  bool can_own_workspaces = false;
  bool can_admit_devices = false;
  bool can_act_as_host = false;
  bool can_read_all_workspaces = false;
  std::uint64_t issued_at_ns = 0;
  std::optional<std::uint64_t> expires_at_ns;
  Signature signature{};
};

struct DemoPerson {
  std::string id;  // UUID
  std::string name;
  Key key{};
  SecretKey secret{};
  std::vector<DemoDevice> devices;
};

// Ada Lovelace (who runs the demo), Grace Hopper, Alan Turing and Katherine Johnson, with
// certificates issued relative to `now_ms` (one of Grace's has expired, one of Alan's expires
// next year).
std::vector<DemoPerson> demo_people(std::uint64_t now_ms);

const DemoPerson& person_named(const std::vector<DemoPerson>& people, std::string_view first_name);

// The bytes a device certificate's signature covers: a context label and a NUL, the person's
// key, the device's key, the label's length (64-bit little-endian) and bytes, the four
// capabilities as bits 0-3 of one byte, the issue time, then 1 and the expiry or 0 and eight
// zero bytes (all times 64-bit little-endian).
std::string certificate_bytes(const DemoPerson& person, const DemoDevice& device);

// The trusted identity directory (version 2) listing every person with their signed devices.
nlohmann::ordered_json identity_directory(const std::vector<DemoPerson>& people);

// A 32-byte value as JSON: an array of 32 integers 0-255.
nlohmann::ordered_json key_json(const Key& key);

// A UUID (version 4 layout) derived from `label`, so that the same label always names the same
// record, version or grant.
std::string demo_uuid(std::string_view label);
std::array<std::uint8_t, 16> uuid_bytes(std::string_view uuid_text);

// SHA-256 of `bytes`.
Key sha256(std::string_view bytes);

std::string base64(std::string_view bytes);

}  // namespace vemo::demo
