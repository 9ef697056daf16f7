#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "files_app/file_explorer.hpp"
#include "platform/ui/launch.hpp"

namespace vemo::app {

// A reply that waits for work the request started: `ready` is asked on the interface thread
// after each frame until it gives the reply. Asking it is cheap.
struct DeferredReply {
  std::function<std::optional<nlohmann::json>()> ready;
};
using ControlReply = std::variant<nlohmann::json, DeferredReply>;

// Applies one control-socket request to the running window on the interface thread and
// returns the reply (without running the frame that follows it). Requests and reply shapes:
// state, resources, invoke, control, key, text, pointer, wheel, frame, a11y, screenshot, quit.
// An invoke or control that started file operations, and a frame while loads or operations
// run, are answered once those have ended, while the window goes on.
ControlReply handle_control_request(const nlohmann::json& request, FileExplorerWidget& app,
                                    vemo_ui::launch::Session& session);

// The window's state as the "state" request answers it.
nlohmann::json state_json(const FileExplorerWidget& app);

}  // namespace vemo::app
