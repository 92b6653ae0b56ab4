/*
 * Builds an in-memory picture of the public schema and answers name lookups on it. The database
 * runs load_query() and returns one JSON document, which from_json() turns into tables, foreign
 * keys and functions. The field names in the SQL and those read in from_json() form one contract,
 * so they must change together. The lookups hand out pointers into the catalogue, which stay valid
 * only while it lives and is not modified.
 */
#include "catalogue.hpp"

namespace quelvar::gateway {

// A linear scan with an exact, case-sensitive comparison; null means the table has no such column.
const ColumnInfo *TableInfo::column(std::string_view name) const {
  for (const auto &c : columns)
    if (c.name == name)
      return &c;
  return nullptr;
}

// Each list is wrapped in coalesce because json_agg over no rows yields null, and from_json()
// iterates arrays. In an empty schema all four lists therefore arrive as [].
std::string_view Catalogue::load_query() {
  // The relkind list takes in tables, views, materialized views, partitioned tables and foreign
  // tables. Key columns are aggregated by their position in the constraint, so columns[i] pairs
  // with ref_columns[i] in a composite foreign key. Foreign keys that point outside public are
  // left out, as are functions owned by an extension, and prokind 'f' drops procedures, aggregates
  // and window functions.
  return R"SQL(
select json_build_object(
 'tables', (select coalesce(json_agg(c.relname), '[]') from pg_class c
            join pg_namespace n on n.oid = c.relnamespace
            where n.nspname = 'public' and c.relkind in ('r','v','m','p','f')),
 'columns', (select coalesce(json_agg(json_build_object(
              'table', c.relname, 'name', a.attname, 'type', format_type(a.atttypid, a.atttypmod),
              'category', t.typcategory, 'not_null', a.attnotnull,
              'has_default', a.atthasdef or a.attidentity <> '' or a.attgenerated <> '')
              order by c.relname, a.attnum), '[]')
            from pg_attribute a join pg_class c on c.oid = a.attrelid
            join pg_namespace n on n.oid = c.relnamespace join pg_type t on t.oid = a.atttypid
            where n.nspname = 'public' and c.relkind in ('r','v','m','p','f')
              and a.attnum > 0 and not a.attisdropped),
 'keys', (select coalesce(json_agg(json_build_object(
              'table', c.relname, 'name', con.conname, 'type', con.contype,
              'columns', (select json_agg(a.attname order by k.ord) from unnest(con.conkey)
                          with ordinality k(num, ord) join pg_attribute a
                          on a.attrelid = con.conrelid and a.attnum = k.num),
              'ref_table', rc.relname,
              'ref_columns', (select json_agg(a.attname order by k.ord) from unnest(con.confkey)
                          with ordinality k(num, ord) join pg_attribute a
                          on a.attrelid = con.confrelid and a.attnum = k.num))), '[]')
            from pg_constraint con join pg_class c on c.oid = con.conrelid
            join pg_namespace n on n.oid = c.relnamespace
            left join pg_class rc on rc.oid = con.confrelid
            left join pg_namespace rn on rn.oid = rc.relnamespace
            where n.nspname = 'public' and con.contype in ('p','u','f')
              and (con.contype <> 'f' or rn.nspname = 'public')),
 'functions', (select coalesce(json_agg(json_build_object(
              'name', p.proname, 'all_names', p.proargnames, 'modes', p.proargmodes,
              'in_types', (select coalesce(json_agg(format_type(u.t, null) order by u.o), '[]')
                           from unnest(p.proargtypes) with ordinality u(t, o)),
              'ndefaults', p.pronargdefaults, 'retset', p.proretset,
              'ret_composite', rt.typtype = 'c' or p.prorettype = 'record'::regtype,
              'ret_void', p.prorettype = 'void'::regtype)), '[]')
            from pg_proc p join pg_namespace n on n.oid = p.pronamespace
            join pg_type rt on rt.oid = p.prorettype
            where n.nspname = 'public' and p.prokind = 'f'
              and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e'))
)::text)SQL";
}

// Tables must be read first, because columns and keys are attached by looking up an existing table
// and are skipped if there is none. A missing list counts as empty, but a missing field inside an
// entry throws.
Catalogue Catalogue::from_json(const nlohmann::json &doc) {
  Catalogue cat;
  for (const auto &name : doc.value("tables", nlohmann::json::array()))
    cat.tables[name.get<std::string>()].name = name.get<std::string>();
  for (const auto &c : doc.value("columns", nlohmann::json::array())) {
    auto it = cat.tables.find(c.at("table").get<std::string>());
    if (it == cat.tables.end())
      continue;
    ColumnInfo col;
    col.name = c.at("name").get<std::string>();
    col.type = c.at("type").get<std::string>();
    auto category = c.at("category").get<std::string>();
    // Only the first character counts; an empty text falls back to 'U', the same default as in
    // ColumnInfo.
    col.category = category.empty() ? 'U' : category[0];
    col.not_null = c.at("not_null").get<bool>();
    col.has_default = c.at("has_default").get<bool>();
    it->second.columns.push_back(std::move(col));
  }
  for (const auto &k : doc.value("keys", nlohmann::json::array())) {
    auto type = k.at("type").get<std::string>();
    auto columns = k.at("columns").get<std::vector<std::string>>();
    auto it = cat.tables.find(k.at("table").get<std::string>());
    if (it == cat.tables.end())
      continue;
    // A primary key is stored twice, so code that searches unique_keys finds it without a special
    // case.
    if (type == "p") {
      it->second.primary_key = columns;
      it->second.unique_keys.push_back(columns);
    } else if (type == "u") {
      it->second.unique_keys.push_back(columns);
    } else if (type == "f" && k.at("ref_table").is_string()) {
      // Foreign keys go into one list for the whole catalogue instead of under their table, so
      // keys_between() can find them from either end.
      cat.foreign_keys.push_back({k.at("name").get<std::string>(), it->first, columns,
                                  k.at("ref_table").get<std::string>(),
                                  k.at("ref_columns").get<std::vector<std::string>>()});
    }
  }
  for (const auto &f : doc.value("functions", nlohmann::json::array())) {
    FunctionInfo fn;
    fn.name = f.at("name").get<std::string>();
    auto in_types = f.at("in_types").get<std::vector<std::string>>();
    std::vector<std::string> names;
    if (f.at("all_names").is_array())
      names = f.at("all_names").get<std::vector<std::string>>();
    std::vector<std::string> in_names;
    // PostgreSQL leaves proargmodes null when all arguments are plain inputs. Otherwise the names
    // also cover output columns, while in_types lists inputs only, so just i (in), b (inout) and v
    // (variadic) are kept. With modes i,o,b and names a,x,c the result is a,c, which lines up with
    // the two input types.
    if (f.at("modes").is_array()) {
      auto modes = f.at("modes").get<std::vector<std::string>>();
      for (std::size_t i = 0; i < modes.size(); ++i)
        if (modes[i] == "i" || modes[i] == "b" || modes[i] == "v")
          in_names.push_back(i < names.size() ? names[i] : std::string{});
    } else {
      for (std::size_t i = 0; i < in_types.size(); ++i)
        in_names.push_back(i < names.size() ? names[i] : std::string{});
    }
    // The types decide how many arguments there are; an argument without a name keeps an empty
    // one.
    for (std::size_t i = 0; i < in_types.size(); ++i)
      fn.args.push_back({i < in_names.size() ? in_names[i] : std::string{}, in_types[i]});
    // Defaults can only belong to the last arguments, so three inputs with one default leave the
    // first two required.
    fn.required = static_cast<int>(in_types.size()) - f.at("ndefaults").get<int>();
    fn.returns_set = f.at("retset").get<bool>();
    fn.returns_composite = f.at("ret_composite").get<bool>();
    fn.returns_void = f.at("ret_void").get<bool>();
    // A multimap, because overloads share a name and each must be kept.
    cat.function_index.emplace(fn.name, std::move(fn));
  }
  return cat;
}

// The map's transparent comparator allows the lookup by string_view without building a string.
const TableInfo *Catalogue::table(std::string_view name) const {
  auto it = tables.find(name);
  return it == tables.end() ? nullptr : &it->second;
}

// Returns all overloads of the name, or an empty vector when there are none; choosing between them
// is left to the caller.
std::vector<const FunctionInfo *> Catalogue::functions(std::string_view name) const {
  std::vector<const FunctionInfo *> out;
  auto [b, e] = function_index.equal_range(name);
  for (auto it = b; it != e; ++it)
    out.push_back(&it->second);
  return out;
}

// Two tables can be linked by several keys, and then all are returned. A key from a table to
// itself appears once when both names are that table.
std::vector<const ForeignKey *> Catalogue::keys_between(std::string_view a,
                                                        std::string_view b) const {
  std::vector<const ForeignKey *> out;
  for (const auto &fk : foreign_keys)
    if ((fk.table == a && fk.ref_table == b) || (fk.table == b && fk.ref_table == a))
      out.push_back(&fk);
  return out;
}

} // namespace quelvar::gateway
