// here-route {origin, destination, vehicle, avoidance}: a truck-aware road route for one
// vehicle, from a routing service speaking the HERE Routing v8 protocol at HERE_ROUTING_URL
// (https://router.hereapi.com/v8/routes) with HERE_API_KEY. An endpoint is {lat, lng} or
// {address}; an address is first resolved by the HERE Geocoding protocol at HERE_GEOCODE_URL
// (https://geocode.search.hereapi.com/v1/geocode). Answers {polyline, duration_sec, distance_m,
// warnings}; without a configured service, an error that says so.
#include "builtin_functions.hpp"
#include "travel_provider.hpp"

#include <cmath>
#include <optional>

namespace quelvar::gateway::functions {

namespace {

struct Point {
  double lat = 0;
  double lng = 0;
};

// Reads an endpoint given as coordinates. Missing, non-numeric or out-of-range values all give
// nullopt, which here_route() takes as a reason to try the address and geocoded() as no match.
std::optional<Point> point_of(const nlohmann::json &end) {
  if (!end.is_object())
    return std::nullopt;
  const auto lat = end.find("lat");
  const auto lng = end.find("lng");
  if (lat == end.end() || lng == end.end() || !lat->is_number() || !lng->is_number())
    return std::nullopt;
  const Point p{lat->get<double>(), lng->get<double>()};
  // The limits themselves pass: a latitude of 90 is kept, 90.5 is not.
  if (std::fabs(p.lat) > 90 || std::fabs(p.lng) > 180)
    return std::nullopt;
  return p;
}

// Six decimals each, so 52.5 and 13.4 become "52.500000,13.400000". Within the ranges point_of()
// allows, the text takes at most 22 characters and its terminator, which fits the buffer.
std::string coordinates(const Point &p) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f,%.6f", p.lat, p.lng);
  return buffer;
}

std::string geocode_url(const std::string &base, const std::string &address,
                        const std::string &key) {
  return url_with_query(base, {{"q", address}, {"apiKey", key}});
}

// Bad JSON does not throw here: it parses to a discarded value, which fails is_object(). Only the
// first item is tried, and when it has no position the null default makes point_of() answer
// nullopt.
std::optional<Point> geocoded(const std::string &body) {
  const nlohmann::json found = nlohmann::json::parse(body, nullptr, false);
  if (!found.is_object() || !found.contains("items") || !found["items"].is_array() ||
      found["items"].empty() || !found["items"][0].is_object())
    return std::nullopt;
  return point_of(found["items"][0].value("position", nlohmann::json()));
}

// True only for a JSON true; a missing field, 1 or "true" counts as false.
bool flag(const nlohmann::json &object, const char *name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A positive number of the vehicle profile, or nullopt.
std::optional<double> measure(const nlohmann::json &vehicle, const char *name) {
  // Zero and negative sizes count as not given, so route_url() leaves the parameter out instead of
  // sending a limit of 0.
  const auto it = vehicle.find(name);
  if (it == vehicle.end() || !it->is_number() || it->get<double>() <= 0)
    return std::nullopt;
  return it->get<double>();
}

std::string route_url(const std::string &base, const std::string &key, const Point &from,
                      const Point &to, const nlohmann::json &vehicle,
                      const nlohmann::json &avoidance) {
  // Without a vehicle or a type the route is for a van. Every type except "car" is sent as a
  // truck, so a van gets truck routing too.
  const std::string type = vehicle.is_object() ? vehicle.value("type", "van") : "van";
  std::vector<std::pair<std::string, std::string>> query{
      {"transportMode", type == "car" ? "car" : "truck"},
      {"origin", coordinates(from)},
      {"destination", coordinates(to)},
      {"return", "polyline,summary"},
      {"apiKey", key}};
  // Collects the set flags into one comma-separated value: tolls and ferries give
  // "tollRoad,ferry". With no flag set the parameter is left out altogether.
  std::string avoid;
  for (const auto &[flag_name, feature] :
       {std::pair{"tolls", "tollRoad"}, std::pair{"motorways", "controlledAccessHighway"},
        std::pair{"ferries", "ferry"}})
    if (avoidance.is_object() && flag(avoidance, flag_name))
      avoid += (avoid.empty() ? "" : ",") + std::string(feature);
  if (!avoid.empty())
    query.emplace_back("avoid[features]", avoid);
  // A car is sent without dimensions, even when the caller gave some.
  if (type != "car" && vehicle.is_object()) {
    // Metres become whole centimetres, rounded to the nearest: 3.75 is sent as "375".
    const auto centimetres = [](double m) { return std::to_string(std::lround(m * 100)); };
    if (const auto h = measure(vehicle, "height_m"))
      query.emplace_back("vehicle[height]", centimetres(*h));
    if (const auto w = measure(vehicle, "width_m"))
      query.emplace_back("vehicle[width]", centimetres(*w));
    if (const auto l = measure(vehicle, "length_m"))
      query.emplace_back("vehicle[length]", centimetres(*l));
    // Tonnes become kilograms: 7.5 is sent as "7500".
    if (const auto t = measure(vehicle, "weight_t"))
      query.emplace_back("vehicle[grossWeight]", std::to_string(std::lround(*t * 1000)));
    if (const auto a = measure(vehicle, "axles"))
      query.emplace_back("vehicle[axleCount]", std::to_string(std::lround(*a)));
    // The flag tells only that there is a trailer, not how many, so the count sent is one.
    if (flag(vehicle, "has_trailer"))
      query.emplace_back("vehicle[trailerCount]", "1");
  }
  return url_with_query(base, query);
}

// The reply for a routing answer: durations and lengths summed over the first route's sections,
// the first section's polyline, and the notices as warnings. Null when there is no route.
std::optional<nlohmann::json> route_reply(const std::string &body) {
  // A body that is not JSON ends the same way as an empty route list: nullopt, which the caller
  // reports as "No route found".
  const nlohmann::json found = nlohmann::json::parse(body, nullptr, false);
  if (!found.is_object() || !found.contains("routes") || !found["routes"].is_array() ||
      found["routes"].empty())
    return std::nullopt;
  const nlohmann::json sections = found["routes"][0].value("sections", nlohmann::json::array());
  if (!sections.is_array() || sections.empty())
    return std::nullopt;
  // Kept as doubles and rounded once after the loop, so fractions are not lost per section: 10.4
  // and 10.4 give 21, where rounding each first would give 20.
  double duration = 0;
  double length = 0;
  nlohmann::json warnings = nlohmann::json::array();
  for (const nlohmann::json &section : sections) {
    // A section without a summary adds 0 to both totals, but its notices are still collected.
    const nlohmann::json summary = section.value("summary", nlohmann::json::object());
    duration += summary.value("duration", 0.0);
    length += summary.value("length", 0.0);
    for (const nlohmann::json &notice : section.value("notices", nlohmann::json::array()))
      if (notice.is_object()) {
        // All four fields are filled in, with defaults for missing ones, so a client can read a
        // warning without checking which fields exist.
        nlohmann::json w = nlohmann::json::object();
        w["title"] = notice.value("title", "");
        w["code"] = notice.value("code", "");
        w["severity"] = notice.value("severity", "info");
        w["details"] = notice.value("details", nlohmann::json::array());
        warnings.push_back(std::move(w));
      }
  }
  nlohmann::json reply = nlohmann::json::object();
  reply["polyline"] = sections[0].value("polyline", "");
  reply["duration_sec"] = std::lround(duration);
  reply["distance_m"] = std::lround(length);
  reply["warnings"] = std::move(warnings);
  return reply;
}

// Reports the HTTP status when the service answered, as in "Routing failed: status 503", and the
// transport's own text when nothing arrived.
std::string failure_text(const char *what, const OutgoingAnswer &answer) {
  return std::string(what) +
         (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure);
}

// Makes up to three requests, one after the other: a geocoding for each end without coordinates,
// then the route. The first failure ends the call with its own status, so later requests are not
// sent.
boost::asio::awaitable<FunctionReply> here_route(FunctionCall &call) {
  // The route handler also lets service callers through; this check asks for a user.
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  // A missing field reads as null, so the one is_object() test refuses both missing and wrongly
  // typed ends.
  const nlohmann::json origin = call.body.value("origin", nlohmann::json());
  const nlohmann::json destination = call.body.value("destination", nlohmann::json());
  if (!origin.is_object() || !destination.is_object())
    co_return function_error(http::status::bad_request, "origin and destination required");
  const nlohmann::json vehicle = call.body.value("vehicle", nlohmann::json());
  const nlohmann::json avoidance = call.body.value("avoidance", nlohmann::json());
  // Null means "not given" and is accepted. The type has to be text because route_url() reads it
  // with value(), which throws on a different JSON type.
  if (!vehicle.is_null() &&
      (!vehicle.is_object() || (vehicle.contains("type") && !vehicle["type"].is_string())))
    co_return function_error(http::status::bad_request,
                             "vehicle must be an object whose type is text");
  if (!avoidance.is_null() && !avoidance.is_object())
    co_return function_error(http::status::bad_request, "avoidance must be an object");
  const std::string base = call.app.config.get("HERE_ROUTING_URL");
  const std::string key = call.app.config.get("HERE_API_KEY");
  if (base.empty())
    co_return function_error(http::status::service_unavailable,
                             "Vehicle routing is not configured on this server");
  // Coordinates win over an address: an end that has both is not geocoded. Index 0 is the origin
  // and 1 the destination, here and in `given`.
  std::optional<Point> ends[2] = {point_of(origin), point_of(destination)};
  const nlohmann::json *given[2] = {&origin, &destination};
  for (int i = 0; i < 2; ++i) {
    if (ends[i])
      continue;
    const std::string address = trimmed_field(*given[i], "address");
    if (address.empty())
      co_return function_error(http::status::bad_request,
                               "Set an address or coordinates for both origin and destination");
    // Read only when an address needs resolving, so a server without a geocoder can still route
    // between coordinates.
    const std::string geocoder = call.app.config.get("HERE_GEOCODE_URL");
    if (geocoder.empty())
      co_return function_error(http::status::service_unavailable,
                               "Address lookup for routing is not configured on this server");
    const std::string url = geocode_url(geocoder, address, key);
    const OutgoingAnswer answer = co_await provider_get(call.app, url);
    if (!answer.success())
      co_return function_error(http::status::bad_gateway,
                               failure_text("Address lookup failed: ", answer));
    ends[i] = geocoded(answer.body);
    if (!ends[i])
      co_return function_error(http::status::not_found, "Address not found: " + address);
  }
  // Both ends hold a point by now, since each way of leaving one empty has already returned from
  // the loop.
  const std::string url = route_url(base, key, *ends[0], *ends[1], vehicle, avoidance);
  const OutgoingAnswer answer = co_await provider_get(call.app, url);
  if (!answer.success())
    co_return function_error(http::status::bad_gateway, failure_text("Routing failed: ", answer));
  std::optional<nlohmann::json> reply = route_reply(answer.body);
  if (!reply)
    co_return function_error(http::status::not_found, "No route found");
  co_return FunctionReply{http::status::ok, std::move(*reply)};
}

} // namespace

void add_here_route(FunctionRegistry &registry) {
  registry.add("here-route", {&here_route, false});
}

} // namespace quelvar::gateway::functions
