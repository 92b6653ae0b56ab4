// venue-fetch-nearby {venue_id}: fills the nearby places of a directory venue from a place
// service speaking the Google Places Nearby Search protocol at NEARBY_PLACES_URL (key
// PLACES_KEY), one search per category within 5 km of the venue's coordinates. The caller must
// be signed in and may refresh only a venue of a tour they may change (or be a super
// administrator); a venue is refreshed at most once per 24 hours, and user places are kept.
// Answers {success, count, nearby_places_fetched_at}; "venue_not_found" when the row does not
// exist; without a place service, an error that says so.
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "travel_provider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

constexpr int kRadiusMetres = 5000;
// The limit applies to each category separately, so the ten categories below can store at most 80
// places.
constexpr std::size_t kPerCategory = 8;

struct Category {
  const char *key;
  const char *type;    // the service's place type ("" for none)
  const char *keyword; // a search word where no type fits ("" for none)
};

// The key is stored as the place's category, while type and keyword go only to the service.
// Searches run one after another, so each added row lengthens the caller's wait by one request.
constexpr Category kCategories[] = {
    {"food", "restaurant", ""},     {"coffee", "cafe", ""},
    {"grocery", "supermarket", ""}, {"pharmacy", "pharmacy", ""},
    {"parking", "parking", ""},     {"atm", "atm", ""},
    {"hospital", "hospital", ""},   {"music_shop", "", "music instrument store"},
    {"laundry", "laundry", ""},     {"train_station", "train_station", ""},
};

// A refusal or a missing row raised by the refresh procedures, as the caller should see it.
struct Refused : std::runtime_error {
  http::status status;
  Refused(http::status s, const std::string &m) : std::runtime_error(m), status(s) {}
};

// Sorts database errors into two kinds. Refused carries a status and text meant for the caller and
// is caught in venue_fetch_nearby; the plain runtime_error is not caught there and leaves the
// handler.
void throw_if_failed(const PgResult &r) {
  if (r.ok())
    return;
  const std::string state = r.sqlstate();
  if (state == "P0002")
    throw Refused(http::status::not_found, "venue_not_found");
  if (state == "42501")
    throw Refused(http::status::forbidden, "You may not refresh this venue");
  // P0001 is PostgreSQL's general code for a raised exception, so the message must also start with
  // "rate_limited" before it is treated as a refusal. The message itself is passed on to the
  // caller.
  if (state == "P0001" && r.message().rfind("rate_limited", 0) == 0)
    throw Refused(http::status::too_many_requests, r.message());
  throw std::runtime_error("nearby places write failed: " + r.message());
}

// Great-circle distance by the haversine formula on a sphere, with coordinates in degrees. One
// degree of latitude gives about 111,195 m. Longitudes on either side of the 180th meridian need
// no special case, because the squared sine is the same for a difference of 359 degrees as for 1.
double distance_metres(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kEarth = 6371000.0;
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  const double dlat = (lat2 - lat1) * kRad;
  const double dlng = (lng2 - lng1) * kRad;
  const double a =
      std::sin(dlat / 2) * std::sin(dlat / 2) +
      std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * kEarth * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::string text_of(const nlohmann::json &object, const char *name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The places of one Nearby Search answer, nearest first, at most kPerCategory.
nlohmann::json places_of(const nlohmann::json &found, const char *category, double lat,
                         double lng) {
  nlohmann::json out = nlohmann::json::array();
  // The caller parses with exceptions off, so unreadable text arrives as a discarded value. It is
  // not an object and therefore gives an empty list.
  if (!found.is_object() || !found.contains("results") || !found["results"].is_array())
    return out;
  for (const nlohmann::json &p : found["results"]) {
    if (!p.is_object() || text_of(p, "name").empty())
      continue;
    // Every key is present from the start, with null for what the service did not supply, so all
    // stored places have the same shape.
    nlohmann::json place = {{"id", text_of(p, "place_id")},
                            {"name", text_of(p, "name")},
                            {"address", text_of(p, "vicinity")},
                            {"category", category},
                            {"notes", nullptr},
                            {"source", "google"},
                            {"distance_m", nullptr},
                            {"rating", nullptr},
                            {"lat", nullptr},
                            {"lng", nullptr}};
    if (p.contains("rating") && p["rating"].is_number())
      place["rating"] = p["rating"];
    const nlohmann::json at =
        p.value("geometry", nlohmann::json::object()).value("location", nlohmann::json());
    // Latitude and longitude are taken only as a pair. If either is missing or not a number, both
    // stay null and so does the distance.
    if (at.is_object() && at.value("lat", nlohmann::json()).is_number() &&
        at.value("lng", nlohmann::json()).is_number()) {
      const double plat = at["lat"].get<double>();
      const double plng = at["lng"].get<double>();
      place["lat"] = plat;
      place["lng"] = plng;
      place["distance_m"] = std::lround(distance_metres(lat, lng, plat, plng));
    }
    out.push_back(std::move(place));
  }
  // Places without a distance go last. Two of them compare as equal, which keeps the ordering
  // consistent, and the stable sort leaves them in the service's order: null, 300, 120 becomes
  // 120, 300, null.
  std::stable_sort(out.begin(), out.end(), [](const nlohmann::json &a, const nlohmann::json &b) {
    if (a["distance_m"].is_null() || b["distance_m"].is_null())
      return !a["distance_m"].is_null() && b["distance_m"].is_null();
    return a["distance_m"].get<long>() < b["distance_m"].get<long>();
  });
  // Cutting must follow sorting; otherwise the first eight answers would be kept rather than the
  // nearest eight.
  if (out.size() > kPerCategory)
    out.erase(out.begin() + kPerCategory, out.end());
  return out;
}

std::string search_url(const std::string &base, const Category &c, double lat, double lng,
                       const std::string &key) {
  char location[64];
  // Six decimals resolve about 0.1 m. The longest valid pair, "-90.000000,-180.000000", takes 22
  // characters and fits the buffer easily.
  std::snprintf(location, sizeof location, "%.6f,%.6f", lat, lng);
  std::vector<std::pair<std::string, std::string>> query{
      {"location", location}, {"radius", std::to_string(kRadiusMetres)}, {"key", key}};
  // An empty type or keyword is left out instead of being sent blank, so music_shop searches by
  // keyword alone and the other categories by type alone.
  if (*c.type != '\0')
    query.emplace_back("type", c.type);
  if (*c.keyword != '\0')
    query.emplace_back("keyword", c.keyword);
  return url_with_query(base, query);
}

boost::asio::awaitable<FunctionReply> venue_fetch_nearby(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::string venue_id = trimmed_field(call.body, "venue_id");
  if (venue_id.empty() || venue_id.size() > 100)
    co_return function_error(http::status::bad_request, "venue_id is required");
  // Checked before the database is asked, so a server without a place service answers 503 without
  // calling the claim procedure.
  const std::string base = call.app.config.get("NEARBY_PLACES_URL");
  if (base.empty())
    co_return function_error(http::status::service_unavailable,
                             "Nearby places are not configured on this server");

  nlohmann::json venue;
  try {
    // The claim comes before any search, so a caller who is refused or rate limited causes no
    // request to the place service.
    auto claim = [&](RequestTransaction &tx) {
      const PgResult r = tx.exec("select private.claim_venue_nearby_refresh($1)::text", {venue_id});
      throw_if_failed(r);
      return nlohmann::json::parse(r.value(0, 0), nullptr, false);
    };
    venue = co_await run_as(call.app.db, *call.claims, claim);
  } catch (const Refused &e) {
    co_return function_error(e.status, e.what());
  }
  // Malformed JSON from the claim is a discarded value, not an exception, and ends here together
  // with rows whose coordinates are null.
  if (!venue.is_object() || !venue.value("latitude", nlohmann::json()).is_number() ||
      !venue.value("longitude", nlohmann::json()).is_number())
    co_return function_error(http::status::unprocessable_entity,
                             "The venue has no coordinates yet; add its address first");
  const double lat = venue["latitude"].get<double>();
  const double lng = venue["longitude"].get<double>();

  const std::string key = call.app.config.get("PLACES_KEY");
  nlohmann::json places = nlohmann::json::array();
  for (const Category &c : kCategories) {
    const OutgoingAnswer answer =
        co_await provider_get(call.app, search_url(base, c, lat, lng, key));
    // One failed category ends the whole refresh. Results are held only in memory until the loop
    // is over, so a failure halfway never reaches the store step with a partial list.
    if (!answer.success())
      co_return function_error(
          http::status::bad_gateway,
          "Nearby places lookup failed: " +
              (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure));
    // places_of returns a new array that lives for the whole loop, so its elements can be moved
    // out instead of copied.
    for (nlohmann::json &p :
         places_of(nlohmann::json::parse(answer.body, nullptr, false), c.key, lat, lng))
      places.push_back(std::move(p));
  }

  nlohmann::json stored;
  try {
    const std::string list = places.dump();
    auto store = [&](RequestTransaction &tx) {
      const PgResult r = tx.exec("select private.store_venue_nearby_places($1, $2::jsonb)::text",
                                 {venue_id, list});
      // The store procedure's errors go through the same mapping as the claim's, so a refusal
      // raised only at this point still reaches the caller with its proper status.
      throw_if_failed(r);
      // The commit is checked before any reply is built, because success may be reported only once
      // the write is permanent.
      const PgResult done = tx.commit();
      if (!done.ok())
        throw std::runtime_error("nearby places write failed: " + done.message());
      return nlohmann::json::parse(r.value(0, 0), nullptr, false);
    };
    stored = co_await run_as(call.app.db, *call.claims, store);
  } catch (const Refused &e) {
    co_return function_error(e.status, e.what());
  }
  // The count is the number of places found by this refresh and handed to the store procedure; it
  // does not include places added by users.
  nlohmann::json reply = {
      {"success", true},
      {"count", places.size()},
      {"nearby_places_fetched_at", stored.value("nearby_places_fetched_at", nlohmann::json())}};
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

void add_venue_fetch_nearby(FunctionRegistry &registry) {
  registry.add("venue-fetch-nearby", {&venue_fetch_nearby, false});
}

} // namespace quelvar::gateway::functions
