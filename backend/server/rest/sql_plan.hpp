#pragma once

#include "../core/api_error.hpp"
#include "../core/pg.hpp"
#include "catalogue.hpp"
#include "rest_request.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace quelvar::gateway {

// A statement ready to run: identifiers from the catalogue, every caller value a parameter.
// Every planned statement yields one row with two columns: the JSON text of the result and
// the number of rows in it (except `count_sql`, which yields the count only).
struct SqlStatement {
  std::string text;
  std::vector<PgParam> params;
  // True for writes without a representation: no RETURNING (a caller allowed to write but not
  // to read the row still succeeds); the affected-row count comes from the command tag.
  bool command_only = false;
};

template <class T> using Planned = std::variant<T, ApiError>;

std::string quote_ident(std::string_view name);
// A PostgreSQL array literal whose elements are all quoted: {"a","b\"c"}.
std::string array_literal(const std::vector<std::string> &items);

struct ReadPlan {
  SqlStatement rows;  // json text, row count
  SqlStatement count; // total matching rows, run when counted
};
Planned<ReadPlan> plan_read(const Catalogue &cat, const TableInfo &table, const RestRequest &r,
                            std::size_t row_cap);

enum class WriteKind { insert, update, remove };
// `body` is the parsed request body (object or array for inserts, object for updates).
Planned<SqlStatement> plan_write(const Catalogue &cat, const TableInfo &table, WriteKind kind,
                                 const RestRequest &r, const nlohmann::json &body);

// A function call with named arguments (`args` is a JSON object of name → value).
struct RpcPlan {
  SqlStatement call;
  bool returns_void = false;
  bool returns_single = false; // one row or scalar rather than a set
  bool returns_row = false;    // one composite row, read back as a one-element aggregate
};
Planned<RpcPlan> plan_rpc(const Catalogue &cat, std::string_view name, const nlohmann::json &args,
                          const RestRequest &r, std::size_t row_cap);

} // namespace quelvar::gateway
