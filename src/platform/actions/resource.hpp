#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vemo::actions {

// Whether an action changes something outside the view (effect) or only the view (view).
// Checked again when the action is invoked.
enum class ActionKind { Effect = 1, View = 2 };

// Why a published action cannot run now.
struct Unavailable {
  std::string code;  // "location_missing", "clipboard_empty", ...
  std::string text;  // the sentence shown to people
  bool operator==(const Unavailable&) const = default;
};

struct ActionParameter {
  std::string name;
  std::string title;
  std::string default_value;
  bool operator==(const ActionParameter&) const = default;
};

struct ActionSpec {
  std::string id;         // "open", "sort-name", ...
  std::string title;
  ActionKind kind = ActionKind::View;
  std::string operation;  // "files.open", "files.folder-command", ...
  std::vector<std::string> payload;
  std::vector<ActionParameter> parameters;
  std::optional<Unavailable> unavailable;
  bool destructive = false;
  bool operator==(const ActionSpec&) const = default;
};

struct Resource {
  std::string address;  // stable across runs: "files.folder:<id>", "files.entry:<id>", ...
  std::string kind;     // "files.folder", "files.entry", ...
  std::string title;
  std::vector<ActionSpec> actions;
  bool operator==(const Resource&) const = default;
};

// What an invocation came to.
enum class InvokeOutcome { Handled, NotHandled };

}  // namespace vemo::actions
