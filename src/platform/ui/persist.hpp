#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vemo_ui::persist {

// Where an application's document lives: `state_dir` when given, else the XDG state folder
// ($XDG_STATE_HOME, else ~/.local/state) joined with the application id.
struct OpenRequest {
  std::string app_id;
  std::optional<std::filesystem::path> state_dir;
};

// A small document of persisted view state: named JSON values written back to
// "state.json" (through a temporary file and a rename) on every change. Each opening has an
// actor identity, random bytes unless the application sets its own; changes are stamped
// with it so that two windows writing the same document can tell their values apart.
class Document {
 public:
  // An unsaved document in memory (what `open` falls back to).
  static Document in_memory(std::string app_id);

  const std::vector<std::uint8_t>& actor() const { return m_actor; }
  void set_actor(std::vector<std::uint8_t> actor);
  // The actor in lowercase hexadecimal.
  std::string actor_hex() const;

  std::optional<nlohmann::json> get(std::string_view key) const;
  // Stores and writes back; a failed write keeps the value in memory and is reported.
  bool set(std::string_view key, nlohmann::json value);

  // Empty for a document in memory.
  const std::filesystem::path& path() const { return m_path; }

 private:
  Document() = default;
  bool save() const;

  std::string m_app_id;
  std::filesystem::path m_path;
  nlohmann::json m_values = nlohmann::json::object();
  std::vector<std::uint8_t> m_actor;

  friend Document open(const OpenRequest& request);
};

// Opens (or starts) the application's document. Never fails: an unreadable or damaged file
// gives an empty document in memory, with a diagnostic line, because lost view state must
// not keep the window from opening. A damaged file is left untouched for the user to inspect.
Document open(const OpenRequest& request);

}  // namespace vemo_ui::persist
