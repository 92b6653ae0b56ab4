/*
 * Turns the text of REST query parameters into the trees of query_ast.hpp. Lists are first cut at
 * their outer commas by split_top_level(), then each part is consumed from the left, usually
 * starting with read_name(). Select lists and logic trees recurse and pass a depth along, which
 * caps the nesting. The parsers of these grammars return either a value or a ParseError, and an
 * inner error is handed out unchanged. Nothing here looks at the schema, so a name that parses may
 * still not exist.
 */
#include "query_parser.hpp"

#include <array>
#include <cctype>
#include <charconv>

namespace quelvar::gateway {

namespace {

ParseError error(std::string message, std::string details = {}, std::string hint = {}) {
  return ParseError{std::move(message), std::move(details), std::move(hint)};
}

// The cast matters: isalnum() is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Splits at commas that are outside parentheses and double quotes. False on unbalanced input.
bool split_top_level(std::string_view text, std::vector<std::string_view> &out) {
  // The text a,b(c,d),"e,f" gives three parts: a, then b(c,d), then "e,f" with its quotes still
  // on. The parts are views into the text, so it must outlive them. After a false result, out may
  // already hold some parts.
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Inside quotes a backslash hides the next character, so \" does not end the quoted stretch.
      if (c == '\\' && i + 1 < text.size())
        ++i;
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '(')
      ++depth;
    else if (c == ')') {
      // Failing as soon as the depth goes negative refuses a)(b, whose parentheses balance only by
      // count.
      if (--depth < 0)
        return false;
    } else if (c == ',' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (depth != 0 || quoted)
    return false;
  // The last part is added even when empty: an empty text gives one empty part, and "a," gives "a"
  // and an empty one. Callers have to decide what an empty part means.
  out.push_back(text.substr(start));
  return true;
}

// A name: plain identifier characters, or a double-quoted identifier.
bool read_name(std::string_view &text, std::string &out) {
  // Consumes the name from the front of text and leaves the remainder to the caller: alias:col
  // gives alias and leaves :col. A quoted name ends at the next double quote, with no escapes. An
  // empty name is a failure in both forms.
  out.clear();
  if (!text.empty() && text[0] == '"') {
    std::size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i)
      out.push_back(text[i]);
    if (i >= text.size())
      return false;
    text.remove_prefix(i + 1);
    return !out.empty();
  }
  std::size_t i = 0;
  while (i < text.size() && is_ident_char(text[i]))
    ++i;
  out = std::string(text.substr(0, i));
  text.remove_prefix(i);
  return !out.empty();
}

// Strips the quotes only when they stand at both ends; other values come back unchanged, inner
// quotes included.
std::string unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      // The bound leaves out a backslash right before the closing quote, which is then kept as an
      // ordinary character instead of skipping past the content.
      if (v[i] == '\\' && i + 2 < v.size())
        ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

// Declared ahead because items and levels call each other for embedded relations.
Parsed<std::vector<SelectItem>> parse_select_level(std::string_view text, std::size_t depth);

// Reads one item from left to right: optional alias, name, any number of ! words, then an optional
// child list. For a:rel!fk!inner(id,name) that gives alias a, name rel, hint fk, inner set and two
// children.
Parsed<SelectItem> parse_select_item(std::string_view text, std::size_t depth) {
  SelectItem item;
  if (text == "*") {
    item.kind = SelectItem::Kind::star;
    return item;
  }
  std::string first;
  std::string_view rest = text;
  if (!read_name(rest, first))
    return error("failed to parse select parameter (" + std::string(text) + ")",
                 "unexpected \"" + std::string(text.substr(0, 1)) + "\" expecting a column name");
  // Only a single colon marks an alias. With a double colon, as in n::text, the remainder stays
  // untouched and ends in the error below that says casts are not supported.
  if (rest.size() >= 1 && rest[0] == ':' && !(rest.size() >= 2 && rest[1] == ':')) {
    rest.remove_prefix(1);
    item.alias = first;
    if (!read_name(rest, first))
      return error("failed to parse select parameter (" + std::string(text) + ")",
                   "expecting a column name after the alias");
  }
  item.name = first;
  while (!rest.empty() && rest[0] == '!') {
    rest.remove_prefix(1);
    std::string word;
    if (!read_name(rest, word))
      return error("failed to parse select parameter (" + std::string(text) + ")",
                   "expecting a hint after \"!\"");
    // The words inner and left choose the join and so cannot serve as hints. If several other
    // words follow, the last one becomes the hint.
    if (word == "inner")
      item.inner = true;
    else if (word == "left")
      item.inner = false;
    else
      item.hint = word;
  }
  if (!rest.empty() && rest[0] == '(') {
    // Checking the last character is enough here: rel(a)(b) gets through, but its inner text a)(b
    // is then refused by split_top_level().
    if (rest.back() != ')')
      return error("failed to parse select parameter (" + std::string(text) + ")",
                   "unbalanced parentheses");
    // Tested before descending, so the nesting in a request cannot drive the recursion beyond the
    // limit.
    if (depth + 1 > kMaxSelectDepth)
      return error("failed to parse select parameter (" + std::string(text) + ")",
                   "embedding is nested too deeply");
    auto children = parse_select_level(rest.substr(1, rest.size() - 2), depth + 1);
    if (auto *e = std::get_if<ParseError>(&children))
      return *e;
    item.kind = SelectItem::Kind::embed;
    item.children = std::move(std::get<std::vector<SelectItem>>(children));
    return item;
  }
  if (!rest.empty())
    return error("failed to parse select parameter (" + std::string(text) + ")",
                 "unexpected \"" + std::string(rest) + "\"",
                 "casts, JSON paths and aggregates are not supported here");
  if (!item.hint.empty() || item.inner)
    return error("failed to parse select parameter (" + std::string(text) + ")",
                 "a hint needs an embedded resource");
  return item;
}

Parsed<std::vector<SelectItem>> parse_select_level(std::string_view text, std::size_t depth) {
  std::vector<SelectItem> items;
  // An empty list means all columns, both for the whole parameter and for an embed written as
  // rel().
  if (text.empty()) {
    items.push_back(SelectItem{SelectItem::Kind::star, {}, {}, {}, false, {}});
    return items;
  }
  std::vector<std::string_view> parts;
  if (!split_top_level(text, parts))
    return error("failed to parse select parameter (" + std::string(text) + ")",
                 "unbalanced parentheses or quotes");
  for (auto part : parts) {
    // Unlike an empty list, an empty item is an error, so a trailing comma as in id, is refused.
    if (part.empty())
      return error("failed to parse select parameter (" + std::string(text) + ")",
                   "empty item in the select list");
    auto item = parse_select_item(part, depth);
    if (auto *e = std::get_if<ParseError>(&item))
      return *e;
    items.push_back(std::move(std::get<SelectItem>(item)));
  }
  return items;
}

struct OpName {
  std::string_view text;
  FilterOp op;
};
// Operators are compared as whole words, so gt cannot match gte. The array size must equal the
// number of entries: a spare element would have an empty text and match a missing operator.
constexpr std::array<OpName, 10> kOpNames{{{"eq", FilterOp::eq},
                                           {"neq", FilterOp::neq},
                                           {"gt", FilterOp::gt},
                                           {"gte", FilterOp::gte},
                                           {"lt", FilterOp::lt},
                                           {"lte", FilterOp::lte},
                                           {"like", FilterOp::like},
                                           {"ilike", FilterOp::ilike},
                                           {"is", FilterOp::is},
                                           {"in", FilterOp::in}}};

// The empty list () is valid and leaves out empty. Quotes protect commas: (1,"a,b") gives the two
// values 1 and a,b.
bool parse_in_list(std::string_view text, std::vector<std::string> &out) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return false;
  text = text.substr(1, text.size() - 2);
  if (text.empty())
    return true;
  std::vector<std::string_view> parts;
  if (!split_top_level(text, parts))
    return false;
  // The limit is applied before the values are copied into strings.
  if (parts.size() > kMaxListItems)
    return false;
  for (auto p : parts)
    out.push_back(unquote(p));
  return true;
}

} // namespace

Parsed<std::vector<SelectItem>> parse_select(std::string_view text) {
  return parse_select_level(text, 0);
}

// Reads [not.]op.value; the column name is taken as given. For not.in.(1,2) the prefix sets
// negated, in is found as the operator, and the list becomes 1 and 2.
Parsed<Condition> parse_condition(std::string_view column, std::string_view value) {
  Condition cond;
  cond.column = std::string(column);
  std::string_view rest = value;
  if (rest.rfind("not.", 0) == 0) {
    cond.negated = true;
    rest.remove_prefix(4);
  }
  // Only the first dot separates, so eq.a.b has the value a.b. Without a dot the whole text
  // becomes op_text, which serves the error message; the check below returns before dot + 1 is
  // used.
  auto dot = rest.find('.');
  auto op_text = rest.substr(0, dot);
  const OpName *found = nullptr;
  for (const auto &o : kOpNames)
    if (o.text == op_text)
      found = &o;
  if (found == nullptr || dot == std::string_view::npos)
    return error(
        "failed to parse filter (" + std::string(value) + ")",
        "unknown or missing operator \"" + std::string(op_text) + "\"",
        "use one of eq, neq, gt, gte, lt, lte, like, ilike, is, in, optionally after not.");
  cond.op = found->op;
  auto operand = rest.substr(dot + 1);
  switch (cond.op) {
  case FilterOp::in:
    if (!parse_in_list(operand, cond.list))
      return error("failed to parse filter (" + std::string(value) + ")",
                   "expecting a parenthesised list, e.g. in.(1,2,3)");
    break;
  case FilterOp::is:
    // The operand is matched exactly against a fixed set of lower-case words, and quotes are not
    // removed.
    if (operand != "null" && operand != "true" && operand != "false" && operand != "unknown" &&
        operand != "not_null")
      return error("failed to parse filter (" + std::string(value) + ")",
                   "is accepts null, not_null, true, false or unknown");
    cond.value = std::string(operand);
    break;
  case FilterOp::like:
  case FilterOp::ilike:
    cond.value = unquote(operand);
    // The star is the wildcard of the URL form and becomes SQL's %. This runs after unquoting, so
    // a star inside quotes is converted as well.
    for (auto &c : cond.value)
      if (c == '*')
        c = '%';
    break;
  default:
    cond.value = unquote(operand);
    break;
  }
  return cond;
}

namespace {
Parsed<FilterNode> parse_logic_body(bool any, bool negated, std::string_view inner,
                                    std::size_t depth);

// An element is either a nested group, optionally with not. in front, or a condition of the form
// column.operator.value.
Parsed<FilterNode> parse_logic_element(std::string_view text, std::size_t depth) {
  bool negated = false;
  std::string_view rest = text;
  if (rest.rfind("not.", 0) == 0) {
    negated = true;
    rest.remove_prefix(4);
  }
  // The words include the parenthesis, so a column whose name starts with "and" or "or" is not
  // taken for a group.
  for (auto [word, any] : {std::pair<std::string_view, bool>{"and(", false}, {"or(", true}}) {
    if (rest.rfind(word, 0) == 0) {
      if (rest.back() != ')')
        return error("failed to parse logic tree (" + std::string(text) + ")",
                     "unbalanced parentheses");
      // Passes on only what lies between the parentheses: or(a.eq.1,b.eq.2) becomes a.eq.1,b.eq.2.
      return parse_logic_body(any, negated, rest.substr(word.size(), rest.size() - word.size() - 1),
                              depth + 1);
    }
  }
  std::string column;
  // Starts again from text, not from rest, since a condition carries its negation after the
  // column, as in a.not.eq.1. In not.a.eq.1 the word not is read as the column, and a then fails
  // as an unknown operator.
  std::string_view after = text;
  if (!read_name(after, column) || after.empty() || after[0] != '.')
    return error("failed to parse logic tree (" + std::string(text) + ")",
                 "expecting column.operator.value");
  auto cond = parse_condition(column, after.substr(1));
  if (auto *e = std::get_if<ParseError>(&cond))
    return *e;
  // For a leaf the negation is held in the condition; the node's own flag stays false.
  FilterNode node;
  node.condition = std::move(std::get<Condition>(cond));
  return node;
}

Parsed<FilterNode> parse_logic_body(bool any, bool negated, std::string_view inner,
                                    std::size_t depth) {
  // Each nested group adds one to the depth, and the outermost list starts at 0.
  if (depth > kMaxFilterDepth)
    return error("failed to parse logic tree", "the logic tree is nested too deeply");
  std::vector<std::string_view> parts;
  if (inner.empty() || !split_top_level(inner, parts))
    return error("failed to parse logic tree (" + std::string(inner) + ")",
                 "expecting a non-empty, balanced list of conditions");
  FilterNode node;
  node.kind = any ? FilterNode::Kind::any : FilterNode::Kind::all;
  node.negated = negated;
  for (auto p : parts) {
    auto child = parse_logic_element(p, depth);
    if (auto *e = std::get_if<ParseError>(&child))
      return *e;
    node.children.push_back(std::move(std::get<FilterNode>(child)));
  }
  return node;
}
} // namespace

// Entry point for a whole and/or parameter. The caller says which of the two it is and whether it
// is negated; the text holds only the parenthesised list.
Parsed<FilterNode> parse_logic(bool any, bool negated, std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return error("failed to parse logic tree (" + std::string(text) + ")",
                 "expecting a parenthesised list, e.g. or=(a.eq.1,b.eq.2)");
  return parse_logic_body(any, negated, text.substr(1, text.size() - 2), 0);
}

// Each term is a column followed by dot-separated modifiers in any order. For
// name.desc.nullslast,id the first term is descending with nulls last, and the second keeps the
// defaults with nulls_first unset. A repeated modifier overrides the earlier one.
Parsed<std::vector<OrderTerm>> parse_order(std::string_view text) {
  std::vector<OrderTerm> terms;
  std::vector<std::string_view> parts;
  if (!split_top_level(text, parts))
    return error("failed to parse order (" + std::string(text) + ")", "unbalanced quotes");
  for (auto part : parts) {
    OrderTerm term;
    std::string_view rest = part;
    if (!read_name(rest, term.column))
      return error("failed to parse order (" + std::string(text) + ")", "expecting a column name");
    while (!rest.empty()) {
      if (rest[0] != '.')
        return error("failed to parse order (" + std::string(text) + ")",
                     "unexpected \"" + std::string(rest) + "\"");
      rest.remove_prefix(1);
      auto dot = rest.find('.');
      auto word = rest.substr(0, dot);
      // The remainder keeps its leading dot, which the check at the top of the loop expects. A
      // trailing dot therefore yields an empty word and is refused as an unknown modifier.
      rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot);
      if (word == "asc")
        term.descending = false;
      else if (word == "desc")
        term.descending = true;
      else if (word == "nullsfirst")
        term.nulls_first = true;
      else if (word == "nullslast")
        term.nulls_first = false;
      else
        return error("failed to parse order (" + std::string(text) + ")",
                     "unknown modifier \"" + std::string(word) + "\"",
                     "use asc, desc, nullsfirst or nullslast");
    }
    terms.push_back(std::move(term));
  }
  return terms;
}

Parsed<std::vector<std::string>> parse_name_list(std::string_view text) {
  std::vector<std::string> names;
  std::vector<std::string_view> parts;
  if (!split_top_level(text, parts))
    return error("failed to parse column list", "unbalanced quotes");
  for (auto part : parts) {
    std::string name;
    std::string_view rest = part;
    // The name must use up the whole part. An empty list fails as well, because it splits into one
    // empty part.
    if (!read_name(rest, name) || !rest.empty())
      return error("failed to parse column list (" + std::string(text) + ")",
                   "unexpected \"" + std::string(part) + "\"");
    names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::size_t> parse_count(std::string_view text) {
  std::size_t v = 0;
  // Fifteen digits fit easily into 64 bits, so an overlong number is refused before conversion.
  if (text.empty() || text.size() > 15)
    return std::nullopt;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The end pointer must reach the end of the text, otherwise 10x would pass as 10. A sign or a
  // leading space already fails in from_chars.
  if (ec != std::errc{} || p != text.data() + text.size())
    return std::nullopt;
  return v;
}

// Accepts names that need no quoting for their characters: letters, digits and underscores, not
// starting with a digit. The limit of 63 is PostgreSQL's default maximum identifier length in
// bytes.
bool is_plain_identifier(std::string_view text) {
  if (text.empty() || text.size() > 63)
    return false;
  if (std::isdigit(static_cast<unsigned char>(text[0])) != 0)
    return false;
  for (char c : text)
    if (!is_ident_char(c))
      return false;
  return true;
}

} // namespace quelvar::gateway
