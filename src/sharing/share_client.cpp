/*
 * Sends share, link and revoke requests to the share service over its local socket and turns every
 * failure into a status message for the user. Each call connects, makes one exchange through
 * collab::service_exchange, and checks that the answer's kind matches the request. The helpers
 * build their request from ShareOptions first, so options that build_share_request rejects are
 * never sent.
 */
#include "sharing/share_client.hpp"

#include "collab/service_exchange.hpp"
#include "i18n/catalog.hpp"

namespace vemo::sharing {

namespace {

using collab::ExchangeError;
using collab::ServiceClient;

}  // namespace

tl::expected<ShareResponse, std::string> send_share_request(const std::filesystem::path& socket,
                                                            const ShareRequest& request) {
  // A failure to connect gives the same kind of message as a failed exchange, tagged with the
  // Share client.
  auto connected = collab::connect_service_socket(socket.native());
  if (!connected) return tl::unexpected(collab::exchange_failure_message(ServiceClient::Share, connected.error()));
  // The answer is decoded by decode_share_response and then checked with answers(), so an answer
  // of the wrong kind becomes an exchange failure.
  auto response = collab::service_exchange(
      connected->get(), encode_share_request(request),
      [](collab::CompactReader& reader) { return decode_share_response(reader); },
      [&](const ShareResponse& r) { return answers(request, r); });
  if (!response) return tl::unexpected(collab::exchange_failure_message(ServiceClient::Share, response.error()));
  // A refusal passes answers() but is turned into an error carrying the service's numeric code.
  if (const auto* refused = std::get_if<RefusedResponse>(&*response))
    return tl::unexpected(collab::exchange_refused_message(ServiceClient::Share, std::to_string(refused->code)));
  return std::move(*response);
}

// std::get cannot throw here: refusals are already errors, and answers() lets only a LinkResponse
// through for a link request.
tl::expected<std::string, std::string> share_link(const std::filesystem::path& socket, const Uuid& record_id,
                                                  std::uint64_t now_ms) {
  return share_with_options(socket, record_id, one_time_link_options(), now_ms).map([](ShareResponse response) {
    return std::get<LinkResponse>(std::move(response)).link;
  });
}

// A person share must have uses None and may have no expiry; build_share_request rejects any other
// uses. now_ms takes its default, and with expiry Never it does not matter.
tl::expected<SharedResponse, std::string> share_with_person(const std::filesystem::path& socket, const Uuid& record_id,
                                                            const Key& person, const std::vector<Key>& devices) {
  ShareOptions options;
  options.person_key = person;
  options.devices = devices;
  options.permission = SharePermission::View;
  options.expiry = ShareExpiry::Never;
  options.uses = ShareUses::none();
  return share_with_options(socket, record_id, options).map([](ShareResponse response) {
    return std::get<SharedResponse>(std::move(response));
  });
}

tl::expected<ShareResponse, std::string> share_with_options(const std::filesystem::path& socket, const Uuid& record_id,
                                                            const ShareOptions& options, std::uint64_t now_ms) {
  auto request = build_share_request(record_id, options, now_ms);
  // build_share_request reports an i18n key, translated here into the message returned.
  if (!request) return tl::unexpected(i18n::tr(request.error()));
  return send_share_request(socket, *request);
}

// The revoke request needs no options check and goes straight to the service.
tl::expected<RevokedResponse, std::string> revoke_grant(const std::filesystem::path& socket, const Uuid& grant_id) {
  return send_share_request(socket, RevokeRequest{grant_id}).map([](ShareResponse response) {
    return std::get<RevokedResponse>(std::move(response));
  });
}

}  // namespace vemo::sharing
