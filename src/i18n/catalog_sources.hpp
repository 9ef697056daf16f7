#pragma once

#include <string_view>

namespace vemo::i18n {

// The catalog files as they were at build time (UTF-8 Fluent source).
std::string_view english_catalog_source();
std::string_view german_catalog_source();

}  // namespace vemo::i18n
