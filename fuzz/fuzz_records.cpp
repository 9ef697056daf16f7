// Every reader of service-published bytes must turn any input into a record or nothing,
// without crashing, leaking or reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/availability_projection.hpp"
#include "model/collab_attributes.hpp"
#include "model/history_projection.hpp"
#include "model/metadata_projection.hpp"
#include "model/share_projection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)vemo::model::read_availability(bytes);
  (void)vemo::model::read_metadata(bytes);
  (void)vemo::model::read_share(bytes);
  (void)vemo::model::read_history(bytes);
  (void)vemo::model::parse_sync_state(bytes);
  return 0;
}
