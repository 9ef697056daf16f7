#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sharing/share_messages.hpp"

namespace vemo::sharing {

// The client of the share service: one request and one answer per connection to the socket
// at `socket`. Every call blocks until the service answers or the exchange fails, so callers
// run it on a background thread. Errors are finished status messages: the failing step of the
// exchange, a refusal with its code, or an answer of the wrong kind.

// Any request; the answer is of a kind that answers it and not a refusal.
tl::expected<ShareResponse, std::string> send_share_request(const std::filesystem::path& socket,
                                                            const ShareRequest& request);

// The one-time link: View, valid for a day, one use. The result is the link text.
tl::expected<std::string, std::string> share_link(const std::filesystem::path& socket, const Uuid& record_id,
                                                  std::uint64_t now_ms = share_clock_now_ms());

// Shares with a person's certified devices: View, no expiry.
tl::expected<SharedResponse, std::string> share_with_person(const std::filesystem::path& socket, const Uuid& record_id,
                                                            const Key& person, const std::vector<Key>& devices);

// Checks `options` (nothing is sent when they are refused) and sends the request they make.
tl::expected<ShareResponse, std::string> share_with_options(const std::filesystem::path& socket, const Uuid& record_id,
                                                            const ShareOptions& options,
                                                            std::uint64_t now_ms = share_clock_now_ms());

tl::expected<RevokedResponse, std::string> revoke_grant(const std::filesystem::path& socket, const Uuid& grant_id);

}  // namespace vemo::sharing
