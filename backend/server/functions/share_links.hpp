// What the read-only share links (budget, day sheet) have in common: the expiry choices, the
// one-time token with its stored hash, the optional password kept as an Argon2id hash, the page
// address a recipient opens, and opening a link by its token for an anonymous caller.
#pragma once

#include "function_registry.hpp"

#include "../core/pg.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quelvar::gateway::functions {

// A link about to be recorded: the token handed out once, and what the database keeps instead.
struct NewShareLink {
  std::string token;
  std::string token_hash;                   // SHA-256 of the token, hex
  std::string password;                     // as given ("" for none); never stored
  std::optional<std::string> password_hash; // Argon2id of `password`, made on the hashing pool
  std::optional<std::string> interval;      // PostgreSQL interval of the expiry; none: never
  bool locked = false;
};

// The statements of one kind of link. `list_sql` binds $1 tour_id and, with `list_key`, $2 that
// body text; `revoke_sql` binds $1 share_id; `create_statement` gives the create statement and its
// values for a request's body and the new link (its tour_id is known to be present).
struct ShareLinkKind {
  const char *list_sql;
  const char *list_key; // nullptr: the list is by tour only
  const char *revoke_sql;
  const char *page; // the recipient's web page
  std::function<std::pair<std::string, std::vector<PgParam>>(const nlohmann::json &body,
                                                             const NewShareLink &link)>
      create_statement;
};

// {action: list | create | revoke} of a signed-in caller: the database's procedures decide who may
// do what; create answers {id, url} with the token in the URL, shown this once.
boost::asio::awaitable<FunctionReply> manage_share_links(FunctionCall &call,
                                                         const ShareLinkKind &kind);

// Reads `expires_in` (default "30d"), `password` (at most 64 characters) and `is_locked` from a
// create request; a bad value answers 400.
std::variant<NewShareLink, FunctionReply> new_share_link(const nlohmann::json &body);

// The address of the web page `page` (e.g. "/budget-share") that opens the link with `token`.
std::string share_page_url(const AppContext &app, std::string_view page, const std::string &token);

// Opens a link for an anonymous caller: the token and password come from the body, else from the
// query's `token` and the X-Share-Password header. `find_sql` ($1 the token hash) answers the live
// link's id and password hash; `open_sql` ($1 the link's id, or its token hash when
// `open_by_token_hash`) counts the view and answers the JSON it shows. Unknown, revoked and
// expired links get one and the same 404. Wrong passwords are limited per link (a growing wait,
// answered 429), and the password is checked on the hashing pool, never on the one serving
// sign-in.
boost::asio::awaitable<FunctionReply> open_share_link(FunctionCall &call, const char *find_sql,
                                                      const char *open_sql,
                                                      bool open_by_token_hash);

} // namespace quelvar::gateway::functions
