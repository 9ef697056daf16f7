/*
 * Checks how identity directory text is read, validated, ordered, looked up and loaded from disk,
 * using real Ed25519 key pairs so that keys are valid points and certificate signatures verify.
 * Most cases build a JSON document with the helpers below, serialize it, and pass it to
 * read_identity_directory with the fixed clock reading now. Version 1 lists humans by root key and
 * name; version 2 adds, for each human, devices carried by certificates that the human's key
 * signs. The file tests cover the size bound, paths that cannot be read, and the location taken
 * from the environment. The loader tests cover two behaviours: a lasting problem is logged only
 * once, and expiry is checked again on every load.
 */
#include <sys/stat.h>

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "platform/identity/identity_directory.hpp"
#include "platform/identity/trusted_identity_projection.hpp"
#include "support/test_dir.hpp"

namespace vemo::identity {
namespace {

using nlohmann::json;

// A person with a real Ed25519 key pair, so that keys are valid points and certificates can
// be signed.
struct Person {
  // Filled by crypto_sign_keypair in the constructor, so each Person gets a fresh key pair and two
  // Persons never share a key.
  PublicKey key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};

  Person() {
    // sodium_init returns 0 on first success and 1 when already initialised, so every Person after
    // the first must also pass this check.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(key.data(), secret.data());
  }

  // The certificate's user key is this person's key, and the signature covers
  // device_cert_signed_bytes. Changing any signed field after this call makes verification fail,
  // which the "altered after signing" cases rely on.
  DeviceCert certify(const PublicKey& device, std::string label, std::uint64_t issued_at_ns,
                     std::optional<std::uint64_t> expires_at_ns) const {
    DeviceCert cert{.user_public_key = key,
                    .device_public_key = device,
                    .device_label = std::move(label),
                    .capabilities = {.can_own_workspaces = true, .can_act_as_host = true},
                    .issued_at_ns = issued_at_ns,
                    .expires_at_ns = expires_at_ns};
    // Signing happens after every field is set, because the signed bytes come from the finished
    // certificate.
    sign(cert);
    return cert;
  }

  void sign(DeviceCert& cert) const {
    const std::string message = device_cert_signed_bytes(cert);
    // Writes the 64-byte detached signature straight into cert.signature. The nullptr means the
    // signature length is not reported back.
    crypto_sign_detached(cert.signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret.data());
  }
};

// Keys are written as JSON arrays of integers, one per byte, which is the form the reader checks
// as "an array of 32".
json key_json(const PublicKey& key) { return json(std::vector<int>(key.begin(), key.end())); }

json cert_json(const DeviceCert& cert) {
  json out = {
      {"user_public_key", key_json(cert.user_public_key)},
      {"device_public_key", key_json(cert.device_public_key)},
      {"device_label", cert.device_label},
      {"capabilities",
       {{"can_own_workspaces", cert.capabilities.can_own_workspaces},
        {"can_admit_devices", cert.capabilities.can_admit_devices},
        {"can_act_as_host", cert.capabilities.can_act_as_host},
        {"can_read_all_workspaces", cert.capabilities.can_read_all_workspaces}}},
      {"issued_at_ns", cert.issued_at_ns},
      {"signature", std::vector<int>(cert.signature.begin(), cert.signature.end())},
  };
  // An absent expiry means the certificate never expires. The "expiry null" case shows that an
  // explicit null is read the same way.
  if (cert.expires_at_ns) out["expires_at_ns"] = *cert.expires_at_ns;
  return out;
}

json v1_human(const PublicKey& key, const std::string& name) {
  return {{"root_public_key", key_json(key)}, {"display_name", name}};
}

// A version-2 human wraps each certificate in an object under "certificate". With no certificates,
// the devices array is still present but empty.
json v2_human(const Person& person, const std::string& name, std::vector<DeviceCert> certs = {}) {
  json devices = json::array();
  for (const DeviceCert& cert : certs) devices.push_back({{"certificate", cert_json(cert)}});
  return {{"root_public_key", key_json(person.key)}, {"display_name", name}, {"devices", devices}};
}

std::size_t code_points(const std::string& text) {
  // Counts every byte that is not a continuation byte (top bits 10). For valid UTF-8 this is the
  // number of code points, so the three-byte "…" counts as one.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A fixed clock reading passed to every load, so expiry and issue-time checks give the same result
// on every run.
constexpr std::uint64_t now = 1'800'000'000'000'000'000;

std::string directory_names(const IdentityDirectory& directory) {
  std::string out;
  // Joins the names with "|" in directory order, so an ordering check can compare a single string.
  for (const TrustedHuman& human : directory.humans)
    out += (out.empty() ? "" : "|") + human.display_name;
  return out;
}

// Each case changes one thing in a valid directory of one person (version 1) or of one person
// with one device (version 2). `error` is the start of the expected message; empty when the
// directory must load.
struct Case {
  const char* what;
  int schema;
  // Edits the freshly built base document in place before it is serialized.
  std::function<void(json&)> change;
  std::string error;
};

class DirectoryChecks : public ::testing::Test {
 protected:
  // Four independent key pairs, created anew for each test: ana owns the directory, bob signs
  // certificates that are not hers, and device and other_device are device keys.
  Person ana, bob, device, other_device;

  json base(int schema) const {
    if (schema == 1) return {{"schema_version", 1}, {"humans", {v1_human(ana.key, "Ana")}}};
    // The single certificate is issued at now-10 and expires at now+10, so at now it is both
    // issued and unexpired.
    return {{"schema_version", 2},
            {"humans",
             {v2_human(ana, "Ana", {ana.certify(device.key, "laptop", now - 10, now + 10)})}}};
  }
  // Returns a reference, so the case lambdas can rewrite the first device's certificate inside the
  // document.
  json& cert(json& doc) const { return doc["humans"][0]["devices"][0]["certificate"]; }
};

// Only the start of each message is compared, so the text after these prefixes may vary.
const std::string invalid = "Identity directory is invalid: ";
const std::string unsupported = "Identity directory has an unsupported schema";

TEST_F(DirectoryChecks, EachCheckFailsOnItsOwn) {
  PublicKey non_canonical;
  non_canonical.fill(0xFF);
  const PublicKey small_order{};  // y = 0: a point of order 4
  const auto key_of = [](std::vector<int> bytes) { return json(bytes); };

  // The schema must be the integer 1 or 2 exactly. The text "1", the float 1.0, -1, a missing key
  // and a top-level array are all reported as unsupported, not as invalid. In version 1, names are
  // trimmed before the length bound is checked: 128 letters padded with two spaces (130 bytes)
  // load, but 129 letters fail. Version 2 refuses a padded name outright.
  const Case cases[] = {
      {"valid v1", 1, [](json&) {}, ""},
      {"valid v2", 2, [](json&) {}, ""},
      {"schema 3", 1, [](json& d) { d["schema_version"] = 3; }, unsupported},
      {"schema as text", 1, [](json& d) { d["schema_version"] = "1"; }, unsupported},
      {"schema 1.0", 1, [](json& d) { d["schema_version"] = 1.0; }, unsupported},
      {"schema -1", 1, [](json& d) { d["schema_version"] = -1; }, unsupported},
      {"schema absent", 1, [](json& d) { d.erase("schema_version"); }, unsupported},
      {"top level array", 1, [](json& d) { d = json::array({d}); }, unsupported},
      {"unknown top key", 1, [](json& d) { d["extra"] = 1; }, invalid + "unknown key \"extra\""},
      {"unknown human key", 1, [](json& d) { d["humans"][0]["email"] = "a@b"; },
       invalid + "humans[0]: unknown key \"email\""},
      {"v2 human in v1", 1, [](json& d) { d["humans"][0]["devices"] = json::array(); },
       invalid + "humans[0]: unknown key \"devices\""},
      {"v1 human in v2", 2, [](json& d) { d["humans"][0].erase("devices"); },
       invalid + "humans[0]: missing key \"devices\""},
      {"humans not an array", 1, [](json& d) { d["humans"] = json::object(); },
       invalid + "humans: expected an array"},
      {"name not text", 1, [](json& d) { d["humans"][0]["display_name"] = 7; },
       invalid + "humans[0].display_name: expected a string"},
      {"key of 31 bytes", 1,
       [&](json& d) { d["humans"][0]["root_public_key"] = key_of(std::vector<int>(31, 1)); },
       invalid + "humans[0].root_public_key: expected an array of 32"},
      {"key of 33 bytes", 1,
       [&](json& d) { d["humans"][0]["root_public_key"] = key_of(std::vector<int>(33, 1)); },
       invalid + "humans[0].root_public_key"},
      {"key with 256", 1, [](json& d) { d["humans"][0]["root_public_key"][5] = 256; },
       invalid + "humans[0].root_public_key"},
      {"key with -1", 1, [](json& d) { d["humans"][0]["root_public_key"][5] = -1; },
       invalid + "humans[0].root_public_key"},
      {"key with 1.0", 1, [](json& d) { d["humans"][0]["root_public_key"][5] = 1.0; },
       invalid + "humans[0].root_public_key"},
      {"v1 non-canonical key", 1,
       [&](json& d) { d["humans"][0]["root_public_key"] = key_json(non_canonical); },
       "Identity directory contains an invalid human root key"},
      {"v1 small-order key", 1,
       [&](json& d) { d["humans"][0]["root_public_key"] = key_json(small_order); },
       "Identity directory contains an invalid human root key"},
      {"v1 duplicate key, other name", 1,
       [&](json& d) { d["humans"].push_back(v1_human(ana.key, "Anna")); },
       "Identity directory contains a duplicate human root key"},
      {"v1 blank name", 1, [](json& d) { d["humans"][0]["display_name"] = "   "; },
       "Identity directory contains an invalid display name"},
      {"v1 name of 129 bytes", 1,
       [](json& d) { d["humans"][0]["display_name"] = " " + std::string(129, 'a') + " "; },
       "Identity directory contains an invalid display name"},
      {"v1 name of 128 bytes", 1,
       [](json& d) { d["humans"][0]["display_name"] = " " + std::string(128, 'a') + " "; }, ""},
      {"v1 name with tab", 1, [](json& d) { d["humans"][0]["display_name"] = "An\ta"; },
       "Identity directory contains an invalid display name"},
      {"v1 name with C1 control", 1, [](json& d) { d["humans"][0]["display_name"] = "An\u0085a"; },
       "Identity directory contains an invalid display name"},
      {"v1 name with DEL", 1,
       [](json& d) { d["humans"][0]["display_name"] = std::string("An\x7f") + "a"; },
       "Identity directory contains an invalid display name"},
      {"v2 padded name", 2, [](json& d) { d["humans"][0]["display_name"] = " Ana"; },
       invalid + "humans[0]: display_name"},
      {"v2 invalid root key", 2,
       [&](json& d) { d["humans"][0]["root_public_key"] = key_json(non_canonical); },
       invalid + "humans[0]: root_public_key"},
      {"v2 duplicate root key", 2, [&](json& d) { d["humans"].push_back(v2_human(ana, "Anna")); },
       invalid + "humans[1]: root_public_key repeats"},
      {"signature of 63 bytes", 2, [&](json& d) { cert(d)["signature"].erase(63); },
       invalid + "humans[0].devices[0].certificate.signature: expected 64-byte signature, got 63"},
      {"signature of 65 bytes", 2, [&](json& d) { cert(d)["signature"].push_back(0); },
       invalid + "humans[0].devices[0].certificate.signature: expected 64-byte signature, got 65"},
      {"signature with 256", 2, [&](json& d) { cert(d)["signature"][0] = 256; },
       invalid + "humans[0].devices[0].certificate.signature: expected an array of integers"},
      {"signature altered", 2,
       [&](json& d) { cert(d)["signature"][0] = cert(d)["signature"][0].get<int>() ^ 1; },
       invalid + "humans[0].devices[0]: certificate signature does not verify"},
      {"label altered after signing", 2, [&](json& d) { cert(d)["device_label"] = "phone"; },
       invalid + "humans[0].devices[0]: certificate signature does not verify"},
      {"capability altered after signing", 2,
       [&](json& d) { cert(d)["capabilities"]["can_admit_devices"] = true; },
       invalid + "humans[0].devices[0]: certificate signature does not verify"},
      {"certified by someone else", 2,
       [&](json& d) {
         // Bob's certificate verifies under Bob's own key, but its user key is not Ana's root key,
         // so it is refused as signed by another.
         d["humans"][0]["devices"][0]["certificate"] =
             cert_json(bob.certify(device.key, "laptop", now - 10, now + 10));
       },
       invalid + "humans[0].devices[0]: certificate is signed by another"},
      {"invalid device key", 2,
       [&](json& d) {
         cert(d) = cert_json(ana.certify(non_canonical, "laptop", now - 10, std::nullopt));
       },
       invalid + "humans[0].devices[0]: device_public_key"},
      {"device listed twice", 2,
       [&](json& d) {
         // Same device key under a new label and with its own valid signature: the repeat is
         // caught at devices[1], not by the signature check.
         d["humans"][0]["devices"].push_back(
             {{"certificate", cert_json(ana.certify(device.key, "again", now, std::nullopt))}});
       },
       invalid + "humans[0].devices[1]: device_public_key repeats"},
      {"expires when issued", 2,
       [&](json& d) { cert(d) = cert_json(ana.certify(device.key, "laptop", now - 10, now - 10)); },
       invalid + "humans[0].devices[0]: certificate expires before"},
      {"issued beyond the clock tolerance", 2,
       [&](json& d) {
         // One nanosecond past the tolerance is refused. The next case, at exactly now plus the
         // tolerance, loads, so the bound is inclusive.
         cert(d) = cert_json(ana.certify(
             device.key, "laptop", now + TrustedIdentityProjectionV2::issue_time_tolerance_ns + 1,
             std::nullopt));
       },
       invalid + "humans[0].devices[0]: certificate is issued in the future"},
      {"issued within the clock tolerance", 2,
       [&](json& d) {
         cert(d) = cert_json(ana.certify(device.key, "laptop",
                                         now + TrustedIdentityProjectionV2::issue_time_tolerance_ns,
                                         std::nullopt));
       },
       ""},
      {"expiry null", 2,
       [&](json& d) {
         // Re-signed with no expiry and then given an explicit null. Because it still loads, null
         // is read as no expiry and the signature still verifies.
         cert(d) = cert_json(ana.certify(device.key, "laptop", now, std::nullopt));
         cert(d)["expires_at_ns"] = nullptr;
       },
       ""},
      {"expiry negative", 2, [&](json& d) { cert(d)["expires_at_ns"] = -1; },
       invalid + "humans[0].devices[0].certificate.expires_at_ns"},
      {"issue time over 64 bits", 2,
       [&](json& d) { cert(d)["issued_at_ns"] = 18446744073709551616.0; },
       invalid + "humans[0].devices[0].certificate.issued_at_ns"},
      {"capability missing", 2, [&](json& d) { cert(d)["capabilities"].erase("can_act_as_host"); },
       invalid + "humans[0].devices[0].certificate.capabilities: missing key \"can_act_as_host\""},
      {"capability not boolean", 2,
       [&](json& d) { cert(d)["capabilities"]["can_act_as_host"] = 1; },
       invalid +
           "humans[0].devices[0].certificate.capabilities.can_act_as_host: expected a boolean"},
      {"unknown certificate key", 2, [&](json& d) { cert(d)["serial"] = 1; },
       invalid + "humans[0].devices[0].certificate: unknown key \"serial\""},
      {"unknown device key", 2, [&](json& d) { d["humans"][0]["devices"][0]["note"] = ""; },
       invalid + "humans[0].devices[0]: unknown key \"note\""},
  };
  // Every case starts from a new base document, so each change is tested on its own against an
  // otherwise valid directory.
  for (const Case& c : cases) {
    json doc = base(c.schema);
    c.change(doc);
    const auto loaded = read_identity_directory(doc.dump(), now);
    if (c.error.empty()) {
      EXPECT_TRUE(loaded) << c.what << ": " << loaded.error();
    } else {
      // An ASSERT, because loaded.error() on the next line may only be read when loading has
      // failed. An unexpected success therefore ends the test at this case.
      ASSERT_FALSE(loaded) << c.what;
      EXPECT_EQ(loaded.error().substr(0, c.error.size()), c.error)
          << c.what << ": " << loaded.error();
    }
  }
}

TEST_F(DirectoryChecks, MalformedTextIsInvalid) {
  const std::string key = key_json(ana.key).dump();
  // Each text is not valid JSON, or is JSON the strict reader refuses: empty, truncated, a
  // repeated key at top level or inside a human, and data after the document.
  const std::string texts[] = {
      "",
      "{\"schema_version\": 1, \"humans\": [",
      // The generic reader keeps the last of two keys; the strict one refuses both.
      "{\"schema_version\": 1, \"humans\": [], \"humans\": []}",
      "{\"schema_version\": 1, \"humans\": [{\"root_public_key\": " + key +
          ", \"root_public_key\": " + key + ", \"display_name\": \"Ana\"}]}",
      "{\"schema_version\": 1, \"humans\": []}{}",
  };
  for (const std::string& text : texts) {
    const auto loaded = read_identity_directory(text, now);
    ASSERT_FALSE(loaded) << text;
    EXPECT_EQ(loaded.error().substr(0, invalid.size()), invalid) << loaded.error();
  }
}

TEST_F(DirectoryChecks, KeepsWhatEachVersionPromises) {
  json v1 = base(1);
  // Unicode spaces on both sides are trimmed along with ASCII ones, so the loaded name is plain
  // "Ana".
  v1["humans"][0]["display_name"] = "\u00A0 Ana  \u3000";
  const auto from_v1 = read_identity_directory(v1.dump(), now);
  ASSERT_TRUE(from_v1) << from_v1.error();
  EXPECT_EQ(*from_v1, (IdentityDirectory{{{.display_name = "Ana", .root_key = ana.key}}}));

  // Devices keep their order; an expiry at or before now leaves a device out, none keeps it.
  const DeviceCert kept_first = ana.certify(device.key, "laptop", 5, std::nullopt);
  // Person() temporaries give fresh device keys, so the four certificates never repeat a device
  // key.
  const DeviceCert expired_now = ana.certify(Person().key, "old phone", 5, now);
  const DeviceCert expired_before = ana.certify(Person().key, "older phone", 5, now - 1);
  // This certificate expires at now+1 and is therefore still valid at now. The two dropped ones
  // expire at now and at now-1.
  const DeviceCert kept_second = ana.certify(other_device.key, "desk", 7, now + 1);
  const json v2 = {
      {"schema_version", 2},
      {"humans", {v2_human(ana, "Ana", {kept_first, expired_now, expired_before, kept_second})}}};
  const auto from_v2 = read_identity_directory(v2.dump(), now);
  ASSERT_TRUE(from_v2) << from_v2.error();
  // The kept devices appear in input order, with the issue time, expiry, label and capabilities
  // copied from their certificates.
  const std::vector<TrustedDevice> expected = {
      {.expires_at_ns = std::nullopt,
       .label = "laptop",
       .key = device.key,
       .issued_at_ns = 5,
       .capabilities = kept_first.capabilities},
      {.expires_at_ns = now + 1,
       .label = "desk",
       .key = other_device.key,
       .issued_at_ns = 7,
       .capabilities = kept_second.capabilities},
  };
  ASSERT_EQ(from_v2->humans.size(), 1u);
  EXPECT_EQ(from_v2->humans[0].devices, expected);
  EXPECT_EQ(from_v2->humans[0].root_key, ana.key);
}

TEST(IdentityDirectoryOrder, ByLowerCasedNameThenRootKey) {
  // After sorting, each index equals the key's rank, so people[0] has the smallest key. "anna"
  // gets that key and "Anna" gets people[2], which decides their tie.
  std::vector<Person> people(5);
  std::sort(people.begin(), people.end(),
            [](const Person& a, const Person& b) { return a.key < b.key; });
  const json doc = {{"schema_version", 1},
                    {"humans",
                     {v1_human(people[4].key, "bob"), v1_human(people[3].key, "ÖL"),
                      v1_human(people[2].key, "Anna"), v1_human(people[1].key, "zed"),
                      v1_human(people[0].key, "anna")}}};
  const auto loaded = read_identity_directory(doc.dump(), now);
  ASSERT_TRUE(loaded) << loaded.error();
  // "öl" sorts after "zed": U+00F6 comes after every ASCII letter. The two Annas tie and go
  // by key.
  EXPECT_EQ(directory_names(*loaded), "anna|Anna|bob|zed|ÖL");
}

TEST(IdentityLookup, FindsByRootKeyOrShowsAFingerprint) {
  PublicKey known{}, unknown{};
  // known holds bytes 0..31. unknown cycles 0xE0..0xEF twice, so its last six bytes are
  // 0xEA..0xEF.
  for (std::uint8_t i = 0; i < 32; ++i) {
    known[i] = i;
    unknown[i] = static_cast<std::uint8_t>(0xE0 + i % 16);
  }
  // Built directly rather than read from text, so the duplicate-key check is not applied. The
  // lookup must then return the first match.
  const IdentityDirectory directory{{{.display_name = "Ana", .root_key = known},
                                     {.display_name = "Ana again", .root_key = known}}};
  ASSERT_NE(find_human(directory, known), nullptr);
  EXPECT_EQ(find_human(directory, known), &directory.humans[0]);
  EXPECT_EQ(find_human(directory, unknown), nullptr);
  EXPECT_EQ(person_label(directory, known), "Ana");
  // An unknown key is shown as the hex of its first six and last six bytes around "…". For
  // example, bytes 26..31 of unknown are 0xE0 + (26 % 16) = ea through ef.
  EXPECT_EQ(person_label(directory, unknown), "e0e1e2e3e4e5…eaebecedeeef");
  EXPECT_EQ(person_label({}, known), "000102030405…1a1b1c1d1e1f");
  // 12 hex digits + 1 ellipsis + 12 hex digits = 25 code points, even though the ellipsis takes
  // three bytes.
  EXPECT_EQ(code_points(person_label({}, known)), 25u);
}

// A valid version-1 text of exactly `size` bytes, padded with white space.
std::string padded_directory(std::size_t size) {
  // The compact dump is shorter than any size the tests ask for. resize pads with spaces, which
  // JSON allows after the value; a smaller size would cut the text and make it invalid.
  std::string text = json{{"schema_version", 1}, {"humans", json::array()}}.dump();
  text.resize(size, ' ');
  return text;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // the next load. Binary mode keeps them unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(IdentityDirectoryFile, MissingIsEmptyAndTheSizeBoundIsExact) {
  testing::TestDir dir;
  // A missing file is a success with no humans, not an error.
  const auto missing = load_identity_directory(dir / "none.json", now);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_TRUE(missing->humans.empty());

  // A text of exactly the maximum size loads, and one byte more is refused, so the bound is
  // inclusive.
  write(dir / "at_bound.json", padded_directory(identity_directory_max_bytes));
  EXPECT_TRUE(load_identity_directory(dir / "at_bound.json", now));

  write(dir / "over_bound.json", padded_directory(identity_directory_max_bytes + 1));
  const auto over = load_identity_directory(dir / "over_bound.json", now);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Identity directory exceeds its size bound");
}

TEST(IdentityDirectoryFile, WhatIsNotAReadableFileIsUnavailable) {
  testing::TestDir dir({testing::folder("folder")});
  // A pipe in the file's place must not block the caller waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* name : {"folder", "pipe"}) {
    // A directory or a FIFO in the file's place fails with the "unavailable" prefix, rather than
    // being read as a missing file.
    const auto loaded = load_identity_directory(dir / name, now);
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error().rfind("Identity directory unavailable: ", 0), 0u) << loaded.error();
  }
  // A missing parent folder is handled like a missing file and yields an empty directory.
  EXPECT_TRUE(load_identity_directory(dir / "no_folder" / "people.json", now))
      << "a missing folder is a missing file";
}

TEST(IdentityDirectoryFile, LocationComesFromTheEnvironmentWhenSet) {
  const std::string published = "/run/vemo/identity-projection/trusted-identities.json";
  ::unsetenv("VEMO_TRUSTED_IDENTITIES");
  EXPECT_EQ(identity_directory_path(), published);
  ::setenv("VEMO_TRUSTED_IDENTITIES", "", 1);
  EXPECT_EQ(identity_directory_path(), published);
  ::setenv("VEMO_TRUSTED_IDENTITIES", "/tmp/people.json", 1);
  EXPECT_EQ(identity_directory_path(), "/tmp/people.json");
  ::unsetenv("VEMO_TRUSTED_IDENTITIES");
}

TEST(IdentityDirectoryLoader, EveryFailureIsAnEmptyDirectoryLoggedOnceUntilItChanges) {
  // The loader runs on every refresh tick: a lasting problem must not fill the log.
  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("identity-test", sink));
  const auto lines = [&] { return sink->last_formatted().size(); };

  testing::TestDir dir;
  const Person ana;
  IdentityDirectoryLoader loader(dir / "people.json");
  // Two loads of the same missing file add only one line.
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_EQ(lines(), 1u) << "missing";
  write(dir / "people.json", "{\"schema_version\": 1, \"humans\": [");
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_EQ(lines(), 2u) << "malformed";
  write(dir / "people.json",
        json{{"schema_version", 1}, {"humans", {v1_human(ana.key, "Ana")}}}.dump());
  // A successful load adds no line. The oversized file that follows logs a new line because the
  // problem has changed.
  EXPECT_EQ(directory_names(loader.load(now)), "Ana");
  write(dir / "people.json", padded_directory(identity_directory_max_bytes + 1));
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_EQ(lines(), 3u) << "oversized";
  std::filesystem::remove(dir / "people.json");
  // The file goes missing again after other problems, so this is logged once more.
  EXPECT_TRUE(loader.load(now).humans.empty());
  EXPECT_EQ(lines(), 4u) << "missing again";

  // Puts back the logger the process had. Only EXPECTs come before this line, so the restore is
  // always reached.
  spdlog::set_default_logger(previous);
}

TEST(IdentityDirectoryLoader, UnchangedBytesStillFollowTheClock) {
  testing::TestDir dir;
  const Person ana, laptop, phone;
  // The laptop is issued at exactly the latest accepted time, so it stays valid only for loads at
  // now or later.
  const std::uint64_t latest_issue = now + TrustedIdentityProjectionV2::issue_time_tolerance_ns;
  const json doc = {{"schema_version", 2},
                    {"humans",
                     {v2_human(ana, "Ana",
                               {ana.certify(laptop.key, "laptop", latest_issue, std::nullopt),
                                ana.certify(phone.key, "phone", 1, now + 5)})}}};
  write(dir / "people.json", doc.dump());
  IdentityDirectoryLoader loader(dir / "people.json");
  const auto device_count = [&](std::uint64_t at) {
    const IdentityDirectory directory = loader.load(at);
    // -1 marks a load whose whole directory was refused and came back empty.
    return directory.humans.empty() ? -1 : static_cast<int>(directory.humans[0].devices.size());
  };
  EXPECT_EQ(device_count(now), 2);
  // The phone's expiry is now+5, and an expiry at or before the load time drops it.
  EXPECT_EQ(device_count(now + 5), 1) << "the phone expired since the last load";
  // With the same bytes on disk, the phone is back, so the result is worked out again on each load
  // rather than kept from an earlier one.
  EXPECT_EQ(device_count(now + 4), 2) << "the clock went back";
  // At now-1 the laptop is issued beyond the tolerance, which invalidates the whole directory, not
  // just that device.
  EXPECT_EQ(device_count(now - 1), -1) << "the laptop is now issued too far ahead";
  EXPECT_EQ(device_count(now), 2);
}

}  // namespace
}  // namespace vemo::identity
