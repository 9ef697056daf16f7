// Archives from the window: extracting the selected archives or the one being browsed, and
// compressing the selection into a new ZIP. Both run on the operation worker with progress
// and Cancel; their outcome is applied here once they end.

#include "fileops/archive.hpp"
#include "fileops/transfer.hpp"
#include "fileops/zip_writer.hpp"
#include "files_app/archives/archives_feature.hpp"
#include "app_host/listed_entries.hpp"
#include "i18n/catalog.hpp"
#include "model/classification.hpp"
#include "platform/text/lossy_utf8.hpp"

namespace vemo::app {

namespace fs = std::filesystem;

namespace {

std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// What extracting a list of archives came to.
struct Extracted {
  std::size_t files = 0;     // written by the archives that were extracted
  std::size_t archives = 0;  // extracted completely
  std::vector<std::string> failures;  // "archive: error", in order
  std::string last_error;             // the error text alone, of the last failure
  std::vector<fs::path> folders;      // where destinations were made
  std::vector<fs::path> made;         // the destinations made, to be selected
  bool cancelled = false;
};

Extracted extract_each(const std::vector<fs::path>& archives, const fs::path& current,
                       fileops::TransferProgress& progress) {
  // Each extraction adds its archive's size to the totals as it begins.
  Extracted out;
  for (const fs::path& archive : archives) {
    if (progress.cancelled()) break;
    progress.set_current(shown(archive.filename()));
    auto destination = fileops::extraction_destination(archive, current);
    if (destination) out.folders.push_back(destination->parent_path());
    auto written = destination ? fileops::extract_archive(archive, *destination, &progress)
                               : tl::expected<std::vector<fs::path>, std::string>(tl::unexpect, destination.error());
    if (written) {
      out.files += written->size();
      ++out.archives;
      out.made.push_back(*destination);
    } else if (progress.cancelled() && written.error() == fileops::cancelled_error) {
      break;
    } else {
      out.failures.push_back(shown(archive) + ": " + written.error());
      out.last_error = written.error();
    }
  }
  out.cancelled = progress.cancelled();
  return out;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : "; ") + text;
  return out;
}

}  // namespace

std::uint64_t ArchivesFeature::extract_archives(std::vector<fs::path> archives) {
  // The archive being browsed is extracted as one archive is: its own failure message.
  const auto& archive = m_host.archive();
  const bool browsed = archive && archives.size() == 1 && archives.front() == archive->archive;
  const std::size_t total = archives.size();
  return m_host.start_operation(OperationKind::Extract, total,
                         [archives = std::move(archives), current = m_host.location(), browsed,
                          total](fileops::TransferProgress& progress) {
    Extracted extracted = extract_each(archives, current, progress);
    return OperationApply([extracted = std::move(extracted), browsed, total](FeatureHost& app) {
      app.reload_after_operation(extracted.folders, extracted.made);
      if (extracted.cancelled)
        app.set_status(cancelled_message(OperationKind::Extract, extracted.archives, total));
      else if (extracted.failures.empty())
        app.set_status(i18n::tr_args("files-archive-extracted", {{"count", extracted.files}}));
      else if (browsed)
        app.set_status(i18n::tr_args("files-archive-extract-failed", {{"error", extracted.last_error}}));
      else
        app.set_status(i18n::tr_args("files-archive-extracted-partial",
                                     {{"count", extracted.files}, {"failures", joined(extracted.failures)}}));
      if (!extracted.failures.empty())
        app.set_operation_reply(tl::unexpected("extraction failed: " + joined(extracted.failures)));
    });
  });
}

bool ArchivesFeature::apply(const msg::ExtractHere&) {
  std::vector<fs::path> archives;
  const auto& entries = m_host.entries();
  for (const std::size_t row : m_host.selection().selected())
    if (row < entries.size() && !entries[row].is_dir && model::is_archive(entries[row].path.fs()))
      archives.push_back(entries[row].path.fs());
  if (archives.empty()) {
    m_host.set_status(i18n::tr("files-archive-select"));
    return true;
  }
  extract_archives(std::move(archives));
  return true;
}

bool ArchivesFeature::apply(const msg::ExtractArchive&) {
  if (!m_host.archive()) return false;
  extract_archives({m_host.archive()->archive});
  return true;
}

bool ArchivesFeature::apply(const msg::Compress&) {
  auto sources = selected_paths(m_host.entries(), m_host.selection());
  if (sources.empty()) {
    m_host.set_status(i18n::tr("files-archive-select-compress"));
    return true;
  }
  // One item gives its name without the last extension; more give "Archive".
  std::string base = "Archive";
  if (sources.size() == 1) {
    const std::string stem = sources.front().filename().stem().native();
    if (!stem.empty() && text::is_valid_utf8(stem)) base = stem;
  }
  const fs::path folder = m_host.location();
  const fs::path target = folder / (base + ".zip");
  m_host.start_operation(OperationKind::Compress, sources.size(),
                  [sources = std::move(sources), folder, target](fileops::TransferProgress& progress) {
    auto created = fileops::create_zip(sources, target, &progress);
    const bool cancelled = progress.cancelled() && !created && created.error() == fileops::cancelled_error;
    return OperationApply([created = std::move(created), folder, cancelled](FeatureHost& app) {
      app.reload_after_operation({folder}, created ? std::vector<fs::path>{*created} : std::vector<fs::path>{});
      if (cancelled) {
        app.set_status(cancelled_message(OperationKind::Compress, 0, 0));
      } else if (created) {
        app.set_status(i18n::tr_args("files-archive-created", {{"name", shown(created->filename())}}));
      } else {
        app.set_status(i18n::tr_args("files-archive-create-failed", {{"error", created.error()}}));
        app.set_operation_reply(tl::unexpected("could not create archive: " + created.error()));
      }
    });
  });
  return true;
}

}  // namespace vemo::app
