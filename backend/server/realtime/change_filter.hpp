// Row filters of postgres_changes bindings: "<column>=<op>.<value>" with op one of
// eq, neq, lt, lte, gt, gte, in (value "(a,b,c)"). A binding without a filter matches
// every row of its table.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway::realtime {

enum class FilterOp { eq, neq, lt, lte, gt, gte, in };

struct ChangeFilter {
  std::string column;
  FilterOp op = FilterOp::eq;
  std::vector<std::string> values; // one value, or the members of an `in` list

  // Parses a filter text; nothing when it is not one of the forms above.
  static std::optional<ChangeFilter> parse(std::string_view text);

  // Whether `row` (a JSON object of column values) satisfies the filter. Values compare as
  // numbers when both sides are numbers, else as their text; a missing or null column
  // matches nothing.
  bool matches(const nlohmann::json &row) const;
};

} // namespace quelvar::gateway::realtime
