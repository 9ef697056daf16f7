/*
 * Tests parse_merge_preflight, which turns JSON text into a preflight record for one expected
 * conflict, and read_merge_preflight, which reads that text from a file's extended attribute.
 * record() builds the text from a Fields set whose defaults form a valid record. Each case
 * therefore changes one field and shows which single departure is rejected. The attribute test
 * pads a valid record with spaces to find the byte bound exactly.
 */
#include "collab/merge_preflight.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collab/control_attributes.hpp"
#include "support/test_dir.hpp"

namespace vemo::collab {
namespace {

// The same UUID appears twice: as a parsed value for comparisons and as text for building records
// and the attribute name. The two must stay in step.
const Uuid conflict = *Uuid::parse("fedcba98-7654-4321-8fed-cba987654321");
const std::string conflict_text = "fedcba98-7654-4321-8fed-cba987654321";

// Values are spliced in raw. schema, id and safe carry their own JSON quoting, so "\"1\"" makes a
// string. record() wraps explanation and diff in quotes itself.
struct Fields {
  std::string schema = "1";
  std::string id = "\"" + conflict_text + "\"";
  std::string safe = "true";
  std::string explanation = "No overlapping lines";
  std::string diff = "+2 -1";
  std::string extra;  // appended inside the object
};

std::string record(const Fields& f) {
  return R"({"schema_version":)" + f.schema + R"(,"conflict_id":)" + f.id + R"(,"safe":)" + f.safe +
         R"(,"explanation":")" + f.explanation + R"(","diff_summary":")" + f.diff + "\"" + f.extra + "}";
}

TEST(MergePreflight, ReadsAValidRecord) {
  const auto parsed = parse_merge_preflight(record({}), conflict);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->conflict_id, conflict);
  EXPECT_TRUE(parsed->safe);
  EXPECT_EQ(parsed->explanation, "No overlapping lines");
  EXPECT_EQ(parsed->diff_summary, "+2 -1");

  Fields unsafe;
  unsafe.safe = "false";
  // An empty diff summary is allowed, while the case list below rejects an empty explanation.
  unsafe.diff = "";
  ASSERT_TRUE(parse_merge_preflight(record(unsafe), conflict));
  EXPECT_FALSE(parse_merge_preflight(record(unsafe), conflict)->safe);
}

TEST(MergePreflight, RejectsRecordsFailingTheirChecks) {
  struct Case {
    const char* what;
    Fields fields;
    bool valid;
  };
  auto with = [](auto change) {
    Fields f;
    change(f);
    return f;
  };
  // Bounds are inclusive: 512 explanation bytes and 1024 diff bytes pass, and one byte more fails.
  // A second "safe" key is rejected even though its value is well formed.
  const std::vector<Case> cases = {
      {"schema 2", with([](Fields& f) { f.schema = "2"; }), false},
      {"schema 1.0", with([](Fields& f) { f.schema = "1.0"; }), false},
      {"schema as text", with([](Fields& f) { f.schema = "\"1\""; }), false},
      {"another conflict", with([](Fields& f) { f.id = "\"00000000-0000-4000-8000-000000000001\""; }), false},
      {"nil id", with([](Fields& f) { f.id = "\"00000000-0000-0000-0000-000000000000\""; }), false},
      {"id not a UUID", with([](Fields& f) { f.id = "\"fedcba98\""; }), false},
      {"safe as text", with([](Fields& f) { f.safe = "\"true\""; }), false},
      {"empty explanation", with([](Fields& f) { f.explanation = ""; }), false},
      {"explanation at 512", with([](Fields& f) { f.explanation = std::string(512, 'e'); }), true},
      {"explanation of 513", with([](Fields& f) { f.explanation = std::string(513, 'e'); }), false},
      {"diff at 1024", with([](Fields& f) { f.diff = std::string(1024, 'd'); }), true},
      {"diff of 1025", with([](Fields& f) { f.diff = std::string(1025, 'd'); }), false},
      {"unknown key", with([](Fields& f) { f.extra = R"(,"note":"x")"; }), false},
      {"duplicate key", with([](Fields& f) { f.extra = R"(,"safe":false)"; }), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_merge_preflight(record(c.fields), conflict).has_value(), c.valid) << c.what;
  }
  EXPECT_FALSE(parse_merge_preflight(R"({"schema_version":1,"conflict_id":")" + conflict_text +
                                         R"(","safe":true,"explanation":"x"})",
                                     conflict))
      << "missing diff_summary";
  EXPECT_FALSE(parse_merge_preflight("[]", conflict));
  EXPECT_FALSE(parse_merge_preflight("", conflict));
}

TEST(MergePreflight, IsReadFromTheConflictsAttributeUpToItsBound) {
  testing::TestDir dir(testing::Place::Shm);
  const std::string name = "user.vemo.merge-preflight." + conflict_text;
  // White space after the object makes a valid record exactly as long as needed.
  const std::string valid = record({});
  // If the valid record is N bytes, adding max_bytes − N spaces fills the attribute to exactly
  // max_bytes. beyond adds one more byte and must fail.
  const std::string at_bound = valid + std::string(MergePreflightProjectionV1::max_bytes - valid.size(), ' ');
  const auto fits = dir.add({.name = "fits", .xattrs = {{name, at_bound}}});
  const auto beyond = dir.add({.name = "beyond", .xattrs = {{name, at_bound + " "}}});

  EXPECT_TRUE(read_merge_preflight(fits, conflict));
  EXPECT_FALSE(read_merge_preflight(beyond, conflict));
  // The attribute is found, but its conflict_id does not match the one asked for, so the read
  // fails.
  EXPECT_FALSE(read_merge_preflight(fits, *Uuid::parse("00000000-0000-4000-8000-000000000001")));
  EXPECT_FALSE(read_merge_preflight(dir / "missing", conflict));
}

}  // namespace
}  // namespace vemo::collab
