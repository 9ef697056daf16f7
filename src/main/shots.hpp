#pragma once

#include <string>

#include "main/options.hpp"

namespace vemo::app {

// --shots: prepares the scenario named by --scenario (or opens --path), runs the frame cycle
// offscreen, writes one PNG to `output` and returns the process's exit status.
int run_shots(const Options& options, const std::string& output);

}  // namespace vemo::app
