/*
 * Builds availability records as JSON text and test files that carry them in the
 * user.vemo.availability attribute, for the availability tests. The residency constants are passed
 * into the record builder.
 */
#pragma once

#include <string>
#include <utility>

#include "support/test_dir.hpp"

namespace vemo::app::testing {

// An availability record as the service publishes it.
inline std::string availability(const std::string& policy, bool inherited, const std::string& residency,
                                const std::string& phase = "idle",
                                const std::string& replicas = R"({"state":"unknown"})") {
  // Residency and replicas are pasted in as raw JSON, while policy and phase are quoted strings;
  // for example, policy "pinned" with inherited true yields
  // "policy":"pinned","policy_inherited":true.
  return R"({"schema_version":1,"record_id":"r","residency":)" + residency + R"(,"transfer":{"phase":")" + phase +
         R"(","error_truncated":false},"policy":")" + policy + R"(","policy_inherited":)" +
         (inherited ? "true" : "false") + R"(,"replicas":)" + replicas + R"(,"freshness":{}})";
}
inline const std::string resident = R"({"state":"resident","bytes":10})";
inline const std::string nothing_here = R"({"state":"not_resident"})";
inline const std::string partly = R"({"state":"partial","resident_bytes":4})";

// A file named `name` that carries `record`.
inline vemo::testing::Item with_availability(std::string name, std::string record) {
  // The content is one byte; only the attribute matters to the tests.
  return vemo::testing::Item{.name = std::move(name), .content = "x", .xattrs = {{"user.vemo.availability", std::move(record)}}};
}

}  // namespace vemo::app::testing
