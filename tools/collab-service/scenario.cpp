/*
 * Turns a scenario file into a Scenario. read_scenario reads the whole file as JSON and hands it
 * to parse_scenario, which walks the top-level keys and passes each file entry to parse_entry,
 * each refusal rule to parse_rule and the share service settings to parse_share. The first bad
 * value ends loading with a message naming where it sits, such as files["a"].sync; unknown keys
 * are only added to the scenario's warnings. File and rule paths go through normalise_path, so
 * differently written names for the same item compare equal. errno_names serves both errno_by_name
 * and errno_name.
 */
#include "scenario.hpp"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

namespace collab_service {
namespace {

using nlohmann::json;

// ENOSYS is missing on purpose: the kernel takes it from a FUSE server as "attributes are not
// supported here at all" and stops asking for the rest of the mount's life.
constexpr std::array<std::pair<const char*, int>, 27> errno_names{{
    {"EPERM", EPERM},         {"ENOENT", ENOENT},       {"EIO", EIO},
    {"E2BIG", E2BIG},         {"EAGAIN", EAGAIN},       {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},       {"EBUSY", EBUSY},         {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},         {"EINVAL", EINVAL},       {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},         {"ERANGE", ERANGE},       {"ENODATA", ENODATA},
    {"ETIMEDOUT", ETIMEDOUT}, {"ECONNREFUSED", ECONNREFUSED}, {"ENOTCONN", ENOTCONN},
    {"EHOSTUNREACH", EHOSTUNREACH}, {"ENETUNREACH", ENETUNREACH}, {"ECANCELED", ECANCELED},
    {"EALREADY", EALREADY},   {"EDQUOT", EDQUOT},       {"ESTALE", ESTALE},
    {"ENOTSUP", ENOTSUP},     {"ENAMETOOLONG", ENAMETOOLONG}, {"EINTR", EINTR},
}};

// The output buffer is as long as the text, which is always enough because base64 decodes to fewer
// bytes than it has characters. Spaces, tabs and line breaks inside the text are skipped, and the
// result is cut to the decoded length.
tl::expected<std::string, std::string> decode_base64(const std::string& text, const std::string& what) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(), text.size(),
                        " \n\r\t", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return tl::unexpected(what + " is not base64");
  out.resize(length);
  return out;
}

// Accepts exactly `size` bytes written as 2 × size digits and nothing else. With size 32, 64
// digits pass, while 63 digits, 65 digits or a trailing space fail, because either the length
// differs or `end` stops short of the text's end.
tl::expected<std::string, std::string> decode_hex(const std::string& text, std::size_t size, const std::string& what) {
  std::string out(size, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(), text.size(), nullptr,
                     &length, &end) != 0 ||
      length != size || end != text.c_str() + text.size())
    return tl::unexpected(what + " is not " + std::to_string(size * 2) + " hexadecimal digits");
  return out;
}

// Lowers only A to F, so an id given as "AB12" is stored as "ab12", and letters beyond F keep
// their case.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Result values: a string as it stands, anything else as compact JSON.
std::string value_text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Each known key fills either `raw` (attribute name to bytes) or `records` (attribute name to
// JSON). A null value for sync, the record keys or content_hash adds nothing, and unknown keys
// only add a warning.
tl::expected<Entry, std::string> parse_entry(const std::string& path, const json& object, std::vector<std::string>& warnings) {
  if (!object.is_object()) return tl::unexpected("files[\"" + path + "\"] is not an object");
  Entry entry;
  const std::string where = "files[\"" + path + "\"]";
  std::optional<json> record_id_given;
  for (const auto& [key, value] : object.items()) {
    if (key == "sync") {
      if (!value.is_null()) {
        if (!value.is_string()) return tl::unexpected(where + ".sync is not text");
        entry.raw[sync_attribute] = value.get<std::string>();
      }
    } else if (key == "availability" || key == "share" || key == "history" || key == "metadata") {
      // The record JSON is kept as given, stored under the service namespace followed by the key.
      if (!value.is_null()) entry.records[std::string(service_namespace) + key] = value;
    } else if (key == "records") {
      if (!value.is_object()) return tl::unexpected(where + ".records is not an object");
      for (const auto& [name, bytes] : value.items()) {
        // Refuses names outside the namespace as well as the bare namespace with nothing after it.
        if (name.rfind(service_namespace, 0) != 0 || name.size() == std::string(service_namespace).size())
          return tl::unexpected(where + ".records names " + name + ", outside user.vemo.");
        if (!bytes.is_string()) return tl::unexpected(where + ".records[\"" + name + "\"] is not base64 text");
        auto decoded = decode_base64(bytes.get<std::string>(), where + ".records[\"" + name + "\"]");
        if (!decoded) return tl::unexpected(decoded.error());
        entry.raw[name] = *decoded;
      }
    } else if (key == "record_id") {
      // Only kept here and handled after the loop, so that the given value can override one that
      // the "records" key put into `raw`.
      record_id_given = value;
    } else if (key == "content_hash") {
      if (!value.is_null()) {
        if (!value.is_string()) return tl::unexpected(where + ".content_hash is not hexadecimal text");
        auto bytes = decode_hex(value.get<std::string>(), 32, where + ".content_hash");
        if (!bytes) return tl::unexpected(bytes.error());
        entry.raw[content_hash_attribute] = *bytes;
      }
    } else if (key == "merge_preflight" || key == "history_preview") {
      if (!value.is_object()) return tl::unexpected(where + "." + key + " is not an object");
      auto& target = key == "merge_preflight" ? entry.merge_preflight : entry.history_preview;
      // Every result is stored as text. Ids that differ only in the case of A to F fold to the
      // same key, and the last one walked replaces the earlier.
      for (const auto& [id, result] : value.items()) target[lower(id)] = value_text(result);
    } else {
      warnings.push_back(where + "." + key + " is not known and was ignored");
    }
  }
  // The record id attribute: as given, none for null, otherwise the record id of the item's
  // records, as the service publishes it beside them.
  if (record_id_given) {
    if (record_id_given->is_string()) {
      const auto id = parse_uuid(record_id_given->get<std::string>());
      if (!id) return tl::unexpected(where + ".record_id is not a UUID");
      entry.raw[record_id_attribute] = std::string(id->begin(), id->end());
    } else if (!record_id_given->is_null()) {
      return tl::unexpected(where + ".record_id is not a UUID");
    }
  } else if (entry.raw.count(record_id_attribute) == 0) {
    for (const auto& [name, record] : entry.records) {
      if (!record.is_object() || !record.contains("record_id") || !record["record_id"].is_string()) continue;
      if (const auto id = parse_uuid(record["record_id"].get<std::string>())) {
        entry.raw[record_id_attribute] = std::string(id->begin(), id->end());
        break;
      }
    }
  }
  return entry;
}

tl::expected<RefusalRule, std::string> parse_rule(std::size_t index, const json& object) {
  const std::string where = "refuse[" + std::to_string(index) + "]";
  if (!object.is_object()) return tl::unexpected(where + " is not an object");
  RefusalRule rule;
  if (!object.contains("path") || !object["path"].is_string()) return tl::unexpected(where + ".path is missing");
  rule.path = object["path"].get<std::string>();
  // "*" is kept literally; any other path is normalised, so "./a//b" becomes "a/b".
  if (rule.path != "*") {
    auto path = normalise_path(rule.path);
    if (!path) return tl::unexpected(where + ".path: " + path.error());
    rule.path = *path;
  }
  // `value` throws if "attribute" is present but not text; parse_scenario catches that and turns
  // it into a message.
  rule.attribute = object.value("attribute", std::string("*"));
  if (object.contains("value") && !object["value"].is_null()) {
    if (!object["value"].is_string()) return tl::unexpected(where + ".value is not text");
    rule.value = object["value"].get<std::string>();
  }
  if (!object.contains("errno")) return tl::unexpected(where + ".errno is missing");
  const json& error = object["errno"];
  if (error.is_string()) {
    const auto number = errno_by_name(error.get<std::string>());
    if (!number) return tl::unexpected(where + ".errno " + error.get<std::string>() + " is not one the service answers");
    rule.error = *number;
  } else if (error.is_number_unsigned() && error.get<std::uint64_t>() > 0 && error.get<std::uint64_t>() < 4096 &&
             error.get<int>() != ENOSYS) {
    rule.error = error.get<int>();
  } else {
    return tl::unexpected(where + ".errno must be an error name or a positive number other than ENOSYS");
  }
  return rule;
}

tl::expected<ShareSettings, std::string> parse_share(const json& object) {
  ShareSettings settings;
  // A null share_service keeps every default.
  if (object.is_null()) return settings;
  if (!object.is_object()) return tl::unexpected(std::string("share_service is not an object"));
  static const std::map<std::string, ShareBehaviour> behaviours{
      {"normal", ShareBehaviour::Normal},
      {"refuse", ShareBehaviour::Refuse},
      {"slow", ShareBehaviour::Slow},
      {"wrong_variant", ShareBehaviour::WrongVariant},
      {"zero_length", ShareBehaviour::ZeroLength},
      {"oversized_length", ShareBehaviour::OversizedLength},
      {"truncated", ShareBehaviour::Truncated},
      {"trailing_bytes", ShareBehaviour::TrailingBytes},
      {"silent", ShareBehaviour::Silent},
      {"hang", ShareBehaviour::Hang},
  };
  const std::string name = object.value("behaviour", std::string("normal"));
  const auto found = behaviours.find(name);
  if (found == behaviours.end()) return tl::unexpected("share_service.behaviour " + name + " is not known");
  settings.behaviour = found->second;
  if (object.contains("code")) {
    const json& code = object["code"];
    // Checked before narrowing to uint8_t, so 256 fails instead of wrapping to 0.
    if (!code.is_number_unsigned() || code.get<std::uint64_t>() > 255)
      return tl::unexpected(std::string("share_service.code must be 0 to 255"));
    settings.code = code.get<std::uint8_t>();
  }
  if (object.contains("delay_ms")) {
    if (!object["delay_ms"].is_number_unsigned()) return tl::unexpected(std::string("share_service.delay_ms must be a whole number"));
    settings.delay = std::chrono::milliseconds(object["delay_ms"].get<std::uint64_t>());
  }
  if (object.contains("delivery")) {
    // A value that is not text is turned into "", so it fails with the same message as an unknown
    // word.
    const std::string delivery = object["delivery"].is_string() ? object["delivery"].get<std::string>() : "";
    if (delivery != "delivered" && delivery != "pending")
      return tl::unexpected(std::string("share_service.delivery must be \"delivered\" or \"pending\""));
    settings.delivery = delivery == "pending" ? Delivery::Pending : Delivery::Delivered;
  }
  return settings;
}

}  // namespace

// Splits on "/" and drops empty and "." parts. For example, "./a//b/" yields ".", "a", "", "b", ""
// and gives "a/b", while "" and "/" give "" (the root). Any ".." is refused, even in "a/../b",
// which would stay inside the root.
tl::expected<std::string, std::string> normalise_path(const std::string& path) {
  std::string out;
  std::size_t i = 0;
  // Uses <= with npos clamped to the size, so the part after the last slash, or the whole path
  // when there is no slash, is still read once.
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, slash - i);
    if (part == "..") return tl::unexpected("\"" + path + "\" leaves the root");
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    i = slash + 1;
  }
  return out;
}

// The try turns nlohmann type errors, such as those thrown by value() or get on a wrongly typed
// field, into a message instead of an exception.
tl::expected<Scenario, std::string> parse_scenario(const json& document) {
  if (!document.is_object()) return tl::unexpected(std::string("the scenario is not a JSON object"));
  Scenario scenario;
  try {
    for (const auto& [key, value] : document.items()) {
      if (key == "people") {
        // Names for the people whose keys the records carry; the service itself needs none.
      } else if (key == "retry_completes_ms") {
        if (!value.is_number_unsigned()) return tl::unexpected(std::string("retry_completes_ms must be a whole number"));
        scenario.retry_completes = std::chrono::milliseconds(value.get<std::uint64_t>());
      } else if (key == "share_socket") {
        if (value.is_null()) continue;
        // Because empty text is refused here, socket[0] below always exists. A leading NUL marks
        // an abstract socket name.
        if (!value.is_string() || value.get<std::string>().empty())
          return tl::unexpected(std::string("share_socket must be a path or null"));
        const std::string socket = value.get<std::string>();
        if (socket[0] != '/' && socket[0] != '\0')
          return tl::unexpected(std::string("share_socket must be an absolute path or an abstract name"));
        scenario.share_socket = socket;
      } else if (key == "share_control") {
        if (value.is_null()) continue;
        if (!value.is_string()) return tl::unexpected(std::string("share_control must be a text or null"));
        scenario.share_control = value.get<std::string>();
      } else if (key == "share_service") {
        auto share = parse_share(value);
        if (!share) return tl::unexpected(share.error());
        scenario.share = *share;
      } else if (key == "files") {
        if (!value.is_object()) return tl::unexpected(std::string("files is not an object"));
        for (const auto& [name, object] : value.items()) {
          auto path = normalise_path(name);
          if (!path) return tl::unexpected("files: " + path.error());
          auto entry = parse_entry(*path, object, scenario.warnings);
          if (!entry) return tl::unexpected(entry.error());
          // Names are compared after normalising, so "a" and "./a" in the same scenario count as
          // the same name twice.
          if (!scenario.files.emplace(*path, std::move(*entry)).second)
            return tl::unexpected("files names \"" + *path + "\" twice");
        }
      } else if (key == "refuse") {
        if (!value.is_array()) return tl::unexpected(std::string("refuse is not a list"));
        for (std::size_t i = 0; i < value.size(); ++i) {
          auto rule = parse_rule(i, value[i]);
          if (!rule) return tl::unexpected(rule.error());
          scenario.refuse.push_back(std::move(*rule));
        }
      } else if (key == "actor") {
        // The actor is kept as raw JSON, unchecked.
        if (!value.is_null()) scenario.actor = value;
      } else {
        scenario.warnings.push_back(key + " is not known and was ignored");
      }
    }
  } catch (const json::exception& error) {
    return tl::unexpected(std::string("scenario: ") + error.what());
  }
  return scenario;
}

tl::expected<Scenario, std::string> read_scenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Any failure to open the file is reported with its path; the OS reason is not included.
  if (!in) return tl::unexpected("cannot read the scenario " + path);
  std::stringstream text;
  text << in.rdbuf();
  json document;
  try {
    document = json::parse(text.str());
  } catch (const json::exception& error) {
    return tl::unexpected("the scenario " + path + " is not JSON: " + error.what());
  }
  return parse_scenario(document);
}

// Does a linear search of the table; names are case-sensitive, and a name that is not in the table
// gives nullopt.
std::optional<int> errno_by_name(const std::string& name) {
  for (const auto& [text, number] : errno_names)
    if (name == text) return number;
  return std::nullopt;
}

// Numbers that are not in the table, including those accepted numerically by parse_rule, come back
// as "E" followed by the number, for example "E4000".
std::string errno_name(int error) {
  for (const auto& [text, number] : errno_names)
    if (error == number) return text;
  return "E" + std::to_string(error);
}

}  // namespace collab_service
