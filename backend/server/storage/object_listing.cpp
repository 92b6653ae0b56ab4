/*
 * Folds a flat list of object rows into one level of a folder view. ListOptions::from_body turns
 * the request body into bounded options. list_entries then cuts the prefix off each name, treats
 * what precedes the next slash as a folder, and pages over folders and files as one sequence.
 */
#include "object_listing.hpp"

#include <algorithm>
#include <cctype>
#include <set>

namespace quelvar::gateway::storage {

namespace {

bool starts_with_nocase(const std::string &s, const std::string &prefix) {
  if (prefix.size() > s.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: std::tolower is undefined for negative values, which a plain char holds
    // for bytes above 0x7F on many platforms.
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// A missing, fractional or negative value gives the fallback, so 10.5 or -1 counts as not sent.
std::size_t size_field(const nlohmann::json &body, const char *key, std::size_t fallback) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer() || it->get<long long>() < 0)
    return fallback;
  return static_cast<std::size_t>(it->get<long long>());
}

} // namespace

ListOptions ListOptions::from_body(const nlohmann::json &body, std::string normalised_prefix) {
  ListOptions o;
  o.prefix = std::move(normalised_prefix);
  if (!body.is_object())
    return o;
  // A limit of 5000 becomes 1000; 0 is kept and yields an empty list.
  o.limit = std::min(size_field(body, "limit", 100), kMaxListLimit);
  o.offset = size_field(body, "offset", 0);
  if (const auto s = body.find("search"); s != body.end() && s->is_string())
    o.search = *s;
  if (const auto sort = body.find("sortBy"); sort != body.end() && sort->is_object()) {
    const std::string column = sort->value("column", "name");
    if (column == "created_at" || column == "updated_at" || column == "last_accessed_at")
      o.sort_column = column;
    o.descending = sort->value("order", "asc") == "desc";
  }
  return o;
}

nlohmann::json list_entries(const std::vector<StoredObjectRow> &rows, const ListOptions &o) {
  const std::string lead = o.prefix.empty() ? std::string{} : o.prefix + "/";
  std::set<std::string> folders;
  // Points into `rows`, so the rows are not copied before paging.
  std::vector<const StoredObjectRow *> files;
  for (const auto &row : rows) {
    if (row.name.compare(0, lead.size(), lead) != 0)
      continue;
    const std::string rest = row.name.substr(lead.size());
    if (rest.empty())
      continue;
    const auto slash = rest.find('/');
    const std::string entry = slash == std::string::npos ? rest : rest.substr(0, slash);
    // The search sees only the entry at this level: under "docs", "docs/a/x.txt" is tested as "a".
    if (!starts_with_nocase(entry, o.search))
      continue;
    if (slash == std::string::npos) {
      files.push_back(&row);
    } else {
      folders.insert(entry);
    }
  }
  auto key = [&](const StoredObjectRow *r) -> const std::string & {
    if (o.sort_column == "created_at")
      return r->created_at;
    if (o.sort_column == "updated_at")
      return r->updated_at;
    if (o.sort_column == "last_accessed_at")
      return r->last_accessed_at;
    return r->name;
  };
  // Timestamps compare as text, which orders ISO-8601 values of one format by time; ties keep the
  // row order.
  std::stable_sort(files.begin(), files.end(), [&](const auto *a, const auto *b) {
    return o.descending ? key(b) < key(a) : key(a) < key(b);
  });
  std::vector<std::string> folder_list(folders.begin(), folders.end());
  // Folders carry no times, so a descending time sort leaves them in ascending name order.
  if (o.descending && o.sort_column == "name")
    std::reverse(folder_list.begin(), folder_list.end());

  nlohmann::json out = nlohmann::json::array();
  std::size_t index = 0;
  auto take = [&](nlohmann::json entry) {
    // `index` runs on across both loops: with two folders, offset 1 and limit 2 give the second
    // folder and the first file.
    if (index++ >= o.offset && out.size() < o.limit)
      out.push_back(std::move(entry));
  };
  for (const auto &f : folder_list) {
    take({{"name", f},
          {"id", nullptr},
          {"updated_at", nullptr},
          {"created_at", nullptr},
          {"last_accessed_at", nullptr},
          {"metadata", nullptr}});
  }
  for (const auto *r : files) {
    take({{"name", r->name.substr(lead.size())},
          {"id", r->id},
          {"updated_at", r->updated_at},
          {"created_at", r->created_at},
          {"last_accessed_at", r->last_accessed_at},
          {"metadata", r->metadata}});
  }
  return out;
}

} // namespace quelvar::gateway::storage
