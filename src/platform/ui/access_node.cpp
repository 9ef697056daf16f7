/*
 * Serialises an accessible node and its whole subtree into the nested JSON that automation reads.
 * Each child is converted first by recursion, so a node's object holds every descendant.
 */
#include "platform/ui/access_node.hpp"

#include <nlohmann/json.hpp>

namespace vemo_ui {

nlohmann::json to_json(const AccessNode& node) {
  nlohmann::json children = nlohmann::json::array();
  for (const AccessNode& child : node.children) children.push_back(to_json(child));
  nlohmann::json out{
      {"id", node.id},
      {"role", role_name(node.role)},
      {"name", node.name},
      {"value", node.value ? nlohmann::json(*node.value) : nlohmann::json(nullptr)},
      {"description", node.description},
      {"states", state_names(node.states)},
      {"bounds", {{"x", node.bounds.x}, {"y", node.bounds.y}, {"width", node.bounds.width}, {"height", node.bounds.height}}},
      {"actions", node.actions},
      {"children", std::move(children)},
  };
  // A list position becomes a two-element array [place, count]. The key is left out entirely when
  // unset, while a missing value is written as null.
  if (node.position) out["position"] = {node.position->first, node.position->second};
  return out;
}

}  // namespace vemo_ui
