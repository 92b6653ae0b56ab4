// resolveModuleAccess {artist_name, tour_id, module_key, debug}: the module-access rule
// (module_access_rule.hpp) for the calling user, with the facts read from the database.
#include "../core/request_transaction.hpp"
#include "builtin_functions.hpp"
#include "caller_checks.hpp"
#include "module_access_rule.hpp"

#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

std::string text_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

struct Lookups {
  bool app_admin = false; // profile role admin or developer
  std::string artist_id;  // "" when no artist was found
  std::string member_id;  // the caller's artist_members row, "" when none
  std::string member_role;
  bool module_granted = false;
};

// Reads the facts on the privileged login: the rule needs the artist and the caller's own
// membership even where row security would hide them from the caller.
Lookups lookup(PgConn &conn, const std::string &user_id, const std::string &artist_name,
               const std::string &tour_id, const std::string &module_key) {
  Lookups l;
  auto check = [](const PgResult &r) {
    if (!r.ok())
      throw std::runtime_error("module access lookup failed: " + r.message());
  };
  const PgResult profile = conn.exec(
      "select 1 from public.profiles p where p.id = $1 and p.role in ('admin', 'developer')",
      {user_id});
  check(profile);
  l.app_admin = profile.rows() > 0;
  if (!tour_id.empty()) {
    const PgResult tour = conn.exec("select coalesce(t.artist_id, '') from public.tours t "
                                    "join public.artists a on a.id = t.artist_id where t.id = $1",
                                    {tour_id});
    check(tour);
    if (tour.rows() > 0)
      l.artist_id = tour.value(0, 0);
  }
  if (l.artist_id.empty() && !artist_name.empty()) {
    // Names are unique ignoring letter case and surrounding blanks, and compared that way.
    const PgResult artist =
        conn.exec("select a.id from public.artists a where lower(btrim(a.name)) = lower(btrim($1))",
                  {artist_name});
    check(artist);
    if (artist.rows() > 0)
      l.artist_id = artist.value(0, 0);
  }
  if (l.artist_id.empty())
    return l;
  const PgResult member =
      conn.exec("select id, coalesce(role, '') from public.artist_members "
                "where artist_id = $1 and user_id = $2 order by created_at limit 1",
                {l.artist_id, user_id});
  check(member);
  if (member.rows() == 0)
    return l;
  l.member_id = member.value(0, 0);
  l.member_role = member.value(0, 1);
  const PgResult grant = conn.exec(
      "select 1 from public.user_module_access where artist_member_id = $1 and module = $2 "
      "limit 1",
      {l.member_id, module_key});
  check(grant);
  l.module_granted = grant.rows() > 0;
  return l;
}

boost::asio::awaitable<FunctionReply> resolve_module_access(FunctionCall &call) {
  const std::string artist_name = text_field(call.body, "artist_name");
  const std::string tour_id = text_field(call.body, "tour_id");
  const std::string module_key = text_field(call.body, "module_key");
  const auto debug_it = call.body.find("debug");
  const bool debug = debug_it != call.body.end() && debug_it->is_boolean() && debug_it->get<bool>();

  ModuleAccessFacts facts;
  facts.authenticated = call.claims->is_user();
  facts.module_key = module_key;
  Lookups found;
  if (facts.authenticated) {
    facts.super_admin = co_await caller_is_super_admin(call.app, *call.claims);
    found = co_await run_on(call.app.service, [&](PgConn &conn) {
      return lookup(conn, call.claims->sub, artist_name, tour_id, module_key);
    });
    // To anyone but a super administrator an unknown artist or tour answers as one the caller
    // has no membership of, so the answer tells nothing about other teams' records.
    facts.artist_found = !found.artist_id.empty() || !facts.super_admin;
    if (!found.member_id.empty())
      facts.member_role = found.member_role;
    facts.module_granted = found.module_granted;
  }
  const ModuleAccessVerdict verdict = decide_module_access(facts);
  nlohmann::json reply = verdict_json(verdict, module_key);
  // The trace names records and ids the caller may not read: administrators only.
  if (debug && (facts.super_admin || found.app_admin)) {
    reply["debug"] = {
        {"inputs",
         {{"userId", call.claims->sub},
          {"userEmail", call.claims->email},
          {"artist_name", artist_name},
          {"tour_id", tour_id},
          {"module_key", module_key}}},
        {"decision",
         {{"precedence", verdict.precedence},
          {"reasonCodes", verdict.reason_codes},
          {"blockedBy",
           verdict.blocked_by.empty() ? nlohmann::json() : nlohmann::json(verdict.blocked_by)}}},
        {"lookups",
         {{"artist_id", found.artist_id},
          {"artist_member_id", found.member_id},
          {"member_role", found.member_role},
          {"module_granted", found.module_granted},
          {"super_admin", facts.super_admin}}}};
  }
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

} // namespace

void add_resolve_module_access(FunctionRegistry &registry) {
  registry.add("resolveModuleAccess", {&resolve_module_access, false});
}

} // namespace quelvar::gateway::functions
