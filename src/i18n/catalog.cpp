/*
 * Looks up and formats message texts for a locale. A Catalog holds an optional German bundle and
 * an English fallback bundle, and both format numbers for the catalog's own locale. `format` tries
 * the German bundle first, then the English one, and finally returns the bare id. Under the
 * pseudo-locale it formats with markers, accents the result, and then puts the real argument texts
 * back, so argument values are never accented. The free `tr` and `tr_args` functions use a
 * per-thread catalog that is rebuilt whenever the process locale changes.
 */
#include "i18n/catalog.hpp"

#include "i18n/catalog_sources.hpp"
#include "i18n/icu_support.hpp"
#include "i18n/pseudo_locale.hpp"

namespace vemo::i18n {
namespace {

std::optional<Bundle> primary_bundle_for(const LanguageId& locale) {
  // Only the language subtag decides, so any German region gets the German texts.
  if (locale.language == "de") return Bundle(german_catalog_source(), locale);
  return std::nullopt;
}

const Catalog& thread_catalog() {
  thread_local std::optional<Catalog> catalog;
  const LanguageId& locale = current_locale();
  // Comparing with the current locale on every call means a locale switch takes effect on the next
  // lookup in each thread.
  if (!catalog || catalog->locale() != locale) catalog.emplace(locale);
  return *catalog;
}

}  // namespace

Catalog::Catalog(const LanguageId& locale)
    : m_locale(locale),
      m_primary(primary_bundle_for(locale)),
      m_fallback(english_catalog_source(), locale) {}

std::string Catalog::format(std::string_view id, std::span<const Arg> args) const {
  const Bundle* bundle = nullptr;
  const fluent::Message* message = nullptr;
  if (m_primary) {
    message = m_primary->find(id);
    // The German bundle is used only when it has the id; otherwise the lookup falls through to
    // English.
    if (message != nullptr) bundle = &*m_primary;
  }
  if (message == nullptr) {
    message = m_fallback.find(id);
    bundle = &m_fallback;
  }
  // An id that neither catalog knows is shown as itself, so the text is never empty.
  if (message == nullptr) return std::string(id);

  std::string out;
  if (!is_pseudo_locale(m_locale)) {
    bundle->format(*message, args, Placeholders::Values, out);
    return out;
  }
  bundle->format(*message, args, Placeholders::Markers, out);
  // The index comes from the marker. One outside `args` gives an empty string.
  return replace_argument_markers(pseudo_localize(out), [&](std::size_t index) {
    return index < args.size() ? bundle->value_text(args[index].value) : std::string();
  });
}

std::string tr(std::string_view id) { return thread_catalog().format(id); }

std::string tr_args(std::string_view id, std::span<const Arg> args) {
  return thread_catalog().format(id, args);
}

std::string tr_args(std::string_view id, std::initializer_list<Arg> args) {
  return thread_catalog().format(id, std::span<const Arg>(args.begin(), args.size()));
}

}  // namespace vemo::i18n
