#pragma once

#include <compare>
#include <cstdint>

namespace vemo::os {

// A point in time as seconds and nanoseconds since 1970-01-01T00:00:00Z. Wide enough for
// every time a file system can store; local-time conversion happens only for display.
struct Timestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  auto operator<=>(const Timestamp&) const = default;
  bool operator==(const Timestamp&) const = default;
};

}  // namespace vemo::os
