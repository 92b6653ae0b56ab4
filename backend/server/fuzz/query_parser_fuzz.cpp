// libFuzzer target: the query-string and header parsers, then the SQL planner against a small
// schema. Any crash, hang or sanitizer report is a bug; every input must end in a value or a
// ParseError/ApiError.
#include "fuzz_schema.hpp"
#include "rest/query_parser.hpp"
#include "rest/rest_request.hpp"
#include "rest/sql_plan.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace quelvar::gateway;
  using fuzz::schema;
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
