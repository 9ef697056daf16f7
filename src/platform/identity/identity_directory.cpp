/*
 * Loads the directory of trusted people from a JSON projection file and turns it into records
 * ready for display. The file is read within a size bound, SchemaSniffer finds its top-level
 * schema_version, and the strict V1 or V2 parser builds the people. They are then sorted by
 * lower-cased name, and expired devices are removed. IdentityDirectoryLoader caches the result
 * that does not depend on time for each file content, so repeated refreshes skip the costly
 * checks, and it logs a problem only when that problem differs from the previous one. Lookup
 * helpers give a person's name or a short key fingerprint.
 */
#include "platform/identity/identity_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/os/file_ops.hpp"
#include "platform/os/os_error.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::identity {
namespace {

constexpr std::string_view default_path = "/run/vemo/identity-projection/trusted-identities.json";

std::string unavailable(int error) {
  return "Identity directory unavailable: " + os::os_error_text(error);
}
std::string invalid(std::string_view why) {
  return "Identity directory is invalid: " + std::string(why);
}
const std::string unsupported_schema = "Identity directory has an unsupported schema";

// Finds the top-level "schema_version" with the permissive generic reader, before the strict
// reader of the matching version is chosen. Builds nothing: only the top level is looked at.
class SchemaSniffer {
 public:
  using json = nlohmann::json;

  // The last top-level "schema_version", when it is an unsigned integer.
  std::optional<std::uint64_t> schema;
  // Set only when the first value of the whole document opens an object.
  bool top_is_object = false;
  std::string syntax_error;

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  // A non-negative integer may arrive as a signed number; it is handled like an unsigned one,
  // while a negative one counts as a value other than a schema number.
  bool number_integer(json::number_integer_t value) {
    if (value >= 0) return number_unsigned(static_cast<json::number_unsigned_t>(value));
    return scalar();
  }
  bool number_unsigned(json::number_unsigned_t value) {
    if (at_schema()) {
      schema = value;
      m_expect_schema = false;
    }
    return true;
  }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
  bool string(json::string_t&) { return scalar(); }
  bool binary(json::binary_t&) { return scalar(); }
  // Only keys of the top-level object, at depth 1, arm the schema capture; the value that follows
  // clears the flag, whatever its type.
  bool key(json::string_t& name) {
    if (m_depth == 1) m_expect_schema = name == "schema_version";
    return true;
  }
  bool start_object(std::size_t) {
    if (m_depth == 0 && !m_seen_value) top_is_object = true;
    return open();
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  // Returning false stops the parse; the message is kept because sax_parse then only reports
  // false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    syntax_error = error.what();
    return false;
  }

 private:
  bool at_schema() const { return m_depth == 1 && m_expect_schema; }
  // Any value other than an unsigned integer cancels the schema: {"schema_version": "2"} or
  // {"schema_version": -1} leaves schema empty, and the file is refused as unsupported.
  bool scalar() {
    if (at_schema()) {
      schema.reset();  // a later value of the key replaces an earlier one
      m_expect_schema = false;
    }
    m_seen_value = true;
    return true;
  }
  // An object or array counts as the value of the key before it and then goes one level deeper, so
  // a "schema_version" key nested inside it is never at depth 1.
  bool open() {
    scalar();
    ++m_depth;
    return true;
  }
  bool close() {
    --m_depth;
    return true;
  }

  std::size_t m_depth = 0;
  bool m_expect_schema = false;
  bool m_seen_value = false;
};

// Lower-cases with ICU's root locale, so the sort key does not depend on the user's language
// settings.
std::string lower_case_key(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

void sort_for_display(std::vector<TrustedHuman>& humans) {
  // UTF-8 byte order is code-point order, so the lower-cased texts compare as bytes.
  std::vector<std::pair<std::string, TrustedHuman>> keyed;
  keyed.reserve(humans.size());
  for (auto& human : humans)
    keyed.emplace_back(lower_case_key(human.display_name), std::move(human));
  // Ties on the lower-cased name are broken by root key, so "Ann" and "ann" come out in the same
  // order on every load.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.root_key < b.second.root_key;
  });
  // keyed holds exactly humans.size() entries, so every moved-from slot is filled again.
  for (std::size_t i = 0; i < humans.size(); ++i) humans[i] = std::move(keyed[i].second);
}

// V1 records carry only a name and a root key. Each key must be valid and unique, and each name
// must pass is_valid_display_name after Unicode white space is trimmed, or the whole directory is
// refused.
tl::expected<IdentityDirectory, std::string> from_v1(std::string_view bytes) {
  auto projection = TrustedIdentityProjectionV1::parse(bytes);
  if (!projection) return tl::unexpected(invalid(projection.error()));
  if (auto valid = projection->validate(); !valid)
    return tl::unexpected(invalid(valid.error().text));
  IdentityDirectory directory;
  for (const GovernedHumanIdentityV1& human : projection->humans) {
    if (!is_valid_public_key(human.root_public_key))
      return tl::unexpected(std::string("Identity directory contains an invalid human root key"));
    for (const TrustedHuman& earlier : directory.humans)
      if (earlier.root_key == human.root_public_key)
        return tl::unexpected(
            std::string("Identity directory contains a duplicate human root key"));
    const std::string_view name = trim_unicode_white_space(human.display_name);
    if (!is_valid_display_name(name))
      return tl::unexpected(std::string("Identity directory contains an invalid display name"));
    directory.humans.push_back(
        {.display_name = std::string(name), .root_key = human.root_public_key});
  }
  return directory;
}

tl::expected<IdentityDirectory, std::string> from_v2(std::string_view bytes, std::uint64_t now_ns) {
  auto projection = TrustedIdentityProjectionV2::parse(bytes);
  if (!projection) return tl::unexpected(invalid(projection.error()));
  if (auto valid = projection->validate(now_ns); !valid)
    return tl::unexpected(invalid(valid.error().text));
  IdentityDirectory directory;
  // V2 is checked as a whole by validate(now_ns) first, so this loop only moves names, labels and
  // certificate fields into the TrustedHuman and TrustedDevice records.
  for (GovernedHumanIdentityV2& human : projection->humans) {
    TrustedHuman trusted{.display_name = std::move(human.display_name),
                         .root_key = human.root_public_key};
    for (GovernedDeviceIdentityV2& device : human.devices) {
      DeviceCert& cert = device.certificate;
      trusted.devices.push_back({.expires_at_ns = cert.expires_at_ns,
                                 .label = std::move(cert.device_label),
                                 .key = cert.device_public_key,
                                 .issued_at_ns = cert.issued_at_ns,
                                 .capabilities = cert.capabilities});
    }
    directory.humans.push_back(std::move(trusted));
  }
  return directory;
}

// The bytes of the file at `path`, or nothing when there is no file there.
tl::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe put in the file's place cannot stall the interface thread.
  os::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    // A missing file is not an error: the caller gets an empty optional and treats it as having no
    // directory.
    if (errno == ENOENT) return std::nullopt;
    return tl::unexpected(unavailable(errno));
  }
  const auto status = os::status_of_fd(fd.get());
  if (!status) return tl::unexpected(unavailable(status.error()));
  // Anything but a regular file, such as a FIFO or a directory, is refused with the EINVAL text.
  if (!S_ISREG(status->st_mode)) return tl::unexpected(unavailable(EINVAL));
  // A file already larger than identity_directory_max_bytes is refused before any byte is read.
  if (static_cast<std::uintmax_t>(status->st_size) > identity_directory_max_bytes)
    return tl::unexpected(std::string("Identity directory exceeds its size bound"));
  // The bound is held while reading too: the file may grow after its size was looked at.
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(unavailable(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > identity_directory_max_bytes)
      return tl::unexpected(std::string("Identity directory exceeds its size bound"));
  }
  return bytes;
}

// The directory with every device of every person, sorted for display: all the work that
// does not depend on the time, except the check of issue times, which only loosens as the
// clock advances.
tl::expected<IdentityDirectory, std::string> read_all_devices(std::string_view bytes,
                                                              std::uint64_t now_ns) {
  SchemaSniffer sniffer;
  bool parsed = false;
  try {
    // With strict set, data after the top-level value is a parse error; an exception thrown by the
    // library is turned into the same kind of invalid message.
    parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &sniffer,
                                       nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception& e) {
    return tl::unexpected(invalid(e.what()));
  }
  if (!parsed) return tl::unexpected(invalid(sniffer.syntax_error));
  // A top level that is not an object, or one without an unsigned schema_version, is reported as
  // an unsupported schema rather than as invalid.
  if (!sniffer.top_is_object || !sniffer.schema) return tl::unexpected(unsupported_schema);

  tl::expected<IdentityDirectory, std::string> directory;
  if (*sniffer.schema == 1)
    directory = from_v1(bytes);
  else if (*sniffer.schema == 2)
    directory = from_v2(bytes, now_ns);
  else
    return tl::unexpected(unsupported_schema);
  // Sorting happens only on success; now_ns is used only by the V2 checks.
  if (directory) sort_for_display(directory->humans);
  return directory;
}

// Leaves out devices whose certificate expires at or before `now_ns`; the rest keep their order.
IdentityDirectory without_expired(IdentityDirectory directory, std::uint64_t now_ns) {
  for (TrustedHuman& human : directory.humans)
    std::erase_if(human.devices, [&](const TrustedDevice& device) {
      // A device with no expiry time is kept, and one that expires exactly at now_ns is dropped.
      return device.expires_at_ns && *device.expires_at_ns <= now_ns;
    });
  return directory;
}

}  // namespace

std::filesystem::path identity_directory_path() {
  const char* set = std::getenv("VEMO_TRUSTED_IDENTITIES");
  // A non-empty VEMO_TRUSTED_IDENTITIES takes the place of the fixed default path; an empty value
  // is ignored.
  if (set && *set) return std::filesystem::path(set);
  return std::filesystem::path(default_path);
}

std::uint64_t identity_clock_now_ns() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock before the epoch maps to the largest value, so every device that has an expiry time
  // counts as expired.
  if (ns < 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ns);
}

tl::expected<IdentityDirectory, std::string> read_identity_directory(std::string_view bytes,
                                                                     std::uint64_t now_ns) {
  auto directory = read_all_devices(bytes, now_ns);
  if (!directory) return tl::unexpected(std::move(directory.error()));
  return without_expired(std::move(*directory), now_ns);
}

tl::expected<IdentityDirectory, std::string> load_identity_directory(
    const std::filesystem::path& path, std::uint64_t now_ns) {
  const auto bytes = read_file(path);
  if (!bytes) return tl::unexpected(bytes.error());
  // No file gives an empty directory rather than an error.
  if (!*bytes) return IdentityDirectory{};
  return read_identity_directory(**bytes, now_ns);
}

tl::expected<IdentityDirectory, std::string> load_identity_directory() {
  return load_identity_directory(identity_directory_path(), identity_clock_now_ns());
}

IdentityDirectoryLoader::IdentityDirectoryLoader(std::filesystem::path path)
    : m_path(std::move(path)) {}

IdentityDirectory IdentityDirectoryLoader::load(std::uint64_t now_ns) {
  static const std::string missing = "no file";
  // Logs a problem only when it differs from the last one, so a refresh loop does not repeat it; a
  // success (nullopt) clears the memory, so the same problem is logged again if it comes back.
  const auto note = [&](std::optional<std::string> problem) {
    if (problem && problem != m_last_problem) {
      if (*problem == missing)
        spdlog::info("no trusted identity directory at {}; people are shown by key",
                     text::lossy_utf8(m_path.native()));
      else
        spdlog::warn("{} ({}); people are shown by key", *problem,
                     text::lossy_utf8(m_path.native()));
    }
    m_last_problem = std::move(problem);
  };

  const auto bytes = read_file(m_path);
  if (!bytes || !*bytes) {
    // Dropping the cache when the file is missing or unreadable means the next good read starts
    // afresh.
    m_checked.reset();
    note(bytes ? missing : bytes.error());
    return {};
  }
  // Checking every certificate's signature takes tens of milliseconds for a full file, too long
  // to repeat on each refresh while the file stays the same. A later clock cannot make checked
  // bytes invalid, only expire devices; an earlier one (the clock was set back) checks again.
  if (!m_checked || m_checked->bytes != **bytes || now_ns < m_checked->at_ns) {
    // Resetting before the check leaves no stale cache when the check fails. For example, after a
    // check at time 100, a call at time 90 checks again, while a call at time 200 with the same
    // bytes reuses the cache.
    m_checked.reset();
    auto loaded = read_all_devices(**bytes, now_ns);
    if (!loaded) {
      note(loaded.error());
      return {};
    }
    // at_ns records when this check ran; later calls compare against it as a lower bound.
    m_checked = Checked{**bytes, std::move(*loaded), now_ns};
  }
  note(std::nullopt);
  // Expiry is applied to a copy on every call, because it depends on now_ns while the cached
  // directory does not.
  return without_expired(m_checked->directory, now_ns);
}

// Linear search by root key; the pointer points into `directory` and is valid only while that
// directory is unchanged.
const TrustedHuman* find_human(const IdentityDirectory& directory, const PublicKey& key) {
  const auto found = std::find_if(directory.humans.begin(), directory.humans.end(),
                                  [&](const TrustedHuman& human) { return human.root_key == key; });
  return found == directory.humans.end() ? nullptr : &*found;
}

// Shows the first and last six bytes in lower-case hex around an ellipsis, 24 hex digits in all; a
// byte 0x3A prints as "3a".
std::string key_fingerprint(const PublicKey& key) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  const auto hex = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      out.push_back(digits[key[i] >> 4]);
      out.push_back(digits[key[i] & 0xF]);
    }
  };
  hex(0, 6);
  out += "…";
  hex(key.size() - 6, key.size());
  return out;
}

// Falls back to the fingerprint for any key not in the directory, which means every key when the
// directory is empty.
std::string person_label(const IdentityDirectory& directory, const PublicKey& key) {
  if (const TrustedHuman* human = find_human(directory, key)) return human->display_name;
  return key_fingerprint(key);
}

}  // namespace vemo::identity
