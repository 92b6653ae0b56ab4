#include "core/api_error.hpp"

#include <gtest/gtest.h>

using quelvar::gateway::gateway_error_for_sqlstate;
using quelvar::gateway::status_of;
namespace http = boost::beast::http;

namespace {

// A procedure refusing a caller's input answers a client error, never 500: unknown tokens and
// records, rate limits and the hosted REST server's "PT" + status convention.
TEST(ApiError, CallerMistakesAnswerClientErrors) {
  struct Case {
    const char *sqlstate;
    http::status status;
  };
  const Case cases[] = {
      {"P0002", http::status::not_found},
      {"PT429", http::status::too_many_requests},
      {"PT403", http::status::forbidden},
      {"PT404", http::status::not_found},
      {"PT499", http::status::bad_request},
      {"P0001", http::status::bad_request},
      {"22023", http::status::bad_request},
      {"23505", http::status::conflict},
      {"P0003", http::status::internal_server_error},
      {"XX000", http::status::internal_server_error},
  };
  for (const Case &c : cases)
    EXPECT_EQ(status_of(gateway_error_for_sqlstate(c.sqlstate, true)), c.status) << c.sqlstate;
}

} // namespace
