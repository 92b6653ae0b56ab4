// A small schema catalogue (two tables joined by a foreign key, one function) for the fuzz
// targets, so the planner runs on real names without a database.
#pragma once

#include "rest/catalogue.hpp"

namespace quelvar::gateway::fuzz {

inline const Catalogue &schema() {
  static const auto cat = Catalogue::from_json(nlohmann::json::parse(R"({
    "tables": ["artists", "tours"],
    "columns": [
      {"table": "artists", "name": "id", "type": "text", "category": "S", "not_null": true, "has_default": true},
      {"table": "artists", "name": "name", "type": "text", "category": "S", "not_null": true, "has_default": false},
      {"table": "tours", "name": "id", "type": "text", "category": "S", "not_null": true, "has_default": true},
      {"table": "tours", "name": "artist_id", "type": "text", "category": "S", "not_null": false, "has_default": false}
    ],
    "keys": [
      {"table": "tours", "name": "tours_artist_id_fkey", "type": "f", "columns": ["artist_id"], "ref_table": "artists", "ref_columns": ["id"]}
    ],
    "functions": []})"));
  return cat;
}

} // namespace quelvar::gateway::fuzz
