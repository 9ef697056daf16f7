/*
 * Tests the share protocol's messages and the checks made before a request is built. Each request
 * and response starts with a version byte and then a variant byte. UUIDs carry a length prefix of
 * 16, keys are 32 raw bytes, and times and use counts are varints. build_share_request turns
 * ShareOptions into one of three requests, answers pairs each request with the responses it
 * accepts, and expiry_time turns a ShareExpiry into an end time in milliseconds.
 */
#include "sharing/share_messages.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vemo::sharing {
namespace {

// Bytes run first, first+1, and so on up to first+15, so different ids are easy to tell apart.
Uuid counting_uuid(std::uint8_t first) {
  Uuid id;
  for (std::size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
  return id;
}

Key filled(std::uint8_t byte) {
  Key key;
  key.fill(byte);
  return key;
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// The encoded form of counting_uuid(first): the length 16, then the same sixteen bytes.
std::string uuid_field(std::uint8_t first) {
  std::string out = bytes({0x10});
  for (int i = 0; i < 16; ++i) out += static_cast<char>(first + i);
  return out;
}

// Keys go out without a length prefix, 32 bytes each.
std::string key_field(std::uint8_t byte) { return std::string(32, static_cast<char>(byte)); }

// A fixed time in milliseconds, used as now.
constexpr std::uint64_t now = 1'700'000'000'000;

TEST(ShareMessages, RequestsEncodeFieldByField) {
  PersonShareRequest person{counting_uuid(0), filled(0xaa), {filled(1), filled(2)}, SharePermission::Edit, 1000};
  // Person share: a device count of 2 and both keys, then 1 for Edit, 1 for a present expiry, and
  // 1000 as a varint. 1000 & 0x7f is 0x68, which becomes 0xe8 with the continue bit, and 1000 >> 7
  // is 7.
  EXPECT_EQ(encode_share_request(person).value(),
            bytes({2, 0}) + uuid_field(0) + key_field(0xaa) + bytes({2}) + key_field(1) + key_field(2) +
                bytes({1, 1, 0xe8, 0x07}));
  person.expires_at_ms.reset();
  person.devices = {filled(9)};
  person.permission = SharePermission::View;
  // Without an expiry the tail is 0 for View and 0 for an absent expiry.
  EXPECT_EQ(encode_share_request(person).value(),
            bytes({2, 0}) + uuid_field(0) + key_field(0xaa) + bytes({1}) + key_field(9) + bytes({0, 0}));

  // 300 is 0xac 0x02; 1000 uses as 0xe8 0x07.
  EXPECT_EQ(encode_share_request(LinkShareRequest{counting_uuid(0x20), SharePermission::View, 300, 1000}).value(),
            bytes({2, 1}) + uuid_field(0x20) + bytes({0, 0xac, 0x02, 1, 0xe8, 0x07}));
  // A revoke carries only its variant and the id.
  EXPECT_EQ(encode_share_request(RevokeRequest{counting_uuid(0x40)}).value(), bytes({2, 2}) + uuid_field(0x40));
}

// Fails when bytes are left over after a response, so each case must use its whole body.
tl::expected<ShareResponse, std::string> decode(const std::string& body) {
  collab::CompactReader reader(body);
  auto response = decode_share_response(reader);
  if (response && reader.remaining() != 0) return tl::unexpected(std::string("unused bytes"));
  return response;
}

TEST(ShareMessages, ResponsesDecodeEveryVariant) {
  // The version is read but not checked.
  const std::string shared = bytes({7, 0}) + uuid_field(0) + uuid_field(0x10) + key_field(0xbb) +
                             bytes({1, 1, 0xe8, 0x07}) + key_field(0xcc) + bytes({1});
  // Shared response: variant 0, two ids, a key, Edit, a present expiry of 1000, a second key, and
  // delivery 1 for Delivered.
  EXPECT_EQ(decode(shared).value(), ShareResponse(SharedResponse{counting_uuid(0), counting_uuid(0x10), filled(0xbb),
                                                                 SharePermission::Edit, 1000, filled(0xcc),
                                                                 ShareDelivery::Delivered}));
  // Revoked response: the id, then a 1 byte read as was-active true.
  EXPECT_EQ(decode(bytes({2, 1}) + uuid_field(3) + bytes({1})).value(),
            ShareResponse(RevokedResponse{counting_uuid(3), true}));
  // The refusal code is one raw byte, so 0xff reads as 255.
  EXPECT_EQ(decode(bytes({2, 2, 0xff})).value(), ShareResponse(RefusedResponse{255}));
  // A link is a length byte followed by that many UTF-8 bytes.
  EXPECT_EQ(decode(bytes({2, 3, 4}) + "l/xy").value(), ShareResponse(LinkResponse{"l/xy"}));
}

TEST(ShareMessages, MalformedResponsesAreRefused) {
  const std::string shared_head = bytes({2, 0}) + uuid_field(0) + uuid_field(0x10) + key_field(0xbb);
  // Each case breaks a single rule: no body at all, an unknown variant, an enum or flag byte of 2,
  // a key one byte short, a UUID length of 15, invalid UTF-8, a length past the end of the body,
  // or a refusal with no code.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"unknown variant", bytes({2, 4})},
      {"permission 2", shared_head + bytes({2, 0}) + key_field(0) + bytes({0})},
      {"delivery 2", shared_head + bytes({0, 0}) + key_field(0) + bytes({2})},
      {"option tag 2", shared_head + bytes({0, 2, 1}) + key_field(0) + bytes({0})},
      {"short key", shared_head + bytes({0, 0}) + std::string(31, 'k')},
      {"was-active 2", bytes({2, 1}) + uuid_field(0) + bytes({2})},
      {"UUID of 15 bytes", bytes({2, 1, 15}) + std::string(15, 'u') + bytes({0})},
      {"link not UTF-8", bytes({2, 3, 1, 0xff})},
      {"link longer than the body", bytes({2, 3, 9, 'a'})},
      {"refusal without code", bytes({2, 2})},
  };
  for (const auto& [what, body] : cases) EXPECT_FALSE(decode(body)) << what;
}

TEST(ShareMessages, OnlyTheMatchingVariantOrARefusalAnswers) {
  const ShareRequest person = PersonShareRequest{};
  const ShareRequest link = LinkShareRequest{};
  const ShareRequest revoke = RevokeRequest{};
  EXPECT_TRUE(answers(person, SharedResponse{}));
  EXPECT_FALSE(answers(person, LinkResponse{}));
  EXPECT_TRUE(answers(link, LinkResponse{}));
  EXPECT_FALSE(answers(link, SharedResponse{}));
  EXPECT_TRUE(answers(revoke, RevokedResponse{}));
  EXPECT_FALSE(answers(revoke, LinkResponse{}));
  // A refusal answers any request.
  for (const auto& request : {person, link, revoke}) EXPECT_TRUE(answers(request, RefusedResponse{3}));
}

TEST(ShareMessages, ExpiryAddsFixedSpansAndSaturates) {
  // Fixed spans: a day is 86 400 000 ms, a week is seven days and a month is thirty days; Never
  // gives no end time.
  EXPECT_EQ(expiry_time(ShareExpiry::Day, now), now + 86'400'000);
  EXPECT_EQ(expiry_time(ShareExpiry::Week, now), now + 604'800'000);
  EXPECT_EQ(expiry_time(ShareExpiry::Month, now), now + 2'592'000'000);
  EXPECT_EQ(expiry_time(ShareExpiry::Never, now), std::nullopt);
  // Adding a month near the top of the range stops at UINT64_MAX instead of wrapping.
  EXPECT_EQ(expiry_time(ShareExpiry::Month, UINT64_MAX - 5), UINT64_MAX);
}

ShareOptions link_options(ShareUses uses, ShareExpiry expiry = ShareExpiry::Week) {
  ShareOptions options;
  options.link = true;
  options.uses = uses;
  options.expiry = expiry;
  options.permission = SharePermission::Edit;
  return options;
}

// Key bytes are total - (i % distinct): for distinct 2 and total 5 the keys are 5, 4, 5, 4, 5, so
// there are two distinct keys among five.
ShareOptions person_options(std::size_t distinct, std::size_t total) {
  ShareOptions options;
  options.person_key = filled(0x77);
  for (std::size_t i = 0; i < total; ++i) options.devices.push_back(filled(static_cast<std::uint8_t>(total - i % distinct)));
  options.expiry = ShareExpiry::Never;
  return options;
}

TEST(ShareMessages, OptionsAreCheckedBeforeTheyBecomeARequest) {
  const Uuid record = counting_uuid(0);
  struct Case {
    const char* what;
    ShareOptions options;
    std::string error;  // empty: accepted
  };
  ShareOptions link_with_device = link_options(ShareUses::one());
  link_with_device.devices = {filled(1)};
  ShareOptions person_with_limit = person_options(1, 1);
  person_with_limit.uses = ShareUses::bounded(5);
  // Bounded use counts from 2 to 1000 pass; 1, 1001 and no limit fail for a link, and a link must
  // also expire and carry no devices. A person share needs devices and no use limit, and it may
  // have at most 32 distinct keys however many duplicates come with them.
  const std::vector<Case> cases = {
      {"bounded 1", link_options(ShareUses::bounded(1)), "files-share-invalid-uses"},
      {"bounded 2", link_options(ShareUses::bounded(2)), ""},
      {"bounded 1000", link_options(ShareUses::bounded(1000)), ""},
      {"bounded 1001", link_options(ShareUses::bounded(1001)), "files-share-invalid-uses"},
      {"link without limit", link_options(ShareUses::none()), "files-share-invalid-uses"},
      {"link never expiring", link_options(ShareUses::one(), ShareExpiry::Never), "files-share-link-needs-expiry"},
      {"link with a device", link_with_device, "files-share-invalid-options"},
      {"person without devices", person_options(1, 0), "files-share-invalid-options"},
      {"person with a use limit", person_with_limit, "files-share-invalid-options"},
      {"33 devices", person_options(33, 33), "files-share-invalid-options"},
      {"40 keys, 32 distinct", person_options(32, 40), ""},
  };
  for (const auto& c : cases) {
    const auto request = build_share_request(record, c.options, now);
    // An accepted request compares as the empty string; otherwise the error text, a message id, is
    // compared.
    EXPECT_EQ(request ? std::string() : request.error(), c.error) << c.what;
  }

  // What an accepted person share carries: its keys sorted and distinct, the expiry.
  ShareOptions person = person_options(2, 5);
  person.expiry = ShareExpiry::Day;
  const auto request = build_share_request(record, person, now);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<PersonShareRequest>(*request),
            (PersonShareRequest{record, filled(0x77), {filled(4), filled(5)}, SharePermission::View, now + 86'400'000}));
}

TEST(ShareMessages, TheOneTimeLinkIsViewForADayAndOneUse) {
  // The one-time link preset builds a View link that ends a day after now and allows a single use.
  const auto request = build_share_request(counting_uuid(0), one_time_link_options(), now);
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<LinkShareRequest>(*request),
            (LinkShareRequest{counting_uuid(0), SharePermission::View, now + 86'400'000, 1}));
}

}  // namespace
}  // namespace vemo::sharing
