#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/identity/trusted_identity_projection.hpp"

namespace vemo::identity {

// The people this user trusts, as Files shows them: loaded from the desktop's trusted identity
// projection, checked, without expired devices, and sorted for display. Files never writes it.

struct TrustedDevice {
  std::optional<std::uint64_t> expires_at_ns;  // nothing: never expires
  std::string label;
  PublicKey key{};
  std::uint64_t issued_at_ns = 0;
  DeviceCapabilities capabilities;
  bool operator==(const TrustedDevice&) const = default;
};

struct TrustedHuman {
  std::string display_name;
  std::vector<TrustedDevice> devices;  // always empty from a version-1 projection
  PublicKey root_key{};
  bool operator==(const TrustedHuman&) const = default;
};

// People ordered by lower-cased display name (code-point order), ties by root key bytes.
struct IdentityDirectory {
  std::vector<TrustedHuman> humans;
  bool operator==(const IdentityDirectory&) const = default;
};

// Files larger than this are refused before any byte is read.
inline constexpr std::uintmax_t identity_directory_max_bytes = 131'072;

// $VEMO_TRUSTED_IDENTITIES when set and not empty, else the desktop's published location.
std::filesystem::path identity_directory_path();

// Now in nanoseconds since the Unix epoch; the largest value when the clock is before the
// epoch or beyond 64 bits, so that nothing is taken as expired by mistake in that case.
std::uint64_t identity_clock_now_ns();

// The directory in `bytes` (a whole file), with devices expired at `now_ns` left out, or the
// message saying why it is refused.
tl::expected<IdentityDirectory, std::string> read_identity_directory(std::string_view bytes,
                                                                     std::uint64_t now_ns);

// The directory at `path`; a missing file is an empty directory, not an error.
tl::expected<IdentityDirectory, std::string> load_identity_directory(
    const std::filesystem::path& path, std::uint64_t now_ns);
// The same from identity_directory_path() at identity_clock_now_ns().
tl::expected<IdentityDirectory, std::string> load_identity_directory();

// Loads the directory again and again (on every refresh) and turns every failure into an
// empty directory. Each new failure, and the file going missing, is logged once; a failure that
// persists from one load to the next is not logged again. Unchanged bytes are not checked
// again; only their devices' expiry is.
class IdentityDirectoryLoader {
 public:
  explicit IdentityDirectoryLoader(std::filesystem::path path = identity_directory_path());
  IdentityDirectory load(std::uint64_t now_ns = identity_clock_now_ns());

 private:
  // The last bytes that passed every check, with everything read from them.
  struct Checked {
    std::string bytes;
    IdentityDirectory directory;  // every device, expired or not
    std::uint64_t at_ns = 0;
  };

  std::filesystem::path m_path;
  std::optional<std::string> m_last_problem;
  std::optional<Checked> m_checked;
};

// The first person whose root key is `key`, or nullptr. The pointer lives as long as
// `directory` is unchanged.
const TrustedHuman* find_human(const IdentityDirectory& directory, const PublicKey& key);

// The short form of a key shown where no name is known: its first and last 6 bytes in
// lower-case hexadecimal joined by "…" (25 characters).
std::string key_fingerprint(const PublicKey& key);

// The person's display name, or the key's fingerprint when the key is not in the directory.
std::string person_label(const IdentityDirectory& directory, const PublicKey& key);

}  // namespace vemo::identity
