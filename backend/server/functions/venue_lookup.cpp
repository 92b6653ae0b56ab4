// venue-lookup {venue_name, city, country, skip_cache, type?}: the address, phone and website
// of a venue or hotel. Unless skip_cache is set, the cache answers first: the caller's own
// entry saved with save-venue-to-cache, else a place-service answer kept from an earlier lookup
// (private.cached_venue_answer). Otherwise the place service at PLACES_URL (Google Places Text
// Search protocol, key PLACES_KEY) is asked and its answer kept for everyone. The answer says
// where it came from: `cached` with `source` "user" when another user's lookup fetched it,
// "cache" when the caller saved or fetched it; `source` "google" for a fresh answer. Without a
// place service, an error says so. What a user types never reaches another user's answer.
//
// save-venue-to-cache {venue_name, city, country, address, phone, website}: records what the
// caller knows of a venue, for the caller's own later lookups. The author is always the token's
// user; a `user_id` in the body is ignored. The caller's own entry is updated in place.
#include "../core/log.hpp"
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "travel_provider.hpp"

#include <optional>
#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

constexpr std::size_t kMaxFieldChars = 500;

struct VenueKey {
  std::string name;
  std::string city;
  std::string country;
};

std::optional<VenueKey> venue_key(const nlohmann::json &body) {
  VenueKey key{trimmed_field(body, "venue_name"), trimmed_field(body, "city"),
               trimmed_field(body, "country")};
  if (key.name.empty() || key.name.size() > kMaxFieldChars || key.city.size() > kMaxFieldChars ||
      key.country.size() > kMaxFieldChars)
    return std::nullopt;
  return key;
}

std::string places_url(const std::string &base, const VenueKey &key, const std::string &type,
                       const std::string &api_key) {
  std::string query = key.name;
  for (const std::string *part : {&key.city, &key.country})
    if (!part->empty())
      query += ", " + *part;
  std::vector<std::pair<std::string, std::string>> params{{"query", query}, {"key", api_key}};
  if (!type.empty())
    params.emplace_back("type", type);
  return url_with_query(base, params);
}

std::string text_at(const nlohmann::json &object, const char *name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The reply for the first result of a Text Search answer, or null when there is none.
std::optional<nlohmann::json> place_reply(const nlohmann::json &found) {
  if (!found.is_object() || found.value("status", "") != "OK")
    return std::nullopt;
  const auto results = found.find("results");
  if (results == found.end() || !results->is_array() || results->empty() ||
      !(*results)[0].is_object())
    return std::nullopt;
  const nlohmann::json &place = (*results)[0];
  nlohmann::json reply = nlohmann::json::object();
  // The service's own name for the place: a venue added from this answer is named by it,
  // never by the text that was asked.
  reply["name"] = text_at(place, "name");
  reply["address"] = text_at(place, "formatted_address");
  reply["phone"] = text_at(place, "formatted_phone_number");
  reply["website"] = text_at(place, "website");
  reply["google_place_id"] = text_at(place, "place_id");
  reply["google_maps_url"] = text_at(place, "url");
  const auto geometry = place.find("geometry");
  if (geometry != place.end() && geometry->is_object() && geometry->contains("location")) {
    const nlohmann::json &at = (*geometry)["location"];
    if (at.is_object() && at.value("lat", nlohmann::json()).is_number() &&
        at.value("lng", nlohmann::json()).is_number()) {
      reply["latitude"] = at["lat"];
      reply["longitude"] = at["lng"];
    }
  }
  reply["cached"] = false;
  reply["source"] = "google";
  return reply;
}

boost::asio::awaitable<FunctionReply> venue_lookup(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::optional<VenueKey> key = venue_key(call.body);
  if (!key)
    co_return function_error(http::status::bad_request, "A venue name is required");
  const bool skip_cache = call.body.value("skip_cache", nlohmann::json(false)) == true;
  const std::string type = trimmed_field(call.body, "type");
  if (!skip_cache) {
    const std::optional<nlohmann::json> cached = co_await run_as(
        call.app.db, *call.claims, [&](RequestTransaction &tx) -> std::optional<nlohmann::json> {
          const PgResult r = tx.exec("select private.cached_venue_answer($1, $2, $3)::text",
                                     {key->name, key->city, key->country});
          if (!r.ok())
            throw std::runtime_error("venue cache read failed: " + r.message());
          if (r.rows() == 0 || r.is_null(0, 0))
            return std::nullopt;
          return nlohmann::json::parse(r.value(0, 0));
        });
    if (cached)
      co_return FunctionReply{http::status::ok, *cached};
  }
  const std::string base = call.app.config.get("PLACES_URL");
  if (base.empty())
    co_return function_error(http::status::service_unavailable,
                             "Venue lookup is not configured on this server");
  const std::string url = places_url(base, *key, type, call.app.config.get("PLACES_KEY"));
  const OutgoingAnswer answer = co_await provider_get(call.app, url);
  if (!answer.success())
    co_return function_error(
        http::status::bad_gateway,
        "Venue lookup failed: " +
            (answer.arrived() ? "status " + std::to_string(answer.status) : answer.failure));
  const std::optional<nlohmann::json> reply =
      place_reply(nlohmann::json::parse(answer.body, nullptr, false));
  if (!reply)
    co_return function_error(http::status::not_found, "Venue not found");
  // Kept for later lookups of the same venue; a failure to keep it does not fail this one.
  try {
    co_await run_as(call.app.db, *call.claims, [&](RequestTransaction &tx) {
      const PgResult kept = tx.exec("select private.keep_venue_answer($1, $2, $3, $4::jsonb)",
                                    {key->name, key->city, key->country, reply->dump()});
      if (!kept.ok() || !tx.commit().ok())
        throw std::runtime_error("venue answer not kept: " + kept.message());
      return true;
    });
  } catch (const std::exception &e) {
    fail("venue-lookup", e.what());
  }
  co_return FunctionReply{http::status::ok, *reply};
}

boost::asio::awaitable<FunctionReply> save_venue_to_cache(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user())
    co_return function_error(http::status::unauthorized, "Not authenticated");
  const std::optional<VenueKey> key = venue_key(call.body);
  if (!key)
    co_return function_error(http::status::bad_request, "A venue name is required");
  const std::string address = trimmed_field(call.body, "address");
  const std::string phone = trimmed_field(call.body, "phone");
  const std::string website = trimmed_field(call.body, "website");
  if (address.size() > kMaxFieldChars || phone.size() > kMaxFieldChars ||
      website.size() > kMaxFieldChars)
    co_return function_error(http::status::bad_request, "A field is too long");
  if (address.empty() && phone.empty() && website.empty())
    co_return function_error(http::status::bad_request, "Nothing to save");
  const std::string author = call.claims->sub;
  const std::string saved = co_await run_as(call.app.db, *call.claims, [&](RequestTransaction &tx) {
    const std::vector<PgParam> params{key->name, key->city, key->country, address,
                                      phone,     website,   author};
    PgResult r = tx.exec(
        "update public.global_venue_details set address = $4, phone = $5, website = $6, "
        "updated_at = to_char(now() at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "where created_by = $7 and lower(btrim(venue_name)) = lower($1) "
        "and lower(btrim(coalesce(city, ''))) = lower($2) "
        "and lower(btrim(coalesce(country, ''))) = lower($3) returning id",
        params);
    if (!r.ok())
      throw std::runtime_error("venue cache write failed: " + r.message());
    if (r.rows() == 0)
      r = tx.exec("insert into public.global_venue_details (venue_name, city, country, address, "
                  "phone, website, created_by) values ($1, $2, $3, $4, $5, $6, $7) returning id",
                  params);
    if (!r.ok() || r.rows() == 0)
      throw std::runtime_error("venue cache write failed: " + r.message());
    const std::string id = r.value(0, 0);
    const PgResult done = tx.commit();
    if (!done.ok())
      throw std::runtime_error("venue cache write failed: " + done.message());
    return id;
  });
  nlohmann::json reply = nlohmann::json::object();
  reply["success"] = true;
  reply["id"] = saved;
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

void add_venue_lookup(FunctionRegistry &registry) {
  registry.add("venue-lookup", {&venue_lookup, false});
  registry.add("save-venue-to-cache", {&save_venue_to_cache, false});
}

} // namespace quelvar::gateway::functions
