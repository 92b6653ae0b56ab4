/*
 * Runs one JSON-returning statement as the caller and turns its outcome into a function reply.
 * Both a failed statement and a failed commit go through procedure_error, which picks the HTTP
 * status from the SQLSTATE and trims the message for people. body_text supplies the optional text
 * parameters such statements take.
 */
#include "budget_sql.hpp"

#include "../core/api_error.hpp"
#include "../core/request_transaction.hpp"

namespace quelvar::gateway::functions {

FunctionReply procedure_error(const PgResult &r) {
  // "not_found: No such tour" becomes "No such tour", while "Tour is closed: ask the owner" stays
  // whole because its first space comes before the colon.
  std::string message = r.message();
  // Procedures raise "<code>: <sentence>"; the sentence is what a person should read.
  if (const auto colon = message.find(": ");
      colon != std::string::npos && message.find(' ') > colon) {
    message = message.substr(colon + 2);
  }
  const std::string state = r.sqlstate();
  // "PT" and a client-error status: the refusal names its own status.
  const http::status status = state.starts_with("PT4")
                                  ? status_of(gateway_error_for_sqlstate(state, true))
                              : state == "42501" ? http::status::forbidden
                              : state == "P0002" ? http::status::not_found
                                                 : http::status::bad_request;
  return function_error(status, message);
}

boost::asio::awaitable<FunctionReply> json_call_as_caller(FunctionCall &call,
                                                          const std::string &sql,
                                                          const std::vector<PgParam> &params) {
  // call.claims is dereferenced unchecked, so the caller must have claims.
  co_return co_await run_as(call.app.db, *call.claims, [&](RequestTransaction &tx) {
    const PgResult r = tx.exec(sql, params);
    if (!r.ok())
      return procedure_error(r);
    // A commit can still fail, for example on a deferred constraint, so success is reported only
    // after it.
    const PgResult done = tx.commit();
    if (!done.ok())
      return procedure_error(done);
    // No row or an SQL null answers {}, which lets callers add or look up keys without a check.
    nlohmann::json body = nlohmann::json::object();
    if (r.rows() == 1 && !r.is_null(0, 0))
      body = nlohmann::json::parse(r.value(0, 0));
    return FunctionReply{http::status::ok, std::move(body)};
  });
}

std::optional<std::string> body_text(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

} // namespace quelvar::gateway::functions
