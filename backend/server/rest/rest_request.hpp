#pragma once

#include "query_ast.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvar::gateway {

// What a caller asked for through the query string and the Prefer / Range / Accept headers.
// Parsing is pure; identifiers are checked later against the catalogue.
struct RestRequest {
  std::vector<SelectItem> select; // default: *
  FilterNode where{FilterNode::Kind::all, false, {}, {}};
  std::vector<OrderTerm> order;
  std::optional<std::size_t> limit;
  std::size_t offset = 0;
  std::vector<std::string> columns;     // columns= of inserts
  std::vector<std::string> on_conflict; // on_conflict= of upserts
  // Query parameters that are neither reserved words nor filters (rpc GET arguments).
  std::vector<std::pair<std::string, std::string>> arguments;

  // From headers.
  bool want_representation = false; // Prefer: return=representation
  bool want_count = false;          // Prefer: count=exact|planned|estimated
  enum class Resolution { none, merge, ignore } resolution = Resolution::none;
  bool missing_default = false; // Prefer: missing=default
  bool single_object = false;   // Accept: application/vnd.pgrst.object+json
};

struct RestHeaders {
  std::string prefer;
  std::string range; // "0-9"
  std::string accept;
};

// `function_args`: for rpc, the names that are arguments rather than filters.
std::variant<RestRequest, ParseError>
parse_rest_request(std::string_view query, const RestHeaders &headers,
                   const std::vector<std::string> *function_args = nullptr);

} // namespace quelvar::gateway
