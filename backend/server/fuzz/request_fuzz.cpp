// libFuzzer target: one raw HTTP request through the gateway's own request handling. The bytes
// are parsed with the server's limits, then handled by the real router and every module
// (CORS, token check, JSON bodies, select/filter parsing, planning) against a database that
// cannot be reached, so each request ends at the latest where it would run SQL. The body is
// also read as a realtime message. Any crash, hang or sanitizer report is a bug.
//
// The input may hold the marker `@USER@`; it is replaced by a valid signed-in user's token so
// the fuzzer reaches the routes behind sign-in.
#include "auth/auth_routes.hpp"
#include "core/app_context.hpp"
#include "core/config.hpp"
#include "core/db_pool.hpp"
#include "core/jwt.hpp"
#include "functions/function_routes.hpp"
#include "fuzz_schema.hpp"
#include "http/server.hpp"
#include "realtime/phoenix_message.hpp"
#include "realtime/realtime_routes.hpp"
#include "rest/rest_routes.hpp"
#include "storage/storage_routes.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace quelvar::gateway;
namespace asio = boost::asio;
namespace http = boost::beast::http;

constexpr std::string_view kUserMarker = "@USER@";
// No server listens there: every database job fails at once with "database unavailable".
constexpr const char *kNoDatabase = "host=/nonexistent/quelvar-fuzz dbname=none connect_timeout=1";

struct Gateway {
  asio::io_context io{1};
  Config config = Config::parse("JWT_SECRET=fuzz-secret-fuzz-secret-fuzz-secret-00\n"
                                "ANON_KEY=anon\nSERVICE_ROLE_KEY=service\n"
                                "STORAGE_SIGNING_KEY=fuzz-signing-key\n"
                                "QUELVAR_VAR=/nonexistent/quelvar-fuzz\n");
  DbPool db{kNoDatabase, 2};
  DbPool admin{kNoDatabase, 1};
  BoundedPool hashing{1, 2};
  BoundedPool outside{1, 2};
  std::shared_ptr<const Catalogue> catalogue =
      std::make_shared<const Catalogue>(quelvar::gateway::fuzz::schema());
  AppContext app{io,   config, db, admin, admin, hashing, outside, [this] { return catalogue; },
                 [] {}};
  Router router;
  Server server{app, router};
  std::string user_token = sign_jwt({{"sub", "00000000-0000-4000-8000-000000000001"},
                                     {"role", "authenticated"},
                                     {"email", "fuzz@example.test"},
                                     {"exp", 4102444800}},
                                    config.jwt_secret);

  Gateway() {
    register_auth_routes(router, app);
    register_rest_routes(router, app);
    register_storage_routes(router, app);
    register_function_routes(router, app);
    register_realtime_routes(router, app);
  }
};

Gateway &gateway() {
  static Gateway g;
  return g;
}

// Parses `bytes` as the server's session does (same header limit, the route's body limit).
bool parse_request(Gateway &g, std::string_view bytes, Request &out) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(kHeaderLimitBytes);
  parser.body_limit(g.config.max_body_bytes);
  parser.eager(true);
  boost::system::error_code ec;
  while (!bytes.empty() && !parser.is_done()) {
    const std::size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec == http::error::need_more)
      break;
    if (ec || used == 0)
      return false;
    bytes.remove_prefix(used);
  }
  if (!parser.is_done()) {
    parser.put_eof(ec);
    if (ec || !parser.is_done())
      return false;
  }
  out = parser.release();
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Gateway &g = gateway();
  std::string text(reinterpret_cast<const char *>(data), size);
  for (auto at = text.find(kUserMarker); at != std::string::npos; at = text.find(kUserMarker))
    text.replace(at, kUserMarker.size(), g.user_token);

  Request req;
  if (parse_request(g, text, req)) {
    (void)realtime::decode_message(req.body());
    asio::co_spawn(g.io, g.server.handle(req), [](std::exception_ptr, Response) {});
    g.io.run();
    g.io.restart();
  }
  return 0;
}
