// Keeps the two catalog files honest: both parse cleanly, hold the same messages in the same
// sections with the same variables and select expressions, and hold every id the code uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "i18n/catalog_sources.hpp"
#include "i18n/fluent_parser.hpp"

namespace vemo::i18n {
namespace {

// What a message requires of a translation: the variables it uses and, in order of
// appearance, each select expression's selector and variant keys (the default marked "*").
struct Shape {
  std::set<std::string> variables;
  std::vector<std::string> selects;
  bool operator==(const Shape&) const = default;
};

void collect(const fluent::Pattern& pattern, Shape& shape) {
  for (const fluent::Element& element : pattern) {
    if (element.kind == fluent::ElementKind::Text) continue;
    shape.variables.insert(element.text);
    if (element.kind != fluent::ElementKind::Select) continue;
    std::string select = "$" + element.text + " ->";
    for (std::size_t i = 0; i < element.variants.size(); ++i) {
      select += (i == element.default_variant ? " *[" : " [") + element.variants[i].key + "]";
    }
    shape.selects.push_back(select);
    for (const fluent::Variant& variant : element.variants) collect(variant.value, shape);
  }
}

struct CatalogFile {
  std::vector<std::string> ids;                 // file order
  std::vector<std::pair<std::string, int>> sections;  // section comment and its message count
  std::map<std::string, Shape> shapes;
};

CatalogFile load(std::string_view source) {
  const fluent::Resource resource = fluent::parse(source);
  for (const fluent::ParseError& error : resource.errors) {
    ADD_FAILURE() << "line " << error.line << ": " << error.message;
  }
  CatalogFile catalog;
  for (const fluent::Message& message : resource.messages) {
    catalog.ids.push_back(message.id);
    if (catalog.sections.empty() || catalog.sections.back().first != message.section) {
      catalog.sections.emplace_back(message.section, 0);
    }
    ++catalog.sections.back().second;
    Shape shape;
    collect(message.value, shape);
    EXPECT_TRUE(catalog.shapes.emplace(message.id, shape).second) << "duplicate id " << message.id;
  }
  return catalog;
}

TEST(CatalogFiles, EnglishHasEverySectionWithItsMessages) {
  const CatalogFile english = load(english_catalog_source());
  const std::vector<std::pair<std::string, int>> expected = {
      {"", 1},
      {"Keyboard shortcuts", 13},
      {"Availability actions and status", 31},
      {"Properties and availability sheet", 25},
      {"Sharing", 56},
      {"History and conflict resolution", 73},
      {"Accessible collaborative state", 15},
      {"Service and received-share errors/status", 40},
      {"Application chrome and navigation", 21},
      {"List, empty/error state and accessibility", 32},
      {"Properties", 12},
      {"Ordinary operation results", 29},
      {"Long operations", 38},
      {"Context, view and sort menus", 31},
      {"Archives", 12},
      {"File-operation validation", 37},
      {"Window and desktop", 2},
      {"Command line", 30},
      {"Share composer", 10},
      {"Version history panel", 1},
  };
  EXPECT_EQ(english.sections, expected);
  EXPECT_EQ(english.ids.size(), 509u);
  EXPECT_EQ(english.ids.front(), "files-time-unknown");
}

TEST(CatalogFiles, StartWithTheirHeaderComments) {
  EXPECT_TRUE(english_catalog_source().starts_with(
      "# Files — source locale (en-US).\n"
      "# Collaboration, availability, history and received-share surfaces are the first migrated tranche.\n"
      "# Variables are data, never preformatted Fluent source.\n"));
  EXPECT_TRUE(german_catalog_source().starts_with(
      "# Dateien — deutsche Übersetzung (de-DE).\n"
      "# Variablen und Auswahlzweige müssen strukturell mit en-US.ftl übereinstimmen.\n"));
}

TEST(CatalogFiles, GermanMatchesEnglishMessageForMessage) {
  const CatalogFile english = load(english_catalog_source());
  const CatalogFile german = load(german_catalog_source());
  EXPECT_EQ(german.ids, english.ids);
  ASSERT_EQ(german.sections.size(), english.sections.size());
  for (std::size_t i = 0; i < english.sections.size(); ++i) {
    EXPECT_EQ(german.sections[i].second, english.sections[i].second) << german.sections[i].first;
  }
  for (const auto& [id, shape] : english.shapes) {
    const auto it = german.shapes.find(id);
    if (it == german.shapes.end()) continue;  // reported by the id comparison
    EXPECT_EQ(it->second.variables, shape.variables) << id;
    EXPECT_EQ(it->second.selects, shape.selects) << id;
  }
}

TEST(CatalogFiles, EveryMessageIdInTheCodeExists) {
  const CatalogFile english = load(english_catalog_source());
  const std::set<std::string> known(english.ids.begin(), english.ids.end());
  // A message id in code is a string literal starting with "files-"; ids built from pieces
  // end in "-" and are not matched.
  const std::regex literal(R"re("(files-[a-z0-9]+(?:-[a-z0-9]+)*)")re");
  // Ids of accessible nodes that assistive technology acts on share the prefix; they are
  // names, not messages.
  const std::set<std::string> node_ids = {"files-retry-folder", "files-history-show-activity",
                                          "files-history-compare", "files-history-restore"};
  std::size_t seen = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(VEMO_SOURCE_DIR)) {
    const std::string extension = file.path().extension().string();
    if (!file.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    for (std::sregex_iterator it(content.begin(), content.end(), literal), end; it != end; ++it) {
      if (node_ids.contains((*it)[1].str())) continue;
      ++seen;
      EXPECT_TRUE(known.contains((*it)[1].str())) << (*it)[1].str() << " in " << file.path();
    }
  }
  EXPECT_GT(seen, 0u) << "no message ids found under " << VEMO_SOURCE_DIR;
}

}  // namespace
}  // namespace vemo::i18n
