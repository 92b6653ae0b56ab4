#pragma once

#include "query_ast.hpp"

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvar::gateway {

// Pure parsers of PostgREST's query grammar. Each returns the parsed value or a ParseError;
// none touches SQL. Limits keep hostile input cheap.
inline constexpr std::size_t kMaxSelectDepth = 8;
inline constexpr std::size_t kMaxFilterDepth = 16;
inline constexpr std::size_t kMaxListItems = 50000; // the client sends up to 50,000 ids

template <class T> using Parsed = std::variant<T, ParseError>;

Parsed<std::vector<SelectItem>> parse_select(std::string_view text);
// `value` is the right side of `column=...`, e.g. "not.in.(1,2)".
Parsed<Condition> parse_condition(std::string_view column, std::string_view value);
// `or=(a.eq.1,and(b.gt.2,c.is.null))`: `text` is the value including the parentheses.
Parsed<FilterNode> parse_logic(bool any, bool negated, std::string_view text);
Parsed<std::vector<OrderTerm>> parse_order(std::string_view text);
// `columns=` and `on_conflict=`: comma-separated names, optionally double-quoted.
Parsed<std::vector<std::string>> parse_name_list(std::string_view text);
// A non-negative integer below 2^53, or nullopt.
std::optional<std::size_t> parse_count(std::string_view text);

// Output aliases are quoted into SQL; only plain identifiers are accepted.
bool is_plain_identifier(std::string_view text);

} // namespace quelvar::gateway
