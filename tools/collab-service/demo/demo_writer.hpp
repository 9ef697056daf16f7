#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace vemo::demo {

// Writes the demo into the new folder `out`: `backing/` (the workspace's files), `scenario.json`
// (what the service emulator publishes about them) and `identities.json` (the trusted identity
// directory), all private to the user (folders 0700, files 0600). `out` must not exist yet;
// everything is written into a hidden folder beside it that takes its name only when complete,
// so `out` is never left half-written and never replaces anything.
tl::expected<void, std::string> write_demo(const std::filesystem::path& out, std::uint64_t now_ms);

}  // namespace vemo::demo
