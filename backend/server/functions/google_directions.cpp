// google-directions {origin, destination, mode?}: the travel time and distance between two
// addresses, from a directions service speaking the Google Directions protocol at
// DIRECTIONS_URL (for Google: https://maps.googleapis.com/maps/api/directions/json) with the key
// DIRECTIONS_KEY. Answers {duration_minutes, distance_km}; without a configured service, or when
// no route exists, an error that says so.
#include "builtin_functions.hpp"
#include "travel_provider.hpp"

#include <cmath>
#include <optional>

namespace quelvar::gateway::functions {

namespace {

constexpr std::size_t kMaxAddressChars = 500;

// `leg[name].value` when it is a number, else -1.
double number_at(const nlohmann::json &leg, const char *name) {
  const auto it = leg.find(name);
  if (it == leg.end() || !it->is_object())
    return -1;
  const auto value = it->find("value");
  return value != it->end() && value->is_number() ? value->get<double>() : -1;
}

std::string directions_url(const std::string &base, const std::string &origin,
                           const std::string &destination, const std::string &mode,
                           const std::string &key) {
  return url_with_query(
      base, {{"origin", origin}, {"destination", destination}, {"mode", mode}, {"key", key}});
}

// The first leg of the first route of an "OK" answer that has a duration.
std::optional<nlohmann::json> first_leg(const nlohmann::json &found) {
  if (!found.is_object() || found.value("status", "") != "OK")
    return std::nullopt;
  const auto routes = found.find("routes");
  if (routes == found.end() || !routes->is_array() || routes->empty() || !(*routes)[0].is_object())
    return std::nullopt;
  const auto legs = (*routes)[0].find("legs");
  if (legs == (*routes)[0].end() || !legs->is_array() || legs->empty() ||
      number_at((*legs)[0], "duration") < 0)
    return std::nullopt;
  return (*legs)[0];
}

boost::asio::awaitable<FunctionReply> google_directions(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string origin = trimmed_field(call.body, "origin");
  const std::string destination = trimmed_field(call.body, "destination");
  std::string mode = trimmed_field(call.body, "mode");
  if (mode.empty())
    mode = "driving";
  if (origin.empty() || destination.empty())
    co_return function_error(http::status::bad_request, "Origin and destination are required");
  if (origin.size() > kMaxAddressChars || destination.size() > kMaxAddressChars)
    co_return function_error(http::status::bad_request, "The address is too long");
  if (mode != "driving" && mode != "walking" && mode != "bicycling" && mode != "transit")
    co_return function_error(http::status::bad_request, "Unknown travel mode");

  const std::string base = call.app.config.get("DIRECTIONS_URL");
  if (base.empty())
    co_return function_error(http::status::service_unavailable,
                             "Directions are not configured on this server");
  // Braced lists stay out of co_await expressions: GCC 12 mishandles their arrays there.
  const std::string url =
      directions_url(base, origin, destination, mode, call.app.config.get("DIRECTIONS_KEY"));
  const OutgoingAnswer answer = co_await provider_get(call.app, url);
  if (!answer.success())
    co_return function_error(
        http::status::bad_gateway,
        "Directions failed: " +
            (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure));
  const nlohmann::json found = nlohmann::json::parse(answer.body, nullptr, false);
  const std::optional<nlohmann::json> leg = first_leg(found);
  if (!leg)
    co_return function_error(http::status::not_found, "No route found");
  nlohmann::json reply = nlohmann::json::object();
  reply["duration_minutes"] = static_cast<long>(std::lround(number_at(*leg, "duration") / 60.0));
  if (const double metres = number_at(*leg, "distance"); metres >= 0)
    reply["distance_km"] = std::round(metres / 100.0) / 10.0;
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

void add_google_directions(FunctionRegistry &registry) {
  registry.add("google-directions", {&google_directions, false});
}

} // namespace quelvar::gateway::functions
