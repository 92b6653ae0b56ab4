// flight-lookup {flight_number, date}: the schedule of one flight on one day, from the flight
// service at FLIGHT_LOOKUP_URL (key FLIGHT_LOOKUP_KEY, sent as a bearer token). The service is
// asked GET <url>?flight_number=<number>&date=<YYYY-MM-DD> and answers the result's fields;
// only those fields are passed on. A 404 is "not_found"; without a configured service the answer
// is an error saying so, never an invented flight.
#include "builtin_functions.hpp"
#include "travel_provider.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

namespace quelvar::gateway::functions {

namespace {

constexpr const char *kFlightFields[] = {
    "status",          "message",           "airline_name",       "departure_airport",
    "departure_city",  "departure_country", "departure_timezone", "departure_time",
    "arrival_airport", "arrival_city",      "arrival_country",    "arrival_timezone",
    "arrival_time",    "duration_minutes",  "timezone_difference"};

std::string flight_url(const std::string &base, const std::string &number,
                       const std::string &date) {
  return url_with_query(base, {{"flight_number", number}, {"date", date}});
}

nlohmann::json not_found() { return {{"status", "not_found"}, {"message", "Flight not found"}}; }

// The answer's known fields; anything else the service sends stays behind.
nlohmann::json flight_fields(const nlohmann::json &found) {
  nlohmann::json reply = nlohmann::json::object();
  for (const char *field : kFlightFields)
    if (found.contains(field) && !found[field].is_null())
      reply[field] = found[field];
  return reply;
}

boost::asio::awaitable<FunctionReply> flight_lookup(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  std::string number = trimmed_field(call.body, "flight_number");
  number.erase(std::remove_if(number.begin(), number.end(),
                              [](unsigned char c) { return std::isspace(c) != 0; }),
               number.end());
  std::transform(number.begin(), number.end(), number.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string date = trimmed_field(call.body, "date");
  static const std::regex kNumber("^[A-Z0-9]{2,10}$");
  static const std::regex kDate("^\\d{4}-\\d{2}-\\d{2}$");
  if (!std::regex_match(number, kNumber))
    co_return function_error(http::status::bad_request, "A valid flight number is required");
  if (!std::regex_match(date, kDate))
    co_return function_error(http::status::bad_request, "A date (YYYY-MM-DD) is required");

  const std::string base = call.app.config.get("FLIGHT_LOOKUP_URL");
  if (base.empty())
    co_return function_error(http::status::service_unavailable,
                             "Flight lookup is not configured on this server");
  const std::string key = call.app.config.get("FLIGHT_LOOKUP_KEY");
  std::vector<std::string> headers;
  headers.push_back("Accept: application/json");
  if (!key.empty())
    headers.push_back("Authorization: Bearer " + key);
  // Braced lists stay out of co_await expressions: GCC 12 mishandles their arrays there.
  const std::string url = flight_url(base, number, date);
  const OutgoingAnswer answer = co_await provider_get(call.app, url, headers);
  if (answer.arrived() && answer.status == 404)
    co_return FunctionReply{http::status::ok, not_found()};
  if (!answer.success())
    co_return function_error(
        http::status::bad_gateway,
        "Flight lookup failed: " +
            (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure));
  const nlohmann::json found = nlohmann::json::parse(answer.body, nullptr, false);
  if (!found.is_object())
    co_return function_error(http::status::bad_gateway,
                             "Flight lookup failed: the service's answer was not understood");
  co_return FunctionReply{http::status::ok, flight_fields(found)};
}

} // namespace

void add_flight_lookup(FunctionRegistry &registry) {
  registry.add("flight-lookup", {&flight_lookup, false});
}

} // namespace quelvar::gateway::functions
