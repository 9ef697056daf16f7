#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_host/open_sheet.hpp"

namespace vemo::app {

// The entry being renamed inline and the text typed so far.
struct RenameState {
  std::size_t row = 0;
  std::filesystem::path path;
  std::string text;
  // One-shot requests for the rename field: put `text` into it, select all of it.
  bool put_text = true;
  bool select_all = true;
};


}  // namespace vemo::app
