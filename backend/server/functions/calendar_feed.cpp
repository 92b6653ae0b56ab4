// GET /calendar/<token>.ics: the calendar feed of the token's user. The token is looked up by its
// SHA-256 (an unknown or revoked token answers 404, the same for both); the dates are then read
// as that user, under row security, so the feed holds exactly the tours the user may read at the
// time of the request.
#include "calendar_feed.hpp"

#include "calendar_feed_ics.hpp"

#include "../auth/secrets.hpp"
#include "../core/log.hpp"
#include "../core/request_transaction.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <optional>

namespace quelvar::gateway::functions {

namespace {

// Serves both as the registered route and as the part serve_feed cuts off the path, so the two
// cannot drift apart.
constexpr std::string_view kPrefix = "/calendar/";
constexpr std::string_view kSuffix = ".ics";
// Tokens are 32 HMAC bytes in base64url, about 43 characters, so this bound leaves room while
// keeping oversized paths away from the hash and the database.
constexpr std::size_t kMaxTokenChars = 128;

// Tour dates of readable tours that are neither binned nor archived, in date order.
constexpr std::string_view kFeedSql =
    "select d.id, coalesce(d.date, ''), coalesce(nullif(d.name, ''), d.venue_name, ''), "
    "coalesce(nullif(d.city, ''), d.venue_city, ''), "
    "coalesce(nullif(d.country, ''), d.venue_country, ''), coalesce(d.day_type, ''), "
    "coalesce(t.name, ''), coalesce(a.name, t.artist_name, '') "
    "from public.tour_dates d join public.tours t on t.id = d.tour_id "
    "left join public.artists a on a.id = t.artist_id "
    "where coalesce(t.status, '') not in ('deleted', 'archived') and t.deleted_at is null "
    "order by d.date, d.id";

// The form DTSTAMP needs, always in UTC: five past seven on 9 March 2025 gives "20250309T070500Z".
// gmtime_r fills a local struct, so concurrent requests share no buffer.
std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

Response text_response(const Request &req, http::status status, std::string_view type,
                       std::string body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, type);
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  // Sets the length header from the body, so it has to come after the body is in place.
  res.prepare_payload();
  return res;
}

// Works in two database steps: the service login turns the token's hash into a user, then that
// user's claims read the dates. Malformed names and unknown tokens get the same 404, and a
// database failure gets a 500.
boost::asio::awaitable<Response> serve_feed(HandlerInput in) {
  const Request &req = in.req;
  std::string_view name = in.path.substr(kPrefix.size());
  if (!name.ends_with(kSuffix))
    co_return text_response(req, http::status::not_found, "text/plain", "Not found");
  name.remove_suffix(kSuffix.size());
  // Only the base64url alphabet passes, so a further "/" or a percent escape in the name ends here
  // without a query.
  if (name.empty() || name.size() > kMaxTokenChars ||
      name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
          std::string_view::npos)
    co_return text_response(req, http::status::not_found, "text/plain", "Not found");
  const std::string token_hash = sha256_hex(name);
  try {
    // Runs on the service login because the request carries no claims of its own until the token
    // has named a user.
    auto find_user = [&](PgConn &conn) -> std::optional<Claims> {
      const PgResult r = conn.exec("select f.user_id::text, lower(coalesce(u.email, '')) "
                                   "from private.calendar_feeds f join auth.users u "
                                   "on u.id = f.user_id where f.token_hash = $1",
                                   {token_hash});
      // Throwing keeps a failed lookup apart from an unknown token: the first ends as 500, the
      // second as 404.
      if (!r.ok())
        throw std::runtime_error("calendar feed lookup failed: " + r.message());
      if (r.rows() != 1)
        return std::nullopt;
      Claims c;
      c.role = "authenticated";
      c.sub = r.value(0, 0);
      c.email = r.value(0, 1);
      // The same identity again in the form of JWT claims; keep it in step with the fields above.
      c.raw = {{"sub", c.sub}, {"role", c.role}, {"email", c.email}, {"aud", "authenticated"}};
      return c;
    };
    const std::optional<Claims> claims = co_await run_on(in.app.service, find_user);
    if (!claims)
      co_return text_response(req, http::status::not_found, "text/plain", "Not found");
    auto read_days = [&](RequestTransaction &tx) {
      // The query has no user filter of its own. What limits the rows is the role and claims
      // run_as sets, so it must not be moved to the service login.
      const PgResult r = tx.exec(kFeedSql, {});
      if (!r.ok())
        throw std::runtime_error("calendar feed read failed: " + r.message());
      std::vector<FeedDay> days;
      days.reserve(r.rows());
      // FeedDay is filled by position, so the select list of kFeedSql and the order of the
      // struct's fields must change together.
      for (int i = 0; i < r.rows(); ++i)
        days.push_back({r.value(i, 0), r.value(i, 1), r.value(i, 2), r.value(i, 3), r.value(i, 4),
                        r.value(i, 5), r.value(i, 6), r.value(i, 7)});
      return days;
    };
    const std::vector<FeedDay> days = co_await run_as(in.app.db, *claims, read_days);
    co_return text_response(req, http::status::ok, "text/calendar; charset=utf-8",
                            build_calendar_feed(days, utc_stamp()));
  } catch (const std::exception &e) {
    // The exception text, which may hold database details, goes to the log only; the client gets a
    // fixed sentence.
    fail("calendar feed", e.what());
    co_return text_response(req, http::status::internal_server_error, "text/plain",
                            "Calendar feed unavailable");
  }
}

} // namespace

void register_calendar_feed_route(Router &router) {
  router.add(http::verb::get, std::string(kPrefix), serve_feed);
}

} // namespace quelvar::gateway::functions
