// The budget functions' one way of asking a database procedure for a JSON answer: the statement
// runs under the caller's role and claims, and the procedure's own refusals become the HTTP
// answers the client's wrappers read.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "function_registry.hpp"

#include "../core/pg.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quelvar::gateway::functions {

// Runs `sql` (one row, one JSON column) as the caller and commits; the reply body is that JSON.
// 42501 answers 403, P0002 404, any other failure 400 with the procedure's message (the part
// after "code: " when it has that form); the request body itself is never logged.
// Pass named locals: GCC 12 miscompiles temporaries built inside a co_await expression.
boost::asio::awaitable<FunctionReply>
json_call_as_caller(FunctionCall &call, const std::string &sql, const std::vector<PgParam> &params);

// The text value of `key` in the body, or nullopt when it is absent, null or not a string.
std::optional<std::string> body_text(const nlohmann::json &body, const char *key);

// The reply of a failed procedure call.
FunctionReply procedure_error(const PgResult &r);

} // namespace quelvar::gateway::functions
