/*
 * Keeps an application's view state as a JSON object whose entries each hold a value and the hex
 * actor that wrote it, stored in state.json under the XDG state folder or a given folder. `open`
 * first builds a document in memory with a random actor, then resolves the folder, checks the
 * file's size and parses it. An invalid id, no state folder, or a file that is too large or
 * damaged returns that document with an empty path, so `set` still works but `save` writes
 * nothing. A document with a path is rewritten whole on each `set`, through a per-process
 * temporary file that is renamed over the target.
 */
#include "platform/ui/persist.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/sysdirs/home.hpp"
#include "platform/ui/diag.hpp"

namespace vemo_ui::persist {
namespace {

// Sixteen bytes per actor. Each `random_device` draw is an unsigned int, of which only the low
// byte is kept.
constexpr std::size_t kActorBytes = 16;
// A view-state document is small; anything bigger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// A fresh actor for each opened document, so two windows on the same file stamp different actors.
std::vector<std::uint8_t> random_actor() {
  std::random_device rd;
  std::vector<std::uint8_t> bytes(kActorBytes);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rd());
  return bytes;
}

// Only an absolute XDG_STATE_HOME is used; an empty or relative value falls through to
// home_dir()/.local/state.
std::optional<std::filesystem::path> state_home() {
  if (const char* env = std::getenv("XDG_STATE_HOME"); env != nullptr && env[0] == '/')
    return std::filesystem::path(env);
  if (auto home = vemo_ui::sysdirs::home_dir()) return *home / ".local" / "state";
  return std::nullopt;
}

// The id is joined to the state folder as one folder name, so "a/b", "." and ".." are refused,
// along with empty ids and ids with an embedded NUL.
bool valid_app_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

}  // namespace

// The path stays empty, which makes `save` return true without touching the disk.
Document Document::in_memory(std::string app_id) {
  Document d;
  d.m_app_id = std::move(app_id);
  d.m_actor = random_actor();
  return d;
}

void Document::set_actor(std::vector<std::uint8_t> actor) { m_actor = std::move(actor); }

// Each byte gives two digits, high nibble first: 0x3f gives "3f", and 16 bytes give 32 characters.
// An actor set through `set_actor` may have any length, including zero.
std::string Document::actor_hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : m_actor) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Answers nullopt for a missing key and for an entry that is not an object with "value", such as a
// bare number under a key in a hand-edited file.
std::optional<nlohmann::json> Document::get(std::string_view key) const {
  auto it = m_values.find(std::string(key));
  if (it == m_values.end() || !it->is_object() || !it->contains("value")) return std::nullopt;
  return (*it)["value"];
}

// Replaces the whole entry, restamping it with the current actor. The value stays in memory even
// when the write fails and false is returned.
bool Document::set(std::string_view key, nlohmann::json value) {
  m_values[std::string(key)] = nlohmann::json{{"value", std::move(value)}, {"actor", actor_hex()}};
  return save();
}

// An error from create_directories is not checked here; a folder that cannot be made shows up as
// the write failure below.
bool Document::save() const {
  if (m_path.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(m_path.parent_path(), ec);
  const std::string text = m_values.dump(1) + "\n";
  // The process id in the temporary name keeps two processes writing the same document from
  // sharing one temporary file.
  const std::filesystem::path temp = m_path.string() + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the check makes buffered write errors show in the stream state; on failure,
    // the partial temporary file is removed.
    out.flush();
    if (!out) {
      diag::write_line("persisted state: cannot write " + temp.string());
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // The rename replaces the target in one step, so a reader sees either the old file or the new
  // one, never a half-written one.
  std::filesystem::rename(temp, m_path, ec);
  if (ec) {
    diag::write_line("persisted state: cannot replace " + m_path.string() + ": " + ec.message());
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

Document open(const OpenRequest& request) {
  Document doc = Document::in_memory(request.app_id);
  if (!valid_app_id(request.app_id)) {
    diag::write_line("persisted state: invalid application id, keeping state in memory");
    return doc;
  }
  // A given `state_dir` is used as-is, without the app id appended.
  std::optional<std::filesystem::path> dir = request.state_dir;
  if (!dir) {
    auto base = state_home();
    if (!base) {
      diag::write_line("persisted state: no state folder, keeping state in memory");
      return doc;
    }
    dir = *base / request.app_id;
  }
  const std::filesystem::path path = *dir / "state.json";
  std::error_code ec;
  // Any error from file_size, not only a missing file, takes this branch. The path is kept, so the
  // next `set` tries to create the file.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    // Missing is the normal first start; the file is created by the first change.
    doc.m_path = path;
    return doc;
  }
  // The path stays empty, so the oversized file is never overwritten.
  if (size > kMaxFileBytes) {
    diag::write_line("persisted state: " + path.string() + " is too large, keeping state in memory");
    return doc;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Parsing without exceptions yields a discarded value on bad syntax. Valid JSON that is not an
  // object is refused too, because `get` and `set` index the document as an object.
  auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    diag::write_line("persisted state: " + path.string() + " is damaged, keeping state in memory");
    return doc;
  }
  doc.m_values = std::move(parsed);
  doc.m_path = path;
  return doc;
}

}  // namespace vemo_ui::persist
