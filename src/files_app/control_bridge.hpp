#pragma once

#include <nlohmann/json.hpp>

#include "files_app/file_explorer.hpp"
#include "platform/ui/launch.hpp"

namespace vemo::app {

// Applies one control-socket request to the running window on the interface thread and
// returns the reply (without running the frame that follows it). Requests and reply shapes:
// state, resources, invoke, control, key, text, pointer, wheel, frame, a11y, screenshot, quit.
nlohmann::json handle_control_request(const nlohmann::json& request, FileExplorerWidget& app,
                                      vemo_ui::launch::Session& session);

// The window's state as the "state" request answers it.
nlohmann::json state_json(const FileExplorerWidget& app);

}  // namespace vemo::app
