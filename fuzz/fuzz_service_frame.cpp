// Service responses come from another process: the frame reader and every primitive of the
// compact decoder must turn any bytes into a value or an error, without crashing, reading out
// of bounds or allocating more than the input can describe.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "collab/compact_encoding.hpp"
#include "collab/service_exchange.hpp"
#include "collab/service_frame.hpp"

namespace {

// A stream whose reads come from the fuzzer's bytes; writes are accepted and dropped.
class InputStream final : public vemo::collab::ByteStream {
 public:
  explicit InputStream(std::span<const std::uint8_t> bytes) : m_rest(bytes) {}
  tl::expected<void, std::string> write_all(std::span<const std::uint8_t>) override { return {}; }
  tl::expected<void, std::string> read_exact(std::span<std::uint8_t> buffer) override {
    if (buffer.size() > m_rest.size()) return tl::unexpected(std::string("end of input"));
    std::copy_n(m_rest.begin(), buffer.size(), buffer.begin());
    m_rest = m_rest.subspan(buffer.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> m_rest;
};

// Reads primitives chosen by the body itself until it is used up or one fails.
void read_primitives(std::span<const std::uint8_t> body) {
  vemo::collab::CompactReader reader(body);
  for (int step = 0; step < 256 && reader.remaining() > 0; ++step) {
    const auto op = reader.byte();
    if (!op) return;
    bool ok = true;
    switch (*op % 12) {
      case 0: ok = reader.u16().has_value(); break;
      case 1: ok = reader.u32().has_value(); break;
      case 2: ok = reader.u64().has_value(); break;
      case 3: ok = reader.boolean().has_value(); break;
      case 4: ok = reader.optional_tag().has_value(); break;
      case 5: ok = reader.choice().has_value(); break;
      case 6: ok = reader.text().has_value(); break;
      case 7: ok = reader.byte_string().has_value(); break;
      case 8: ok = reader.uuid().has_value(); break;
      case 9: ok = reader.fixed32().has_value(); break;
      case 10: {
        const auto count = reader.list_count(2);
        ok = count.has_value();
        // A count that passed the check must fit in what is left.
        if (ok && *count * 2 > reader.remaining()) std::abort();
        break;
      }
      default: ok = reader.byte().has_value(); break;
    }
    if (!ok) return;
  }
  (void)reader.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  InputStream stream(bytes);
  const auto body = vemo::collab::read_response_frame(stream);
  if (body) {
    if (body->empty() || body->size() > vemo::collab::max_frame_body) std::abort();
    read_primitives({reinterpret_cast<const std::uint8_t*>(body->data()), body->size()});
  }
  read_primitives(bytes);
  return 0;
}
