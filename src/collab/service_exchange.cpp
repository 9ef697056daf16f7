/*
 * Runs the transport half of a framed request/response exchange with a service over a Unix stream
 * socket, and turns each way it can fail into a catalog message. exchange_frames checks the
 * request size, writes the four-byte header and then the body, and hands off to
 * read_response_frame. That function reads a header, rejects bad lengths and reads the body; each
 * step's failure becomes a distinct ExchangeFailure. connect_service_socket builds the address for
 * a file-system or abstract name. exchange_failure_message_id and shows_error together choose the
 * wording and whether the detail text appears, per client.
 */
#include "collab/service_exchange.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

#include "i18n/catalog.hpp"
#include "platform/os/os_error.hpp"

namespace vemo::collab {

tl::expected<std::string, ExchangeError> read_response_frame(ByteStream& stream) {
  std::array<std::uint8_t, frame_header_size> header{};
  // The header is read in full before anything is allocated. A short read becomes ReadLength with
  // the stream's text.
  if (auto read = stream.read_exact(header); !read) {
    return tl::unexpected(ExchangeError{ExchangeFailure::ReadLength, std::move(read.error())});
  }
  const std::uint32_t length = decode_frame_header(header);
  // A header announcing 0 or more than 131072 bytes (say 200000) is BadLength, and no body byte is
  // read or allocated.
  if (!is_acceptable_response_length(length)) {
    return tl::unexpected(ExchangeError{ExchangeFailure::BadLength, {}});
  }
  // The body is sized from the checked length and filled in place through a byte view of its
  // storage.
  std::string body(length, '\0');
  if (auto read = stream.read_exact({reinterpret_cast<std::uint8_t*>(body.data()), body.size()}); !read) {
    return tl::unexpected(ExchangeError{ExchangeFailure::ReadBody, std::move(read.error())});
  }
  return body;
}

tl::expected<std::string, ExchangeError> exchange_frames(ByteStream& stream,
                                                         std::string_view request_body) {
  // Checked before anything is sent, so an oversized request leaves the stream untouched and the
  // narrowing cast below cannot truncate.
  if (request_body.size() > max_frame_body) {
    return tl::unexpected(ExchangeError{ExchangeFailure::RequestTooLarge, {}});
  }
  const auto header = encode_frame_header(static_cast<std::uint32_t>(request_body.size()));
  // and_then writes the body only if the header write succeeded. Either failure becomes Write with
  // the stream's text.
  auto written = stream.write_all(header).and_then([&] {
    return stream.write_all({reinterpret_cast<const std::uint8_t*>(request_body.data()),
                             request_body.size()});
  });
  if (!written) return tl::unexpected(ExchangeError{ExchangeFailure::Write, std::move(written.error())});
  return read_response_frame(stream);
}

tl::expected<os::Fd, ExchangeError> connect_service_socket(std::string_view path) {
  auto failed = [](int error) {
    return tl::unexpected(ExchangeError{ExchangeFailure::Connect, os::os_error_text(error)});
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An empty path is never abstract. It is then refused as ENOENT below.
  const bool is_abstract = !path.empty() && path.front() == '\0';
  // A file-system path needs room for its terminating NUL; an abstract name is counted by
  // the address length and has none.
  const std::size_t room = sizeof(address.sun_path) - (is_abstract ? 0 : 1);
  if (path.empty()) return failed(ENOENT);
  // The kernel would end a file-system path at its first NUL and reach another socket.
  if (!is_abstract && path.find('\0') != std::string_view::npos) return failed(EINVAL);
  // On Linux, where sun_path is 108 bytes, a file-system path may have up to 107 bytes and an
  // abstract name up to 108.
  if (path.size() > room) return failed(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  // The length covers the family field plus the name bytes. A file-system path also counts its
  // NUL, which is already zero because the address was value-initialised. An abstract name is
  // counted exactly, so the zeros after it are not part of the name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                             (is_abstract ? 0 : 1));

  // SOCK_CLOEXEC keeps the descriptor out of child processes. The Fd owns it, so every early
  // return below releases it.
  os::Fd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) return failed(errno);
  // A connect interrupted by a signal is retried. Any other error is Connect with the system's
  // text.
  while (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno != EINTR) return failed(errno);
  }
  return socket_fd;
}

// Maps each failure to a share or a received wording. The received client uses
// "files-received-unavailable" for both Connect and Write.
std::string_view exchange_failure_message_id(ServiceClient client, ExchangeFailure failure) {
  const bool share = client == ServiceClient::Share;
  switch (failure) {
    case ExchangeFailure::NoRuntime:
      return share ? "files-share-runtime-failed" : "files-received-runtime-failed";
    case ExchangeFailure::Connect:
      // The received-file client is handed a connected descriptor and never connects; should
      // it ever, the service is as unreachable as when the write fails.
      return share ? "files-share-unavailable-error" : "files-received-unavailable";
    case ExchangeFailure::Encode:
      return share ? "files-share-encode-failed" : "files-received-encode-failed";
    case ExchangeFailure::RequestTooLarge:
      return share ? "files-share-request-too-large" : "files-received-request-too-large";
    case ExchangeFailure::Write:
      return share ? "files-share-request-failed" : "files-received-unavailable";
    case ExchangeFailure::ReadLength:
      return share ? "files-share-no-response" : "files-received-no-response";
    case ExchangeFailure::BadLength:
      return share ? "files-share-response-too-large" : "files-received-response-too-large";
    case ExchangeFailure::ReadBody:
      return share ? "files-share-response-truncated" : "files-received-response-truncated";
    case ExchangeFailure::Decode:
      return share ? "files-share-response-invalid" : "files-received-response-invalid";
    case ExchangeFailure::WrongVariant:
      return share ? "files-share-wrong-response" : "files-received-wrong-response";
  }
  // Reached only for a value outside the enumerators, such as a cast integer. It falls back to the
  // wrong-response text.
  return share ? "files-share-wrong-response" : "files-received-wrong-response";
}

namespace {

// Which messages show the underlying error. The received-file messages do not, except the
// one for a client that could not start.
bool shows_error(ServiceClient client, ExchangeFailure failure) {
  // NoRuntime shows its detail for both clients. The six transport and codec failures show it only
  // for Share. RequestTooLarge, BadLength and WrongVariant show it for neither, since this code
  // creates them with an empty detail.
  switch (failure) {
    case ExchangeFailure::NoRuntime:
      return true;
    case ExchangeFailure::Connect:
    case ExchangeFailure::Encode:
    case ExchangeFailure::Write:
    case ExchangeFailure::ReadLength:
    case ExchangeFailure::ReadBody:
    case ExchangeFailure::Decode:
      return client == ServiceClient::Share;
    case ExchangeFailure::RequestTooLarge:
    case ExchangeFailure::BadLength:
    case ExchangeFailure::WrongVariant:
      return false;
  }
  return false;
}

}  // namespace

std::string exchange_failure_message(ServiceClient client, const ExchangeError& error) {
  const std::string_view id = exchange_failure_message_id(client, error.failure);
  // For example, a Share Write with detail "Broken pipe" renders files-share-request-failed with
  // $error set. A Received Write renders files-received-unavailable with no arguments.
  if (shows_error(client, error.failure)) return i18n::tr_args(id, {{"error", error.detail}});
  return i18n::tr(id);
}

// The refusal code is always passed as $code, whichever client asks.
std::string exchange_refused_message(ServiceClient client, std::string_view code) {
  return i18n::tr_args(client == ServiceClient::Share ? "files-share-refused" : "files-received-refused",
                       {{"code", code}});
}

}  // namespace vemo::collab
