/*
 * Picks the handler for a path and turns a request's token into claims. find wants the longest
 * prefix whose route fits the method, find_upgrade the first prefix that fits at all. authenticate
 * takes the token from the headers and looks it up in a per-thread table, which therefore needs no
 * lock; on a miss the token goes through verify_jwt and claims_from_payload and is stored only
 * when both accept it.
 */
#include "router.hpp"

#include "jwt.hpp"

#include <boost/beast/http/field.hpp>

#include <optional>
#include <unordered_map>

namespace quelvar::gateway {

namespace {

// Tokens this thread has verified, with their claims. A session's token comes with each of its
// requests for up to an hour, and decoding, parsing and checking it again took a quarter of the
// gateway's time on a single-row read. Only tokens that verified are kept (under the secret
// that verified them), and their expiry is checked again on every use.
struct VerifiedToken {
  std::string secret;
  std::optional<double> exp;
  Claims claims;
};
constexpr std::size_t kVerifiedTokensPerThread = 256; // then the thread starts afresh

std::unordered_map<std::string, VerifiedToken> &verified_tokens() {
  thread_local std::unordered_map<std::string, VerifiedToken> tokens;
  return tokens;
}

} // namespace

bool prefix_matches(std::string_view prefix, std::string_view path) {
  if (path.size() < prefix.size() || path.substr(0, prefix.size()) != prefix)
    return false;
  // The match must end at a segment boundary: "/a" covers "/a" and "/a/b" but not "/ab", while
  // "/a/" covers "/a/b" but not "/a".
  return path.size() == prefix.size() || prefix.ends_with('/') || path[prefix.size()] == '/';
}

void Router::add(http::verb method, std::string prefix, Handler handler, std::size_t body_limit) {
  routes_.push_back({method, std::move(prefix), std::move(handler), body_limit});
}

void Router::add_upgrade(std::string prefix, UpgradeHandler handler) {
  upgrades_.push_back({std::move(prefix), std::move(handler)});
}

Router::Match Router::find(http::verb method, std::string_view path) const {
  Match match;
  std::size_t best = 0;
  std::size_t best_any = 0;
  for (const auto &r : routes_) {
    if (!prefix_matches(r.prefix, path))
      continue;
    if (r.prefix.size() >= best_any) {
      best_any = r.prefix.size();
      // Set before the method is looked at, so a known path without a handler for this method
      // differs from an unknown path.
      match.path_known = true;
    }
    if (r.method != http::verb::unknown && r.method != method)
      continue;
    // The longer prefix wins and the earlier route keeps a tie. Routes for other methods were
    // skipped above, so a POST to "/a/b" reaches an any-method "/a" even beside a GET-only "/a/b".
    if (match.handler == nullptr || r.prefix.size() > best) {
      best = r.prefix.size();
      match.handler = &r.handler;
      match.body_limit = r.body_limit;
    }
  }
  return match;
}

const UpgradeHandler *Router::find_upgrade(std::string_view path) const {
  // Registration order decides here, not length: a longer prefix must be added before a shorter
  // one that covers it.
  for (const auto &u : upgrades_)
    if (prefix_matches(u.prefix, path))
      return &u.handler;
  return nullptr;
}

RequestAuth authenticate(const Request &req, const Config &config) {
  RequestAuth auth;
  std::string header = header_value(req, "authorization");
  std::string token;
  if (!header.empty()) {
    // More than 7 characters means something follows "Bearer ". A non-empty header of another form
    // is an error; apikey is not tried instead.
    if (header.size() > 7 && (header.rfind("Bearer ", 0) == 0 || header.rfind("bearer ", 0) == 0)) {
      token = header.substr(7);
    } else {
      auth.error = "Invalid Authorization header";
      return auth;
    }
  } else {
    token = header_value(req, "apikey");
  }
  // No token is not an error: claims and error both stay unset.
  if (token.empty())
    return auth;
  const std::int64_t now = unix_now();
  auto &known = verified_tokens();
  // An entry kept under another secret counts as a miss; the token is verified afresh and, if
  // accepted, replaces it.
  if (auto it = known.find(token); it != known.end() && it->second.secret == config.jwt_secret) {
    if (it->second.exp && *it->second.exp <= static_cast<double>(now)) {
      known.erase(it);
      auth.error = std::string(jwt_status_message(JwtStatus::expired));
    } else {
      auth.claims = it->second.claims;
    }
    auth.token = std::move(token);
    return auth;
  }
  auth.token = token;
  auto verdict = verify_jwt(token, config.jwt_secret, now);
  if (verdict.status != JwtStatus::ok) {
    auth.error = std::string(jwt_status_message(verdict.status));
    return auth;
  }
  auth.claims = claims_from_payload(verdict.payload);
  if (!auth.claims) {
    auth.error = std::string(jwt_status_message(JwtStatus::bad_role));
    return auth;
  }
  std::optional<double> exp;
  if (auto e = verdict.payload.find("exp"); e != verdict.payload.end() && e->is_number())
    exp = e->get<double>();
  if (known.size() >= kVerifiedTokensPerThread)
    known.clear();
  known.insert_or_assign(std::move(token), VerifiedToken{config.jwt_secret, exp, *auth.claims});
  return auth;
}

} // namespace quelvar::gateway
