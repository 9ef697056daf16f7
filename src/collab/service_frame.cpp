/*
 * Moves bytes over a borrowed descriptor and converts frame lengths to and from four big-endian
 * bytes. write_all and read_exact loop until the whole span is done, retrying on EINTR and
 * advancing the span by each partial count. The two header functions are exact inverses: 300
 * encodes as 00 00 01 2C and decodes back to 300.
 */
#include "collab/service_frame.hpp"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/os/os_error.hpp"

namespace vemo::collab {

tl::expected<void, std::string> FdStream::write_all(std::span<const std::uint8_t> bytes) {
  // Each call starts by assuming a socket. The first ENOTSOCK switches this call to write(), and
  // the same bytes are retried.
  bool is_socket = true;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of killing the process; plain
    // write() is the fallback for descriptors that are not sockets (pipes in tests).
    const ssize_t written = is_socket ? ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                      : ::write(m_fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOTSOCK && is_socket) {
        is_socket = false;
        continue;
      }
      return tl::unexpected(os::os_error_text(errno));
    }
    // A partial write advances the span by the count written, and the loop sends the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

tl::expected<void, std::string> FdStream::read_exact(std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(os::os_error_text(errno));
    }
    // A read of zero means the peer closed. This is an error even if part of the buffer was
    // already filled.
    if (got == 0) return tl::unexpected(std::string("the connection ended early"));
    buffer = buffer.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

std::array<std::uint8_t, frame_header_size> encode_frame_header(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

std::uint32_t decode_frame_header(std::span<const std::uint8_t, frame_header_size> header) {
  return (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
         (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
}

}  // namespace vemo::collab
