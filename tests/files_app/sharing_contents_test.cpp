/*
 * Tests the functions that turn a file's share record and the identity directory into text and
 * choices: the sharing sheet, the grants that can be revoked, the direct-share recipients, and the
 * share composer with the options it produces. The directory holds Ada, with two devices and
 * person key key(0x10), and Bo, with no devices and key key(0x20). Expected strings are exact
 * English text, separators included.
 */
#include "app_host/sharing_contents.hpp"

#include <gtest/gtest.h>

namespace vemo::app {
namespace {

using sharing::Key;

// Bytes count up from first; for example, key(0x40) runs 0x40, 0x41, … 0x5f. Its shortened hex
// form, "404142434445…5a5b5c5d5e5f", shows the first and last six bytes.
Key key(std::uint8_t first) {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(first + i);
  return k;
}

identity::TrustedDevice device(std::string label, std::uint8_t first, identity::DeviceCapabilities caps = {},
                               std::optional<std::uint64_t> expires_ns = {}) {
  // Fields in order: expiry, label, device key, issue time in nanoseconds and capabilities.
  return {expires_ns, std::move(label), key(first), 1'700'000'000'000'000'000, caps};
}

// Ada has two devices, Bo none.
identity::IdentityDirectory people() {
  identity::IdentityDirectory d;
  // Ada's laptop may own workspaces and act as a host; her phone has the default capabilities.
  d.humans.push_back({"Ada", {device("laptop", 0x40, {.can_own_workspaces = true, .can_act_as_host = true}),
                              device("phone", 0x30)}, key(0x10)});
  d.humans.push_back({"Bo", {}, key(0x20)});
  return d;
}

model::ShareGrantProjection grant(std::string id, model::ShareSubject subject, model::ShareGrantStatus status,
                                  std::optional<std::uint64_t> expires = {}) {
  model::ShareGrantProjection g;
  g.grant_id = std::move(id);
  g.subject = subject;
  g.status = status;
  g.expires_at_ms = expires;
  return g;
}

model::FileEntry entry_with(std::vector<model::ShareGrantProjection> grants) {
  model::FileEntry entry;
  entry.name = "plan.txt";
  model::ShareProjection share;
  share.schema_version = 1;
  share.grants = std::move(grants);
  entry.share = std::move(share);
  return entry;
}

constexpr const char* id1 = "11111111-2222-4333-8444-555555555555";
constexpr const char* id2 = "21111111-2222-4333-8444-555555555555";

TEST(SharingSheet, OneLinePerGrantWithEachPersonsCertifiedDevicesBelow) {
  using model::ShareGrantStatus;
  // A link grant, Ada's revoked grant, Bo's expired grant, and a used-up grant for key(0x99),
  // which no one in the directory holds.
  const auto entry = entry_with({grant(id1, model::ShareBearerLink{}, ShareGrantStatus::Active),
                                 grant(id2, model::SharePerson{key(0x10)}, ShareGrantStatus::Revoked),
                                 grant("x", model::SharePerson{key(0x20)}, ShareGrantStatus::Expired),
                                 grant("y", model::SharePerson{key(0x99)}, ShareGrantStatus::Exhausted)});
  const auto sheet = sharing_sheet(entry, people());
  EXPECT_EQ(sheet.title, "Sharing — plan.txt");
  EXPECT_EQ(sheet.summary, "1 active grant; copied bytes cannot be recalled");
  // One line per grant, with Ada's two devices inserted after her line. Bo has no devices, so no
  // lines follow his.
  ASSERT_EQ(sheet.details.size(), 6u);
  EXPECT_EQ(sheet.details[0], "Anyone with the link · can view · active · no expiry");
  EXPECT_EQ(sheet.details[1], "Ada · certified devices: laptop, phone · can view · revoked · no expiry");
  // The laptop line is checked by its prefix and suffix, because the issue date between them is
  // formatted.
  EXPECT_EQ(sheet.details[2].rfind("laptop · key 404142434445…5a5b5c5d5e5f · manages workspaces, trusted host, "
                                   "workspace member · issued ",
                                   0),
            0u)
      << sheet.details[2];
  EXPECT_TRUE(sheet.details[2].ends_with(" · no expiry")) << sheet.details[2];
  EXPECT_EQ(sheet.details[3].rfind("phone · key 303132333435…4a4b4c4d4e4f · workspace member · issued ", 0), 0u);
  EXPECT_EQ(sheet.details[4], "Bo · can view · expired · no expiry");
  // A person missing from the directory is shown by the shortened hex of their key, key(0x99),
  // which runs from 0x99 to 0xb8.
  EXPECT_EQ(sheet.details[5], "999a9b9c9d9e…b3b4b5b6b7b8 · can view · used up · no expiry");

  // A share with no grants gives one line saying so.
  EXPECT_EQ(sharing_sheet(entry_with({}), people()).details, std::vector<std::string>{"Not shared with anyone"});
}

TEST(SharingRows, OnlyActiveGrantsWithAUuidCanBeRevoked) {
  using model::ShareGrantStatus;
  // Only the first two grants qualify: the third id is not a UUID, and the fourth is expired even
  // though its id parses.
  const auto entry = entry_with({grant(id1, model::ShareBearerLink{}, ShareGrantStatus::Active),
                                 grant(id2, model::SharePerson{key(0x10)}, ShareGrantStatus::Active),
                                 grant("not-a-uuid", model::SharePerson{key(0x10)}, ShareGrantStatus::Active),
                                 grant(id1, model::SharePerson{key(0x10)}, ShareGrantStatus::Expired)});
  const auto grants = revocable_grants(entry, people());
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[0].subject, "shared link");
  EXPECT_EQ(grants[0].grant_id.to_string(), id1);
  EXPECT_EQ(grants[1].subject, "Ada");
  // Only people with devices receive direct shares.
  const auto directory = people();
  // Bo has no devices, so Ada is the only recipient.
  const auto recipients = share_recipients(directory);
  ASSERT_EQ(recipients.size(), 1u);
  EXPECT_EQ(recipients[0]->display_name, "Ada");
}

TEST(ShareComposer, ItsChoicesBecomeOptionsAndAPersonHasNoUseLimit) {
  const auto directory = people();
  // The composer's people are the recipients, so only Ada is listed.
  ShareComposer composer = new_share_composer(entry_with({}), directory);
  ASSERT_EQ(composer.people.size(), 1u);
  auto sheet = share_composer_sheet(composer, directory);
  // With the link chosen, the four choices are subject, access, expiry and uses; the last one
  // lists the use limits.
  ASSERT_EQ(sheet.choices.size(), 4u);
  EXPECT_EQ(sheet.choices[0].options, (std::vector<std::string>{"Anyone with the link", "Ada"}));
  EXPECT_EQ(sheet.choices[3].options,
            (std::vector<std::string>{"one use", "up to 10 uses", "up to 100 uses", "up to 1,000 uses"}));

  // Access 1 is Edit, expiry 2 is Month and uses 3 is up to 1,000.
  EXPECT_TRUE(choose_in_composer(composer, 1, 1));
  EXPECT_TRUE(choose_in_composer(composer, 2, 2));
  EXPECT_TRUE(choose_in_composer(composer, 3, 3));
  // Expiry has no option 4, so the choice is refused.
  EXPECT_FALSE(choose_in_composer(composer, 2, 4));
  auto options = composer_options(composer, directory);
  EXPECT_TRUE(options.link);
  EXPECT_EQ(options.permission, sharing::SharePermission::Edit);
  EXPECT_EQ(options.expiry, sharing::ShareExpiry::Month);
  EXPECT_EQ(options.uses, sharing::ShareUses::bounded(1000));

  composer.alert = "earlier";
  // Choosing Ada as the subject drops the uses choice and leaves three, so index 3 is then
  // refused.
  EXPECT_TRUE(choose_in_composer(composer, 0, 1));
  EXPECT_FALSE(composer.alert) << "a new choice clears what was said about the last one";
  EXPECT_EQ(share_composer_sheet(composer, directory).choices.size(), 3u);
  EXPECT_FALSE(choose_in_composer(composer, 3, 0));
  options = composer_options(composer, directory);
  EXPECT_FALSE(options.link);
  EXPECT_EQ(options.person_key, key(0x10));
  // The options carry Ada's person key and both of her device keys, in the directory's order, with
  // no use limit.
  EXPECT_EQ(options.devices, (std::vector<Key>{key(0x40), key(0x30)}));
  EXPECT_EQ(options.uses, sharing::ShareUses::none());
}

}  // namespace
}  // namespace vemo::app
