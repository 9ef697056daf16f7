// vemo-collab-demo [--now-ms MS] OUT
//
// Writes a demo collaboration workspace into the new folder OUT (see demo_writer.hpp): the
// files in OUT/backing, the service emulator's scenario in OUT/scenario.json and the trusted
// identity directory in OUT/identities.json. Times are relative to MS (milliseconds since the
// Unix epoch, default now), so the same MS gives the same output byte for byte.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "demo_writer.hpp"

namespace {

int usage() {
  std::fputs("usage: vemo-collab-demo [--now-ms MS] OUT\n", stderr);
  return 2;
}

std::optional<std::uint64_t> parse_ms(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint64_t> now_ms;
  std::optional<std::string_view> out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--now-ms" && i + 1 < argc) {
      now_ms = parse_ms(argv[++i]);
      if (!now_ms) return usage();
    } else if (arg.starts_with("-") || out) {
      return usage();
    } else {
      out = arg;
    }
  }
  if (!out) return usage();
  if (!now_ms)
    now_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
  // The people's certificates and the history go back some 700 days.
  constexpr std::uint64_t earliest_ms = 1000ull * 86'400'000;
  if (*now_ms < earliest_ms) {
    std::fputs("vemo-collab-demo: --now-ms lies before 1972\n", stderr);
    return 2;
  }
  if (auto written = vemo::demo::write_demo(*out, *now_ms); !written) {
    std::fprintf(stderr, "vemo-collab-demo: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
