#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::gateway {

struct ColumnInfo {
  std::string name;
  std::string type;    // format_type() text, e.g. "text", "jsonb", "text[]"
  char category = 'U'; // pg_type.typcategory: 'S' string, 'N' numeric, 'A' array, 'B' bool ...
  bool not_null = false;
  bool has_default = false;
};

struct ForeignKey {
  std::string name;                     // constraint name
  std::string table;                    // referencing table
  std::vector<std::string> columns;     // referencing columns
  std::string ref_table;                // referenced table
  std::vector<std::string> ref_columns; // referenced columns
};

struct TableInfo {
  std::string name;
  std::vector<ColumnInfo> columns;                   // in attribute order
  std::vector<std::string> primary_key;              // may be empty (views)
  std::vector<std::vector<std::string>> unique_keys; // primary key and unique constraints

  const ColumnInfo *column(std::string_view name) const;
};

struct FunctionArg {
  std::string name; // empty for an unnamed argument
  std::string type; // format_type() text
};

struct FunctionInfo {
  std::string name;
  std::vector<FunctionArg> args; // input arguments in order
  int required = 0;              // arguments without defaults (the leading ones)
  bool returns_set = false;
  bool returns_composite = false; // a row type (table, composite or record)
  bool returns_void = false;
};

// The REST schema cache: identifiers of schema `public` read from pg_catalog. Immutable once
// built; the cache swaps in a new one on reload. Only names found here ever reach SQL text.
class Catalogue {
public:
  // Builds from the JSON document of `load_query()`.
  static Catalogue from_json(const nlohmann::json &doc);
  // One statement returning the whole schema as one JSON text value.
  static std::string_view load_query();

  const TableInfo *table(std::string_view name) const;
  std::vector<const FunctionInfo *> functions(std::string_view name) const;
  // Foreign keys between two tables in either direction.
  std::vector<const ForeignKey *> keys_between(std::string_view a, std::string_view b) const;

  std::map<std::string, TableInfo, std::less<>> tables;
  std::vector<ForeignKey> foreign_keys;
  std::multimap<std::string, FunctionInfo, std::less<>> function_index;
};

} // namespace quelvar::gateway
