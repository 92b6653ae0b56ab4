/*
 * Turns parsed REST requests into PostgreSQL statements that build their own JSON, so callers read
 * back text and a count instead of columns. The planners share one pattern: a Ctx collects
 * parameters while helpers return SQL fragments, and the first ApiError from a helper ends the
 * plan. Fragments refer to rows by alias, with _t0 for the main row and _t1, _t2 and so on for
 * embeds. Columns are looked up in the catalogue before they are quoted into the text, while
 * filter values and bodies become $n parameters. Fragments must be planned in one Ctx, because
 * placeholder numbers follow the order of the param calls.
 */
#include "sql_plan.hpp"

#include "query_parser.hpp"

#include <algorithm>
#include <set>

namespace quelvar::gateway {

// An embedded quote is doubled, as SQL requires: a"b becomes "a""b". Quoting also keeps upper case
// and reserved words usable as names.
std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"')
      out += "\"\"";
    else
      out.push_back(c);
  }
  return out + "\"";
}

// Quoting each element keeps commas, braces and the bare word NULL as plain text: the items a,b
// and c"d give {"a,b","c\"d"}. An empty list gives {}.
std::string array_literal(const std::vector<std::string> &items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out.push_back(',');
    out.push_back('"');
    for (char c : items[i]) {
      if (c == '"' || c == '\\')
        out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out + "}";
}

namespace {

// 42703 is PostgreSQL's own code for an undefined column, so a name caught here looks to the
// client like one the database refused. Used for select, filter, order and on_conflict names.
ApiError missing_column(const TableInfo &t, std::string_view column) {
  return ApiError{GatewayError::bad_request,
                  "42703",
                  "column " + t.name + "." + std::string(column) + " does not exist",
                  {},
                  {}};
}

// The counterpart of missing_column for columns that a write would set, named by the body or by
// the request's column list.
ApiError missing_write_column(const TableInfo &t, std::string_view column) {
  return ApiError{GatewayError::bad_request,
                  "PGRST204",
                  "Could not find the '" + std::string(column) + "' column of '" + t.name +
                      "' in the schema cache",
                  {},
                  {}};
}

// Accumulates parameters and numbers table aliases while one statement is planned.
struct Ctx {
  // Borrowed, as are the table and key pointers taken from it, so the catalogue must outlive the
  // planning call.
  const Catalogue &cat;
  std::vector<PgParam> params;
  // Starts at 1 because _t0 is written out by the planners for the main row.
  int next_alias = 1;
  // Stores the value and returns its placeholder. PostgreSQL counts parameters from 1, so the size
  // after the push is the right number: the first value is $1.
  std::string param(std::string value) {
    params.emplace_back(std::move(value));
    return "$" + std::to_string(params.size());
  }
};

// The key under which the item appears in the JSON result.
std::string output_name(const SelectItem &item) {
  return item.alias.empty() ? item.name : item.alias;
}

struct Relation {
  const ForeignKey *fk = nullptr;
  const TableInfo *child = nullptr;
  bool to_one = false;
};

// Finds the foreign key behind an embed. A table called item.name is tried first; only if there is
// none is the name read as a foreign-key column of the parent. More than one matching key is an
// error, since picking one could join the wrong rows.
Planned<Relation> resolve_relation(const Ctx &ctx, const TableInfo &parent,
                                   const SelectItem &item) {
  Relation rel;
  if (const TableInfo *child = ctx.cat.table(item.name)) {
    std::vector<const ForeignKey *> found;
    for (const ForeignKey *fk : ctx.cat.keys_between(parent.name, child->name)) {
      // A hint narrows the candidates by constraint name or, for a key of one column, by that
      // column's name. Keys of several columns can be picked by constraint name only.
      if (!item.hint.empty()) {
        bool by_name = fk->name == item.hint;
        bool by_column = (fk->columns.size() == 1 && fk->columns[0] == item.hint);
        if (!by_name && !by_column)
          continue;
      }
      found.push_back(fk);
    }
    if (found.size() > 1)
      return ApiError{GatewayError::bad_request,
                      "PGRST201",
                      "Could not embed because more than one relationship was found for '" +
                          parent.name + "' and '" + child->name + "'",
                      {},
                      "Try changing '" + child->name + "' to one of the foreign keys, e.g. '" +
                          child->name + "!" + found[0]->name + "'"};
    if (found.empty())
      return ApiError{GatewayError::bad_request,
                      "PGRST200",
                      "Could not find a relationship between '" + parent.name + "' and '" +
                          child->name + "' in the schema cache",
                      {},
                      {}};
    rel.fk = found[0];
    rel.child = child;
    // To-one means the parent holds the key. With orders.customer_id pointing at customers,
    // embedding customers in orders gives one object, and embedding orders in customers gives an
    // array. A key from a table to itself passes both tests and counts as to-one.
    rel.to_one = rel.fk->table == parent.name && rel.fk->ref_table == child->name;
    return rel;
  }
  // An embed named after a foreign-key column of the parent: artist:artist_id(name).
  for (const auto &fk : ctx.cat.foreign_keys) {
    if (fk.table == parent.name && fk.columns.size() == 1 && fk.columns[0] == item.name) {
      rel.fk = &fk;
      rel.child = ctx.cat.table(fk.ref_table);
      rel.to_one = true;
      // When the referenced table is not in the catalogue the search goes on, and ends in the
      // error below if no other key fits.
      if (rel.child != nullptr)
        return rel;
    }
  }
  return ApiError{GatewayError::bad_request,
                  "PGRST200",
                  "Could not find a relationship between '" + parent.name + "' and '" + item.name +
                      "' in the schema cache",
                  {},
                  {}};
}

// Pairs columns[i] with ref_columns[i], so both lists must have the same length and order. The key
// columns belong to the parent for to-one and to the child for to-many, which is why the two sides
// swap. A key of two columns gives two equalities joined by "and".
std::string join_condition(const Relation &rel, const std::string &parent_alias,
                           const std::string &child_alias) {
  std::string out;
  for (std::size_t i = 0; i < rel.fk->columns.size(); ++i) {
    if (i > 0)
      out += " and ";
    if (rel.to_one)
      out += child_alias + "." + quote_ident(rel.fk->ref_columns[i]) + " = " + parent_alias + "." +
             quote_ident(rel.fk->columns[i]);
    else
      out += child_alias + "." + quote_ident(rel.fk->columns[i]) + " = " + parent_alias + "." +
             quote_ident(rel.fk->ref_columns[i]);
  }
  return out;
}

// Builds the select list of `table` (alias `alias`); inner embeds add existence tests to
// `inner_tests`.
Planned<std::string> select_list(Ctx &ctx, const TableInfo &table,
                                 const std::vector<SelectItem> &items, const std::string &alias,
                                 std::vector<std::string> &inner_tests) {
  std::string out;
  auto append = [&](const std::string &part) {
    if (!out.empty())
      out += ", ";
    out += part;
  };
  for (const auto &item : items) {
    switch (item.kind) {
    case SelectItem::Kind::star:
      append(alias + ".*");
      break;
    case SelectItem::Kind::column: {
      if (table.column(item.name) == nullptr)
        return missing_column(table, item.name);
      // The alias is the caller's own text and has no catalogue entry to check it against, so only
      // plain identifiers pass.
      if (!item.alias.empty() && !is_plain_identifier(item.alias))
        return ApiError{
            GatewayError::bad_request, "PGRST100", "invalid alias \"" + item.alias + "\"", {}, {}};
      append(alias + "." + quote_ident(item.name) + " as " + quote_ident(output_name(item)));
      break;
    }
    case SelectItem::Kind::embed: {
      auto rel = resolve_relation(ctx, table, item);
      if (auto *e = std::get_if<ApiError>(&rel))
        return *e;
      const auto &r = std::get<Relation>(rel);
      if (!is_plain_identifier(output_name(item)))
        return ApiError{GatewayError::bad_request,
                        "PGRST100",
                        "invalid alias \"" + output_name(item) + "\"",
                        {},
                        {}};
      // The number is taken before the recursion, so nested embeds get higher ones and no alias
      // repeats in the statement. For albums with artist, and country inside artist, albums is
      // _t0, artist _t1 and country _t2. The join of a nested subquery can therefore name its
      // parent without being shadowed.
      std::string child_alias = "_t" + std::to_string(ctx.next_alias++);
      std::vector<std::string> child_inner;
      auto list = select_list(ctx, *r.child, item.children, child_alias, child_inner);
      if (auto *e = std::get_if<ApiError>(&list))
        return *e;
      std::string from = " from public." + quote_ident(r.child->name) + " " + child_alias +
                         " where " + join_condition(r, alias, child_alias);
      // Inner embeds of the child limit the child's rows. As they are part of `from`, they also
      // count in the exists test below, so a parent stays only if one child passes the whole
      // chain.
      for (const auto &t : child_inner)
        from += " and " + t;
      // The limit keeps the scalar subquery for a to-one embed from failing on a second row.
      std::string sub =
          "(select " + std::get<std::string>(list) + from + (r.to_one ? " limit 1" : "") + ")";
      // With no matching row the to-one form yields SQL null, which shows as null in the JSON.
      // json_agg over no rows is also null, so the to-many form turns it into an empty array.
      std::string value = r.to_one
                              ? "(select row_to_json(_e) from " + sub + " _e)"
                              : "(select coalesce(json_agg(_e), '[]'::json) from " + sub + " _e)";
      append(value + " as " + quote_ident(output_name(item)));
      // A subquery in the select list cannot drop its parent row, so an inner embed also hands the
      // caller a test for its where clause. Reusing the aliases of `from` is fine, as each
      // subquery has its own scope.
      if (item.inner)
        inner_tests.push_back("exists (select 1" + from + ")");
      break;
    }
    }
  }
  return out;
}

// Covers operators that are written between a column and one parameter. condition_sql handles `is`
// and `in` itself.
std::string op_sql(FilterOp op) {
  switch (op) {
  case FilterOp::eq:
    return " = ";
  case FilterOp::neq:
    return " <> ";
  case FilterOp::gt:
    return " > ";
  case FilterOp::gte:
    return " >= ";
  case FilterOp::lt:
    return " < ";
  case FilterOp::lte:
    return " <= ";
  case FilterOp::like:
    return " like ";
  case FilterOp::ilike:
    return " ilike ";
  default:
    return " = ";
  }
}

// Builds one comparison. Comparisons with a null column give null, and negating null is still
// null, so such rows match neither a filter nor its negation; only the `is` tests tell them apart.
Planned<std::string> condition_sql(Ctx &ctx, const TableInfo &table, const Condition &c,
                                   const std::string &alias) {
  if (table.column(c.column) == nullptr)
    return missing_column(table, c.column);
  std::string col = alias + "." + quote_ident(c.column);
  std::string sql;
  switch (c.op) {
  case FilterOp::is:
    // These words are SQL keywords and cannot be parameters, so each accepted value maps to fixed
    // text and the caller's string is never copied in. Any value other than the four named ones
    // ends as "is unknown".
    if (c.value == "null")
      sql = col + " is null";
    else if (c.value == "not_null")
      sql = col + " is not null";
    else if (c.value == "true")
      sql = col + " is true";
    else if (c.value == "false")
      sql = col + " is false";
    else
      sql = col + " is unknown";
    break;
  case FilterOp::in:
    // The whole list travels as one array parameter, so the statement text does not depend on its
    // length. An empty list is sent as {} and matches no row.
    sql = col + " = any(" + ctx.param(array_literal(c.list)) + ")";
    break;
  case FilterOp::like:
  case FilterOp::ilike:
    // The cast allows patterns on columns that are not text, such as numbers or uuids, for which
    // PostgreSQL has no like operator.
    sql = col + "::text" + op_sql(c.op) + ctx.param(c.value);
    break;
  default:
    sql = col + op_sql(c.op) + ctx.param(c.value);
    break;
  }
  return c.negated ? "not (" + sql + ")" : sql;
}

Planned<std::string> where_sql(Ctx &ctx, const TableInfo &table, const FilterNode &node,
                               const std::string &alias) {
  if (node.kind == FilterNode::Kind::leaf)
    return condition_sql(ctx, table, node.condition, alias);
  // An empty group still has to be a valid condition. It counts as true, or false when negated, so
  // the callers can put the result straight after "where".
  if (node.children.empty())
    return std::string(node.negated ? "false" : "true");
  std::string out;
  for (const auto &child : node.children) {
    auto part = where_sql(ctx, table, child, alias);
    if (auto *e = std::get_if<ApiError>(&part))
      return *e;
    if (!out.empty())
      out += node.kind == FilterNode::Kind::any ? " or " : " and ";
    // Each child gets its own parentheses, so an "or" group inside an "and" group keeps its
    // meaning: (a) and ((b) or (c)).
    out += "(" + std::get<std::string>(part) + ")";
  }
  return node.negated ? "not (" + out + ")" : out;
}

// Returns an empty string when there are no terms. Two terms give, for example: order by _t0."age"
// desc nulls last, _t0."id" asc.
Planned<std::string> order_sql(const TableInfo &table, const std::vector<OrderTerm> &order,
                               const std::string &alias) {
  std::string out;
  for (const auto &term : order) {
    if (table.column(term.column) == nullptr)
      return missing_column(table, term.column);
    out += out.empty() ? " order by " : ", ";
    out += alias + "." + quote_ident(term.column) + (term.descending ? " desc" : " asc");
    // When the request leaves this unset, PostgreSQL's default applies: nulls last for ascending
    // order and first for descending.
    if (term.nulls_first)
      out += *term.nulls_first ? " nulls first" : " nulls last";
  }
  return out;
}

// The SELECT that turns rows of `source` (alias _t0) into the JSON array and its length.
Planned<std::string> json_wrap(Ctx &ctx, const TableInfo &table, const RestRequest &r,
                               const std::string &source, const std::string &tail) {
  std::vector<std::string> inner;
  auto list = select_list(ctx, table, r.select, "_t0", inner);
  if (auto *e = std::get_if<ApiError>(&list))
    return *e;
  // The request's filter is not repeated here, because the write has already applied it. Inner
  // embeds only limit which written rows are shown, not which are written.
  std::string where;
  for (const auto &t : inner)
    where += (where.empty() ? " where " : " and ") + t;
  return "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " +
         std::get<std::string>(list) + " from " + source + " _t0" + where + tail + ") _r";
}

} // namespace

Planned<ReadPlan> plan_read(const Catalogue &cat, const TableInfo &table, const RestRequest &r,
                            std::size_t row_cap) {
  Ctx ctx{cat, {}, 1};
  std::vector<std::string> inner;
  auto list = select_list(ctx, table, r.select, "_t0", inner);
  if (auto *e = std::get_if<ApiError>(&list))
    return *e;
  auto where = where_sql(ctx, table, r.where, "_t0");
  if (auto *e = std::get_if<ApiError>(&where))
    return *e;
  auto order = order_sql(table, r.order, "_t0");
  if (auto *e = std::get_if<ApiError>(&order))
    return *e;
  std::string condition = std::get<std::string>(where);
  for (const auto &t : inner)
    condition += " and " + t;
  // Both statements use this text, so filters and inner embeds affect the page and the total
  // alike.
  std::string from = " from public." + quote_ident(table.name) + " _t0 where " + condition;
  // The cap is both the default and the maximum. With a cap of 1000, no limit gives 1000, 5000
  // gives 1000 and 20 gives 20.
  std::size_t limit = std::min(r.limit.value_or(row_cap), row_cap);
  ReadPlan plan;
  // Limit and offset sit in the inner select, before json_agg, since the outer select yields a
  // single row. The limits are numbers formatted here, so they need no parameters.
  plan.rows.text = "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select " +
                   std::get<std::string>(list) + from + std::get<std::string>(order) + " limit " +
                   std::to_string(limit) + " offset " + std::to_string(r.offset) + ") _r";
  plan.rows.params = ctx.params;
  // Leaves out limit and offset. With 45 matches, limit 20 and offset 40, the rows statement
  // counts 5 and this one 45. The same parameters fit because the select list and the order add
  // none.
  plan.count.text = "select count(*)" + from;
  plan.count.params = ctx.params;
  return plan;
}

Planned<SqlStatement> plan_write(const Catalogue &cat, const TableInfo &table, WriteKind kind,
                                 const RestRequest &r, const nlohmann::json &body) {
  Ctx ctx{cat, {}, 1};
  std::string target = "public." + quote_ident(table.name);
  std::string head;
  if (kind == WriteKind::insert) {
    std::vector<std::string> columns = r.columns;
    // Without a column list the columns are the union of the keys of the rows, each kept once. For
    // [{"a":1},{"a":2,"b":3}] they are a and b, and the first row gets null for b.
    if (columns.empty()) {
      std::set<std::string> seen;
      for (const auto &row : body)
        for (const auto &[key, _] : row.items())
          if (seen.insert(key).second)
            columns.push_back(key);
    }
    for (const auto &c : columns)
      if (table.column(c) == nullptr)
        return missing_write_column(table, c);
    std::string list;
    for (const auto &c : columns)
      list += (list.empty() ? "" : ", ") + quote_ident(c);
    std::string rows_param = ctx.param(body.dump());
    // json_populate_recordset converts the JSON to the table's column types. Only listed columns
    // are selected, so other keys in the body are ignored when the request names its columns. The
    // alias is needed by "returning _t0.*".
    head = "insert into " + target + " as _t0 (" + list + ") select " + list +
           " from json_populate_recordset(null::" + target + ", " + rows_param + "::json)";
    if (columns.empty())
      head = "insert into " + target + " as _t0 default values";
    if (r.resolution != RestRequest::Resolution::none) {
      std::vector<std::string> keys = r.on_conflict.empty() ? table.primary_key : r.on_conflict;
      if (keys.empty())
        return ApiError{GatewayError::bad_request,
                        "PGRST204",
                        "on_conflict needs a primary key or columns",
                        {},
                        {}};
      std::string key_list;
      for (const auto &k : keys) {
        if (table.column(k) == nullptr)
          return missing_column(table, k);
        key_list += (key_list.empty() ? "" : ", ") + quote_ident(k);
      }
      head += " on conflict (" + key_list + ")";
      std::string sets;
      // Conflict keys already hold equal values and are left out of the update. If nothing else
      // remains, the statement does nothing on conflict, and a row skipped this way is not
      // returned either.
      for (const auto &c : columns)
        if (std::find(keys.begin(), keys.end(), c) == keys.end())
          sets += (sets.empty() ? "" : ", ") + quote_ident(c) + " = excluded." + quote_ident(c);
      if (r.resolution == RestRequest::Resolution::ignore || sets.empty())
        head += " do nothing";
      else
        head += " do update set " + sets;
    }
  } else {
    auto where = where_sql(ctx, table, r.where, "_t0");
    if (auto *e = std::get_if<ApiError>(&where))
      return *e;
    if (kind == WriteKind::remove) {
      head = "delete from " + target + " _t0 where " + std::get<std::string>(where);
    } else {
      std::string sets;
      // Only keys present in the body are set, so columns left out keep their values, while a key
      // with an explicit null is set to null.
      for (const auto &[key, _] : body.items()) {
        if (table.column(key) == nullptr)
          return missing_write_column(table, key);
        sets += (sets.empty() ? "" : ", ") + quote_ident(key) + " = _src." + quote_ident(key);
      }
      if (sets.empty())
        return ApiError{GatewayError::bad_request,
                        "PGRST102",
                        "Empty or invalid json",
                        "the update has no columns",
                        {}};
      std::string src = ctx.param(body.dump());
      // Where-clause parameters were numbered first; the body is the last parameter.
      head = "update " + target + " _t0 set " + sets +
             " from json_populate_record(null::" + target + ", " + src + "::json) _src where " +
             std::get<std::string>(where);
    }
  }
  // single_object also needs the row count, so it takes the wrapped form even when no
  // representation was asked for.
  if (!r.want_representation && !r.single_object) {
    // No RETURNING: a caller allowed to write but not to read the row still succeeds.
    return SqlStatement{head, ctx.params, true};
  }
  auto wrapped = json_wrap(ctx, table, r, "_w", "");
  if (auto *e = std::get_if<ApiError>(&wrapped))
    return *e;
  // The write runs as a CTE and json_wrap reads the rows it returned. _t0 is used inside and
  // outside, in separate scopes.
  return SqlStatement{"with _w as (" + head + " returning _t0.*) " + std::get<std::string>(wrapped),
                      ctx.params, false};
}

} // namespace quelvar::gateway

namespace quelvar::gateway {

namespace {

// A JSON argument as the text PostgreSQL parses for the argument's type.
PgParam argument_text(const nlohmann::json &v, const std::string &type) {
  // Kept apart from the string "null", which is passed on as ordinary text.
  if (v.is_null())
    return std::nullopt;
  // dump() would add JSON quotes, and the function would receive them as part of the value.
  if (v.is_string())
    return v.get<std::string>();
  // For an array type, [1,"a"] becomes {"1","a"}. An array meant for a json argument falls through
  // and stays JSON text.
  if (v.is_array() && type.ends_with("[]")) {
    std::vector<std::string> items;
    for (const auto &item : v)
      items.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    return array_literal(items);
  }
  return v.dump();
}

// Tells whether the named arguments fit this overload: no unknown names, and the first `required`
// arguments present. This relies on arguments with defaults coming last, as PostgreSQL demands.
// For f(a, b, c default 0), {a,b} fits, but {a} and {a,b,d} do not.
bool accepts(const FunctionInfo &fn, const nlohmann::json &args) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    const std::string key = it.key();
    bool known = std::any_of(fn.args.begin(), fn.args.end(),
                             [&key](const FunctionArg &a) { return a.name == key; });
    if (!known)
      return false;
  }
  for (int i = 0; i < fn.required; ++i)
    if (!args.contains(fn.args[static_cast<std::size_t>(i)].name))
      return false;
  return true;
}

} // namespace

Planned<RpcPlan> plan_rpc(const Catalogue &cat, std::string_view name, const nlohmann::json &args,
                          const RestRequest &r, std::size_t row_cap) {
  const FunctionInfo *fn = nullptr;
  auto candidates = cat.functions(name);
  for (const FunctionInfo *f : candidates) {
    // A single unnamed json argument takes the whole body.
    bool whole_body = f->args.size() == 1 && f->args[0].name.empty() &&
                      (f->args[0].type == "json" || f->args[0].type == "jsonb");
    // The first candidate that fits wins, so the order given by the catalogue decides between
    // overloads.
    if (whole_body || accepts(*f, args)) {
      fn = f;
      break;
    }
  }
  if (fn == nullptr) {
    std::string names;
    for (const auto &[key, _] : args.items())
      names += (names.empty() ? "" : ", ") + key;
    return ApiError{GatewayError::not_found,
                    "PGRST202",
                    "Could not find the function public." + std::string(name) + "(" + names +
                        ") in the schema cache",
                    "Searched for the function public." + std::string(name) +
                        (names.empty() ? " without parameters" : " with parameters " + names) +
                        ", but no matches were found in the schema cache.",
                    {}};
  }
  Ctx ctx{cat, {}, 1};
  std::string call = "public." + quote_ident(fn->name) + "(";
  if (fn->args.size() == 1 && fn->args[0].name.empty()) {
    // An argument without a name cannot use the name := value form, so it is passed by position.
    call += ctx.param(args.dump()) + "::" + fn->args[0].type;
  } else {
    bool first = true;
    for (const auto &a : fn->args) {
      // Left out of the call so that PostgreSQL fills in the declared default.
      if (!args.contains(a.name))
        continue;
      auto value = argument_text(args.at(a.name), a.type);
      // Pushed directly because the value may be null, which ctx.param, taking a string, cannot
      // carry.
      ctx.params.push_back(value);
      call += (first ? "" : ", ") + quote_ident(a.name) + " := $" +
              std::to_string(ctx.params.size()) + "::" + a.type;
      first = false;
    }
  }
  call += ")";
  RpcPlan plan;
  plan.returns_void = fn->returns_void;
  plan.returns_single = !fn->returns_set;
  plan.returns_row = fn->returns_composite && !fn->returns_set;
  std::size_t limit = std::min(r.limit.value_or(row_cap), row_cap);
  std::string tail = " limit " + std::to_string(limit) + " offset " + std::to_string(r.offset);
  if (fn->returns_void) {
    // Calling the function in "from" still runs it, while the select keeps the usual two columns.
    plan.call.text = "select null::text, 0 from " + call + " _t0";
  } else if (fn->returns_set || fn->returns_composite) {
    // A single composite goes through json_agg as well and comes back as a one-element array. Only
    // sets are paged.
    plan.call.text =
        "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select * from " + call +
        " _t0" + (fn->returns_set ? tail : "") + ") _r";
  } else {
    plan.call.text = "select to_json(" + call + ")::text, 1";
  }
  plan.call.params = ctx.params;
  return plan;
}

} // namespace quelvar::gateway
