/*
 * Turns the service's merge-check bytes into a record for one conflict. strict_json::read_record
 * is given the byte bound and decodes the bytes, then hands the root to a lambda that reads
 * exactly five keys and checks them against the conflict asked about.
 */
#include "collab/merge_preflight.hpp"

#include "platform/strict_json/decode.hpp"
#include "platform/strict_json/object_reader.hpp"

namespace vemo::collab {

std::optional<MergePreflightProjectionV1> parse_merge_preflight(std::string_view bytes,
                                                                const Uuid& conflict_id) {
  using Record = MergePreflightProjectionV1;
  auto read = [&](strict_json::Value root, Record& out) {
    auto r = strict_json::ObjectReader::open(root);
    // The five fields are read in this order, and finish() comes last, after all five reads. Any
    // false along the way makes the lambda return false, and the caller gets no record.
    if (!r || !r->required("schema_version", out.schema_version) ||
        !r->required("conflict_id", out.conflict_id) || !r->required("safe", out.safe) ||
        !r->required("explanation", out.explanation) ||
        !r->required("diff_summary", out.diff_summary) || !r->finish())
      return false;
    // A verdict for another conflict must never be shown as this one's.
    return out.schema_version == 1 && !out.conflict_id.is_nil() && out.conflict_id == conflict_id &&
           !out.explanation.empty() && out.explanation.size() <= Record::max_explanation_bytes &&
           out.diff_summary.size() <= Record::max_diff_summary_bytes;
  };
  // Record::max_bytes (4096) is the bound given to read_record. The lambda's result decides
  // whether the decoded Record is returned or nothing.
  return strict_json::read_record<Record>(bytes, Record::max_bytes, read);
}

}  // namespace vemo::collab
