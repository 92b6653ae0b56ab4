/*
 * Turns a query string and three headers into one RestRequest, or stops at the first ParseError.
 * Query pairs are read in order: reserved keys fill their own fields, names listed as function
 * arguments are set aside, and the rest become filters under `where`. The headers are applied
 * after the loop, so a Range header can override the offset and tighten the limit taken from the
 * query.
 */
#include "rest_request.hpp"
#include "../core/text.hpp"

#include "../core/http_types.hpp"
#include "query_parser.hpp"

#include <algorithm>

namespace quelvar::gateway {

namespace {

void apply_prefer(std::string_view prefer, RestRequest &r) {
  while (!prefer.empty()) {
    auto comma = prefer.find(',');
    auto item = trim(prefer.substr(0, comma));
    // Without a comma the rest must be emptied by hand: npos + 1 wraps to 0, so substr would
    // return the same text and the loop would not end.
    prefer = comma == std::string_view::npos ? std::string_view{} : prefer.substr(comma + 1);
    if (item == "return=representation")
      r.want_representation = true;
    else if (item == "return=minimal" || item == "return=headers-only")
      r.want_representation = false;
    else if (item.rfind("count=", 0) == 0)
      r.want_count = true;
    else if (item == "resolution=merge-duplicates")
      r.resolution = RestRequest::Resolution::merge;
    else if (item == "resolution=ignore-duplicates")
      r.resolution = RestRequest::Resolution::ignore;
    else if (item == "missing=default")
      r.missing_default = true;
  }
}

// Moves a successful parse into `out`; on failure fills `err` and leaves `out` as it was. A
// repeated `select` or `columns` therefore replaces the earlier one.
template <class T> bool take(Parsed<T> &&parsed, T &out, ParseError &err) {
  if (auto *e = std::get_if<ParseError>(&parsed)) {
    err = std::move(*e);
    return false;
  }
  out = std::move(std::get<T>(parsed));
  return true;
}

} // namespace

std::variant<RestRequest, ParseError>
parse_rest_request(std::string_view query, const RestHeaders &headers,
                   const std::vector<std::string> *function_args) {
  RestRequest r;
  ParseError err;
  bool select_seen = false;
  for (auto &[key, value] : parse_query(query)) {
    if (key == "select") {
      if (!take(parse_select(value), r.select, err))
        return err;
      select_seen = true;
    } else if (key == "order") {
      std::vector<OrderTerm> terms;
      if (!take(parse_order(value), terms, err))
        return err;
      // Repeated `order` parameters add up, in the sequence they were given.
      r.order.insert(r.order.end(), terms.begin(), terms.end());
    } else if (key == "limit") {
      r.limit = parse_count(value);
      if (!r.limit)
        return ParseError{"limit must be a non-negative integer", value, {}};
    } else if (key == "offset") {
      auto v = parse_count(value);
      if (!v)
        return ParseError{"offset must be a non-negative integer", value, {}};
      r.offset = *v;
    } else if (key == "columns") {
      if (!take(parse_name_list(value), r.columns, err))
        return err;
    } else if (key == "on_conflict") {
      if (!take(parse_name_list(value), r.on_conflict, err))
        return err;
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      FilterNode node;
      bool negated = key.rfind("not.", 0) == 0;
      bool any = key == "or" || key == "not.or";
      if (!take(parse_logic(any, negated, value), node, err))
        return err;
      // `where` is an all-node, so a=eq.1&or=(b.eq.2,c.eq.3) gives two children that must both
      // hold.
      r.where.children.push_back(std::move(node));
    } else if (function_args != nullptr && std::find(function_args->begin(), function_args->end(),
                                                     key) != function_args->end()) {
      // Tested after the reserved words and before the filters, so a listed name is kept as raw
      // text and not parsed as a condition.
      r.arguments.emplace_back(key, value);
    } else {
      if (key.find('.') != std::string::npos)
        return ParseError{"failed to parse filter (" + key + ")",
                          "filters on embedded resources are not supported",
                          {}};
      Condition cond;
      if (!take(parse_condition(key, value), cond, err))
        return err;
      FilterNode leaf;
      leaf.condition = std::move(cond);
      r.where.children.push_back(std::move(leaf));
    }
  }
  if (!select_seen)
    r.select.push_back(SelectItem{SelectItem::Kind::star, {}, {}, {}, false, {}});
  apply_prefer(headers.prefer, r);
  if (headers.accept.find("application/vnd.pgrst.object+json") != std::string::npos)
    r.single_object = true;
  if (!headers.range.empty()) {
    // "Range: 0-9" (Range-Unit: items): offset 0, limit 10; "5-" is open-ended.
    auto range = trim(headers.range);
    if (range.rfind("items=", 0) == 0)
      range.remove_prefix(6);
    auto dash = range.find('-');
    auto from = dash == std::string_view::npos ? std::nullopt : parse_count(range.substr(0, dash));
    // A missing dash also ends here, before dash + 1 is used below.
    if (!from)
      return ParseError{"Requested range not satisfiable", std::string(range), {}};
    auto to_text = range.substr(dash + 1);
    r.offset = *from;
    if (!to_text.empty()) {
      auto to = parse_count(to_text);
      // The bounds are unsigned, so 9-0 must be refused before the subtraction wraps.
      if (!to || *to < *from)
        return ParseError{"Requested range not satisfiable", std::string(range), {}};
      std::size_t n = *to - *from + 1;
      // With limit=5 and Range 0-9, n is 10 and the limit stays 5.
      r.limit = r.limit ? std::min(*r.limit, n) : n;
    }
  }
  return r;
}

} // namespace quelvar::gateway
