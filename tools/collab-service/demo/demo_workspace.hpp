#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "demo_people.hpp"

namespace vemo::demo {

// One file or folder of the demo workspace, as it is written into the backing folder.
struct DemoItem {
  std::string path;  // relative to the workspace root, folders before their contents
  bool is_dir = false;
  std::string content;  // files only
  std::uint64_t modified_ms = 0;
};

// The workspace and what the service publishes about it: `scenario` is the emulator's scenario
// file (people, per-path records, refusal rules).
struct DemoWorkspace {
  std::vector<DemoItem> items;
  nlohmann::ordered_json scenario;
};

// The demo workspace as seen by `people` at `now_ms`: documents, pictures and folders in every
// sync state and availability case, shared and with version histories, one open conflict, and
// the service's refusals of one eviction (EBUSY, no verified copy elsewhere) and one pin
// (EACCES).
tl::expected<DemoWorkspace, std::string> build_workspace(const std::vector<DemoPerson>& people,
                                                         std::uint64_t now_ms);

}  // namespace vemo::demo
