/*
 * Derives a fixed cast of demo people and devices from labels using libsodium. SHA-256 of a
 * prefixed label gives each UUID and each Ed25519 seed, so every run yields the same ids and keys.
 * demo_people walks a built-in plan and turns day offsets from the caller's clock into nanosecond
 * times. It then lays each device's fields out with certificate_bytes and signs those bytes with
 * the person's secret key. identity_directory renders the people, keys, capabilities and
 * signatures as JSON, and the UUID, base64 and key helpers are shared with the workspace builder.
 */
#include "demo_people.hpp"

#include <sodium.h>

#include <cassert>
#include <cstdlib>

namespace vemo::demo {
namespace {

// Milliseconds in a day and nanoseconds in a millisecond, used by days_from to turn day offsets
// into certificate times.
constexpr std::uint64_t ms_per_day = 86'400'000;
constexpr std::uint64_t ns_per_ms = 1'000'000;

// Runs sodium_init once per process through a function-local static, whose initialisation C++
// performs only once even across threads. sodium_init returns 0 or 1 on success and a negative
// value on failure, which the assert catches in debug builds.
void ensure_sodium() {
  [[maybe_unused]] static const int ready = [] {
    const int status = sodium_init();
    assert(status >= 0);
    return status;
  }();
}

// The secret is libsodium's 64-byte Ed25519 form; demo_people keeps it for people and uses only
// the public half for devices.
struct Keypair {
  Key public_key{};
  SecretKey secret{};
};

// Ed25519 keys from a seed derived from `label`: the same label, the same keys, on every run.
Keypair keypair(std::string_view label) {
  ensure_sodium();
  // The seed prefix differs from demo_uuid's, so a label's key and its UUID come from unrelated
  // digests. The 32-byte SHA-256 output is exactly the seed size crypto_sign_seed_keypair takes.
  const Key seed = sha256("vemo-collab-demo/seed/" + std::string(label));
  Keypair out;
  crypto_sign_seed_keypair(out.public_key.data(), out.secret.data(), seed.data());
  return out;
}

// Appends the eight bytes of n lowest first: 0x0102 becomes 02 01 00 00 00 00 00 00. The signed
// bytes therefore do not depend on the host's byte order.
void append_u64_le(std::string& out, std::uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

// The four flags map in order to the four capabilities, and a missing expires_days means the
// certificate has no expiry.
struct DevicePlan {
  const char* label;
  bool own, admit, host, read_all;
  std::int64_t issued_days;                  // relative to now, in days
  std::optional<std::int64_t> expires_days;  // relative to now, in days
};

struct PersonPlan {
  const char* name;
  std::vector<DevicePlan> devices;
};

// Returns now_ms shifted by a signed number of days, in nanoseconds. With now_ms 1,000,000,000,000
// and days -10, the offset is -864,000,000 ms, giving 999,136,000,000 ms and so
// 999,136,000,000,000,000 ns.
std::uint64_t days_from(std::uint64_t now_ms, std::int64_t days) {
  const std::int64_t offset = days * static_cast<std::int64_t>(ms_per_day);
  return (static_cast<std::uint64_t>(static_cast<std::int64_t>(now_ms) + offset)) * ns_per_ms;
}

}  // namespace

Key sha256(std::string_view bytes) {
  ensure_sodium();
  Key out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return out;
}

// Takes the first 16 bytes of a digest of the prefixed label. It then sets the high nibble of byte
// 6 to 4 and the top two bits of byte 8 to 10, as a random version 4 UUID would have.
std::string demo_uuid(std::string_view label) {
  Key digest = sha256("vemo-collab-demo/uuid/" + std::string(label));
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x40);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 layout of 36 lowercase
    // characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return out;
}

// Reads back text in demo_uuid's form: hyphens are skipped and each other pair of characters
// becomes one byte, decoding digits and lowercase letters. Parsing stops after 16 bytes or when
// fewer than two characters remain.
std::array<std::uint8_t, 16> uuid_bytes(std::string_view uuid_text) {
  std::array<std::uint8_t, 16> out{};
  std::size_t n = 0;
  auto nibble = [](char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  };
  for (std::size_t i = 0; i + 1 < uuid_text.size() && n < out.size();) {
    if (uuid_text[i] == '-') {
      ++i;
      continue;
    }
    out[n++] = static_cast<std::uint8_t>(nibble(uuid_text[i]) << 4 | nibble(uuid_text[i + 1]));
    i += 2;
  }
  // A text that yields fewer than 16 bytes trips this in debug builds; otherwise the unread bytes
  // stay zero.
  assert(n == out.size());
  return out;
}

std::string base64(std::string_view bytes) {
  ensure_sodium();
  // The length libsodium reports includes room for a terminating NUL, which the resize below
  // drops.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

nlohmann::ordered_json key_json(const Key& key) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::uint8_t b : key) out.push_back(b);
  return out;
}

// For the capability byte, a device that may own, admit and host but not read all gets 1|2|4 = 7.
std::string certificate_bytes(const DemoPerson& person, const DemoDevice& device) {
  std::string out = "vemo device certificate v1";
  out.push_back('\0');
  out.append(reinterpret_cast<const char*>(person.key.data()), person.key.size());
  out.append(reinterpret_cast<const char*>(device.key.data()), device.key.size());
  append_u64_le(out, device.label.size());
  out += device.label;
  out.push_back(static_cast<char>((device.can_own_workspaces ? 1 : 0) |
                                  (device.can_admit_devices ? 2 : 0) |
                                  (device.can_act_as_host ? 4 : 0) |
                                  (device.can_read_all_workspaces ? 8 : 0)));
  append_u64_le(out, device.issued_at_ns);
  // A flag byte plus eight bytes always follow, so a certificate without expiry has the same
  // length as one with it.
  out.push_back(device.expires_at_ns ? '\1' : '\0');
  append_u64_le(out, device.expires_at_ns.value_or(0));
  return out;
}

std::vector<DemoPerson> demo_people(std::uint64_t now_ms) {
  // Negative issued_days lie in the past. An expires_days of -10 gives a certificate that has
  // already expired, and 335 gives one that expires within a year.
  const std::vector<PersonPlan> plans = {
      {"Ada Lovelace",
       {{"Ada's laptop", true, true, true, false, -400, std::nullopt},
        {"Ada's phone", false, false, false, false, -120, std::nullopt}}},
      {"Grace Hopper",
       {{"Grace's workstation", true, true, false, false, -300, std::nullopt},
        // Expired ten days ago: a valid certificate that Files no longer lists.
        {"Grace's old phone", false, false, false, false, -700, -10}}},
      {"Alan Turing",
       {{"Alan's desktop", false, false, true, true, -250, std::nullopt},
        {"Alan's tablet", false, false, false, false, -30, 335}}},
      {"Katherine Johnson", {{"Katherine's laptop", false, true, false, false, -90, std::nullopt}}},
  };

  std::vector<DemoPerson> people;
  for (const PersonPlan& plan : plans) {
    DemoPerson person;
    person.name = plan.name;
    person.id = demo_uuid(std::string("person/") + plan.name);
    const Keypair root = keypair(std::string("person/") + plan.name);
    person.key = root.public_key;
    person.secret = root.secret;
    for (const DevicePlan& d : plan.devices) {
      DemoDevice device;
      device.label = d.label;
      device.id = demo_uuid(std::string("device/") + d.label);
      device.key = keypair(std::string("device/") + d.label).public_key;
      device.can_own_workspaces = d.own;
      device.can_admit_devices = d.admit;
      device.can_act_as_host = d.host;
      device.can_read_all_workspaces = d.read_all;
      // The -400 of the first device becomes a time 400 days before now_ms.
      device.issued_at_ns = days_from(now_ms, d.issued_days);
      if (d.expires_days) device.expires_at_ns = days_from(now_ms, *d.expires_days);
      // Signing comes last because certificate_bytes covers every field set above; changing a
      // device field afterwards would leave a signature that no longer matches. Device ids and
      // keys depend only on the label, so labels must differ across all people.
      const std::string message = certificate_bytes(person, device);
      crypto_sign_detached(device.signature.data(), nullptr,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                           person.secret.data());
      person.devices.push_back(std::move(device));
    }
    people.push_back(std::move(person));
  }
  return people;
}

// Returns the first person, in vector order, whose full name starts with first_name; an empty
// first_name matches the first person.
const DemoPerson& person_named(const std::vector<DemoPerson>& people, std::string_view first_name) {
  for (const DemoPerson& p : people)
    if (p.name.starts_with(first_name)) return p;
  // The abort ends the process when no one matches, even in release builds where the assert does
  // nothing, so the function never returns without a person.
  assert(!"every name asked for is one of the demo people");
  std::abort();
}

// Writes each certificate field under its own name, and ordered_json keeps the keys in this order
// in the output. Keys and signatures appear as arrays of byte values, and a missing expiry appears
// as null.
nlohmann::ordered_json identity_directory(const std::vector<DemoPerson>& people) {
  using json = nlohmann::ordered_json;
  json humans = json::array();
  for (const DemoPerson& person : people) {
    json devices = json::array();
    for (const DemoDevice& device : person.devices) {
      json signature = json::array();
      for (std::uint8_t b : device.signature) signature.push_back(b);
      json certificate = {
          {"user_public_key", key_json(person.key)},
          {"device_public_key", key_json(device.key)},
          {"device_label", device.label},
          {"capabilities",
           {{"can_own_workspaces", device.can_own_workspaces},
            {"can_admit_devices", device.can_admit_devices},
            {"can_act_as_host", device.can_act_as_host},
            {"can_read_all_workspaces", device.can_read_all_workspaces}}},
          {"issued_at_ns", device.issued_at_ns},
          {"expires_at_ns", device.expires_at_ns ? json(*device.expires_at_ns) : json(nullptr)},
          {"signature", signature},
      };
      devices.push_back({{"certificate", certificate}});
    }
    humans.push_back(
        {{"root_public_key", key_json(person.key)}, {"display_name", person.name}, {"devices", devices}});
  }
  return {{"schema_version", 2}, {"humans", humans}};
}

}  // namespace vemo::demo
