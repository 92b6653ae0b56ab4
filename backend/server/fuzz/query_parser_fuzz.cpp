// libFuzzer target: the query-string and header parsers, then the SQL planner against a small
// schema. Any crash, hang or sanitizer report is a bug; every input must end in a value or a
// ParseError/ApiError.
#include "rest/catalogue.hpp"
#include "rest/query_parser.hpp"
#include "rest/rest_request.hpp"
#include "rest/sql_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
const quelvar::gateway::Catalogue &schema() {
  static const auto cat = quelvar::gateway::Catalogue::from_json(nlohmann::json::parse(R"({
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quelvar::gateway;
  std::string text(reinterpret_cast<const char *>(data), size);
  // First line: the query string; the rest: the Range header.
  auto nl = text.find('\n');
  std::string query = text.substr(0, nl);
  std::string range = nl == std::string::npos ? std::string{} : text.substr(nl + 1);
  auto parsed = parse_rest_request(query, RestHeaders{"count=exact", range, ""});
  if (auto *r = std::get_if<RestRequest>(&parsed)) {
    (void)plan_read(schema(), *schema().table("tours"), *r, 1000);
    (void)plan_read(schema(), *schema().table("artists"), *r, 1000);
  }
  (void)parse_select(text);
  return 0;
}
