#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace vemo::collab {

// One message on a service socket: the body length as an unsigned 32-bit big-endian number,
// then the body. Requests are at most max_frame_body bytes; a response must announce 1 to
// max_frame_body bytes, and any other length is refused before a body byte is read, so a
// peer cannot make us allocate or wait for more.
inline constexpr std::size_t max_frame_body = 131072;
inline constexpr std::size_t frame_header_size = 4;

// Where a frame goes to and comes from. Errors are display texts (the system's description
// of the error, or that the stream ended).
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  virtual tl::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
  // Fills `buffer` completely; the stream ending first is an error.
  virtual tl::expected<void, std::string> read_exact(std::span<std::uint8_t> buffer) = 0;
};

// A borrowed, connected, blocking descriptor (normally a Unix stream socket). Interrupted
// calls are repeated; writing to a peer that has gone away is an error, never a SIGPIPE.
class FdStream final : public ByteStream {
 public:
  explicit FdStream(int fd) : m_fd(fd) {}
  tl::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override;
  tl::expected<void, std::string> read_exact(std::span<std::uint8_t> buffer) override;

 private:
  int m_fd;
};

std::array<std::uint8_t, frame_header_size> encode_frame_header(std::uint32_t length);
std::uint32_t decode_frame_header(std::span<const std::uint8_t, frame_header_size> header);

// True when a response may announce `length` bytes.
constexpr bool is_acceptable_response_length(std::uint32_t length) {
  return length >= 1 && length <= max_frame_body;
}

}  // namespace vemo::collab
