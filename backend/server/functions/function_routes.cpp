#include "function_routes.hpp"
#include "../core/json_input.hpp"
#include "../core/text.hpp"

#include "../core/request_transaction.hpp"
#include "calendar_feed.hpp"
#include "caller_checks.hpp"
#include "function_registry.hpp"

#include "../core/log.hpp"

#include <exception>

namespace quelvar::gateway {

namespace {

constexpr std::string_view kPrefix = "/functions/v1/";
// Function bodies carry prompts and small documents; uploads go to storage instead, except a
// venue's file for the public advance form (up to 25 MB plus the form's own bytes).
constexpr std::size_t kMaxFunctionBodyBytes = 26 * 1024 * 1024;

Response reply(const Request &req, const functions::FunctionReply &r) {
  return json_response(req, r.status, r.body);
}

boost::asio::awaitable<Response> handle(HandlerInput in) {
  using functions::function_error;
  if (in.path.size() <= kPrefix.size() || in.path.substr(0, kPrefix.size()) != kPrefix) {
    co_return reply(in.req, function_error(http::status::not_found, "Function not found"));
  }
  const std::string name(in.path.substr(kPrefix.size()));
  const auto *spec = functions::FunctionRegistry::builtins().find(name);
  if (spec == nullptr) {
    co_return reply(in.req, function_error(http::status::not_found, "Function not found"));
  }
  // A forged or expired token is refused even by functions open to anonymous callers.
  if (!in.auth.error.empty()) {
    co_return reply(in.req, function_error(http::status::unauthorized, in.auth.error));
  }
  const Claims *claims = in.auth.claims ? &*in.auth.claims : nullptr;
  const bool signed_in = claims != nullptr && (claims->is_user() || claims->is_service());
  if (!signed_in && !spec->allow_anonymous) {
    co_return reply(in.req, function_error(http::status::unauthorized, "Not authenticated"));
  }
  nlohmann::json body = nlohmann::json::object();
  // A form (file upload) is read by its function; every other body is JSON.
  const bool form =
      lower_ascii(header_value(in.req, "content-type")).starts_with("multipart/form-data");
  if (!in.req.body().empty() && !form) {
    body = parse_json(in.req.body());
    if (body.is_discarded()) {
      co_return reply(in.req, function_error(http::status::bad_request, "Invalid JSON body"));
    }
    // Every function reads named fields of an object; any other JSON is the caller's mistake.
    if (!body.is_object()) {
      co_return reply(
          in.req, function_error(http::status::bad_request, "Request body must be a JSON object"));
    }
  }
  functions::FunctionCall call{in.req, signed_in ? claims : nullptr, std::move(body), in.app};
  std::string busy_text;    // set when a pool of the function was full
  std::string refused_text; // set when the token's account may no longer act
  try {
    if (call.claims != nullptr && call.claims->is_user())
      co_await functions::require_usable_account(in.app, *call.claims);
    const functions::FunctionReply result = co_await spec->handler(call);
    co_return reply(in.req, result);
  } catch (const AccountRefused &refused) {
    refused_text = refused.what();
  } catch (const PoolBusy &busy) {
    busy_text = busy.what();
  } catch (const std::exception &e) {
    fail("function " + name, e.what());
  }
  if (!refused_text.empty())
    co_return reply(in.req, function_error(http::status::unauthorized, refused_text));
  if (!busy_text.empty())
    co_return reply(in.req, function_error(http::status::service_unavailable, busy_text));
  co_return reply(in.req, function_error(http::status::internal_server_error, "Function failed"));
}

} // namespace

void register_function_routes(Router &router, AppContext &) {
  router.add(http::verb::post, "/functions/v1", handle, kMaxFunctionBodyBytes);
  router.add(http::verb::get, "/functions/v1", handle);
  functions::register_calendar_feed_route(router);
}

} // namespace quelvar::gateway
