#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelvar::gateway {

// One item of a `select=` list.
//   *                    → kind star
//   col | alias:col      → kind column
//   rel(items) | alias:rel!hint!inner(items) → kind embed
struct SelectItem {
  enum class Kind { star, column, embed };
  Kind kind = Kind::column;
  std::string name;   // column or relation (table / foreign-key column) name
  std::string alias;  // output name; empty → name
  std::string hint;   // foreign key or column used to disambiguate an embed
  bool inner = false; // !inner: keep only parent rows that have a match
  std::vector<SelectItem> children;
};

// Operators accepted in filters. Anything else is rejected by the parser.
enum class FilterOp { eq, neq, gt, gte, lt, lte, like, ilike, is, in };

// `column=[not.]op.value` or an element of `or=(...)`.
struct Condition {
  std::string column;
  FilterOp op = FilterOp::eq;
  bool negated = false;
  std::string value;             // for every operator except `in`
  std::vector<std::string> list; // for `in`
};

// A boolean tree: a leaf condition or an and/or of children.
struct FilterNode {
  enum class Kind { leaf, all, any };
  Kind kind = Kind::leaf;
  bool negated = false;
  Condition condition; // kind leaf
  std::vector<FilterNode> children;
};

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nulls_first; // unset: PostgreSQL's default for the direction
};

struct ParseError {
  std::string message;
  std::string details;
  std::string hint;
};

} // namespace quelvar::gateway
