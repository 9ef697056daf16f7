#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "collab/compact_encoding.hpp"
#include "collab/service_frame.hpp"
#include "platform/os/file_ops.hpp"

namespace vemo::collab {

// Where one request/response exchange with a service ended, in the order the steps run.
enum class ExchangeFailure {
  NoRuntime,        // the client could not set itself up
  Connect,          // the socket could not be connected
  Encode,           // the request could not be encoded
  RequestTooLarge,  // the request body exceeds max_frame_body; nothing was sent
  Write,            // sending the request failed
  ReadLength,       // no complete length header came back
  BadLength,        // the response announced 0 or more than max_frame_body bytes
  ReadBody,         // the response body ended early or could not be read
  Decode,           // the body did not decode, or left bytes unused
  WrongVariant,     // the response does not answer this request
};

struct ExchangeError {
  ExchangeFailure failure;
  std::string detail;  // the system's or the decoder's description; may be empty
};

// Sends one request frame and reads one response body: the transport steps of an exchange,
// without encoding or decoding.
tl::expected<std::string, ExchangeError> exchange_frames(ByteStream& stream,
                                                         std::string_view request_body);

// Reads one response frame: the length header, its bounds, then exactly that many bytes.
tl::expected<std::string, ExchangeError> read_response_frame(ByteStream& stream);

// One request and one response over a connected stream. `encoded_request` is the result of
// the request encoder; `decode(reader)` reads the response record from the body and must
// consume all of it; `answers(response)` tells whether the response variant is one that
// answers this request. One connection carries one exchange: callers close it afterwards.
//
// The exchange blocks; it is meant for a background thread (or for start-up, before the
// first frame), never for the interface thread.
template <class Decode, class Answers>
auto service_exchange(ByteStream& stream, tl::expected<std::string, std::string> encoded_request,
                      Decode decode, Answers answers)
    -> tl::expected<typename decltype(decode(std::declval<CompactReader&>()))::value_type,
                    ExchangeError> {
  if (!encoded_request) {
    return tl::unexpected(ExchangeError{ExchangeFailure::Encode, std::move(encoded_request.error())});
  }
  auto body = exchange_frames(stream, *encoded_request);
  if (!body) return tl::unexpected(std::move(body.error()));
  CompactReader reader(*body);
  auto response = decode(reader);
  if (!response) return tl::unexpected(ExchangeError{ExchangeFailure::Decode, std::move(response.error())});
  if (auto done = reader.finish(); !done) {
    return tl::unexpected(ExchangeError{ExchangeFailure::Decode, std::move(done.error())});
  }
  if (!answers(*response)) return tl::unexpected(ExchangeError{ExchangeFailure::WrongVariant, {}});
  return std::move(*response);
}

template <class Decode, class Answers>
auto service_exchange(int fd, tl::expected<std::string, std::string> encoded_request,
                      Decode decode, Answers answers) {
  FdStream stream(fd);
  return service_exchange(stream, std::move(encoded_request), std::move(decode), std::move(answers));
}

// A blocking Unix stream socket connected to `path`. A path whose first byte is NUL names a
// socket in the abstract namespace (the name is the bytes after it); any other path is a
// socket in the file system. Failures are ExchangeFailure::Connect with the system's text.
tl::expected<os::Fd, ExchangeError> connect_service_socket(std::string_view path);

// The two clients that talk to services; each has its own wording for the same failures.
enum class ServiceClient { Share, Received };

// The catalog id of the message for a failed exchange.
std::string_view exchange_failure_message_id(ServiceClient client, ExchangeFailure failure);

// The finished message for a failed exchange, with the detail as its $error where the
// message shows one.
std::string exchange_failure_message(ServiceClient client, const ExchangeError& error);

// The message for a service that answered with a refusal and its code.
std::string exchange_refused_message(ServiceClient client, std::string_view code);

}  // namespace vemo::collab
