// maps-config {}: the map key the page's map library is set up with, from the server setting
// MAPS_API_KEY. Signed-in users only; without a configured key an error that says so.
#include "builtin_functions.hpp"

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> maps_config(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string key = call.app.config.get("MAPS_API_KEY");
  if (key.empty())
    co_return function_error(http::status::service_unavailable,
                             "The map key is not configured on this server");
  nlohmann::json reply = nlohmann::json::object();
  reply["apiKey"] = key;
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

void add_maps_config(FunctionRegistry &registry) {
  registry.add("maps-config", {&maps_config, false});
}

} // namespace quelvar::gateway::functions
