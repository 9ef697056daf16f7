// The trusted identity directory is written by another program; whatever its bytes, reading
// them must give a directory or a message, without crashing, leaking or reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/identity/identity_directory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A fixed clock keeps every run of an input the same.
  constexpr std::uint64_t now_ns = 1'800'000'000'000'000'000;
  (void)vemo::identity::read_identity_directory(bytes, now_ns);
  (void)vemo::identity::TrustedIdentityProjectionV1::parse(bytes);
  (void)vemo::identity::TrustedIdentityProjectionV2::parse(bytes);
  return 0;
}
