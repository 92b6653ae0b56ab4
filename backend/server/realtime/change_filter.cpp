/*
 * Parses the text of a row filter and tests JSON rows against it. ChangeFilter::parse splits the
 * text into column, operator and values; matches then turns the row's column into text and hands
 * it to compare, which chooses between number and text order. On success parse leaves at least one
 * entry in values, and matches depends on that when it reads values.front().
 */
#include "change_filter.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace quelvar::gateway::realtime {

namespace {

constexpr std::array<std::pair<std::string_view, FilterOp>, 7> kOps{{
    {"eq", FilterOp::eq},
    {"neq", FilterOp::neq},
    {"lte", FilterOp::lte},
    {"lt", FilterOp::lt},
    {"gte", FilterOp::gte},
    {"gt", FilterOp::gt},
    {"in", FilterOp::in},
}};

// Strings are taken raw because dump() would wrap them in quotes, and they would then not equal a
// plain filter value.
std::string text_of(const nlohmann::json &v) {
  if (v.is_string())
    return v.get<std::string>();
  if (v.is_boolean())
    return v.get<bool>() ? "true" : "false";
  return v.dump();
}

// The whole text has to be a number: "12" and "1.5" qualify, "12a" and "2024-01-02" do not,
// because parsing stops before their end.
std::optional<double> number_of(std::string_view s) {
  double d = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
    return std::nullopt;
  return d;
}

// <0, 0, >0 as a three-way comparison of the row value with the filter value.
int compare(const std::string &row_value, const std::string &filter_value) {
  // "10" against "9" gives 1 as numbers, though as text "10" would sort first; "3.0" equals "3"
  // for the same reason.
  const auto a = number_of(row_value);
  const auto b = number_of(filter_value);
  if (a && b)
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
  return row_value.compare(filter_value);
}

} // namespace

std::optional<ChangeFilter> ChangeFilter::parse(std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return std::nullopt;
  ChangeFilter f;
  f.column = std::string(text.substr(0, eq));
  const std::string_view rest = text.substr(eq + 1);
  // Only the first dot separates: "price=lt.9.5" gives column price, operator lt and value "9.5".
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  const std::string_view op = rest.substr(0, dot);
  const std::string_view value = rest.substr(dot + 1);
  bool known = false;
  for (const auto &[name, kind] : kOps) {
    if (name == op) {
      f.op = kind;
      known = true;
    }
  }
  if (!known)
    return std::nullopt;
  if (f.op == FilterOp::in) {
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
      return std::nullopt;
    std::string_view list = value.substr(1, value.size() - 2);
    // The item is stored before the end of the list is tested, so "()" yields one empty value
    // rather than none.
    while (true) {
      const auto comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
        item = item.substr(1, item.size() - 2);
      f.values.emplace_back(item);
      if (comma == std::string_view::npos)
        break;
      list.remove_prefix(comma + 1);
    }
  } else {
    f.values.emplace_back(value);
  }
  return f;
}

bool ChangeFilter::matches(const nlohmann::json &row) const {
  if (!row.is_object())
    return false;
  const auto it = row.find(column);
  // Null fails whatever the operator, so even neq rejects a row whose column is null.
  if (it == row.end() || it->is_null())
    return false;
  const std::string actual = text_of(*it);
  switch (op) {
  case FilterOp::eq:
    return compare(actual, values.front()) == 0;
  case FilterOp::neq:
    return compare(actual, values.front()) != 0;
  case FilterOp::lt:
    return compare(actual, values.front()) < 0;
  case FilterOp::lte:
    return compare(actual, values.front()) <= 0;
  case FilterOp::gt:
    return compare(actual, values.front()) > 0;
  case FilterOp::gte:
    return compare(actual, values.front()) >= 0;
  case FilterOp::in:
    for (const auto &v : values) {
      if (compare(actual, v) == 0)
        return true;
    }
    return false;
  }
  return false;
}

} // namespace quelvar::gateway::realtime
