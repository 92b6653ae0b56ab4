/*
 * Carries out the account operations as SQL statements on one borrowed connection. The ways to
 * sign in meet in start_session, which stores a session and a hashed refresh token and has
 * session_json sign the access token. Mailed links start in issue_one_time_token and send_mail and
 * come back through consume_one_time_token, which deletes the token as it checks it. User rows are
 * read through load_user, so banned and confirmed mean the same in each operation. refresh_grant
 * wraps its steps in an explicit transaction, because revoking the old token and storing the new
 * one must succeed or fail together.
 */
#include "auth_store.hpp"
#include "../core/text.hpp"

#include "../core/jwt.hpp"
#include "../core/log.hpp"
#include "secrets.hpp"

#include <regex>

namespace quelvar::gateway {

namespace {

// weak_password spells this number out in its message, so the two must change together.
constexpr std::size_t kMinPasswordLength = 6;
constexpr std::size_t kRefreshTokenBytes = 24;
constexpr std::size_t kOneTimeTokenBytes = 32;
// Bound as text and cast with ::interval in the insert, so it must be a valid PostgreSQL interval.
constexpr std::string_view kOneTimeTokenLifetime = "1 hour";

// load_user reads these columns by position: 0 the user JSON, 1 id, 2 email, 3 password hash, 4
// banned, 5 confirmed. A column added in between shifts the rest. The text ends after the table
// alias so that a where clause can be appended. A null banned_until counts as not banned, and a
// profile with status 'disabled' counts as banned. In app_metadata the stored keys override the
// defaults on the left of ||.
constexpr std::string_view kUserColumns = R"SQL(
select json_build_object('id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email,
  'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at, 'phone', '',
  'confirmation_sent_at', u.confirmation_sent_at, 'last_sign_in_at', u.last_sign_in_at,
  'app_metadata', '{"provider":"email","providers":["email"]}'::jsonb || coalesce(u.raw_app_meta_data, '{}'),
  'user_metadata', coalesce(u.raw_user_meta_data, '{}'), 'identities', '[]'::json,
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text,
  u.id::text, u.email, coalesce(u.encrypted_password, ''),
  coalesce(u.banned_until > now(), false) or exists (select 1 from public.profiles p
    where p.id = u.id::text and p.status = 'disabled'), u.email_confirmed_at is not null
from auth.users u )SQL";

// A missing key and a value of another type both give an empty string, so {"email": 5} is handled
// like a body without an email and callers need just one check.
std::string text_field(const nlohmann::json &body, const char *key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

bool valid_email(const std::string &email) {
  // Static, so the pattern is compiled once and not on each request.
  static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  return email.size() <= 254 && std::regex_match(email, pattern);
}

AuthReply weak_password() {
  AuthReply r = AuthReply::fail(http::status::unprocessable_entity, "weak_password",
                                "Password should be at least 6 characters.");
  // to_response merges this object into the error, so the client gets weak_password.reasons next
  // to code, error_code and msg.
  r.body = {{"weak_password", {{"reasons", {"length"}}}}};
  return r;
}

AuthReply db_failure(const PgResult &res, std::string_view what) {
  // This is the free function, not AuthReply::fail. It takes the database's own message, while the
  // reply names just the operation, so SQL details do not reach the client.
  fail(what, res.message());
  return AuthReply::fail(http::status::internal_server_error, "unexpected_failure",
                         "Database error: " + std::string(what));
}

// The amr method of a session opened by a mailed link: a reset link's session may set a new
// password without the current one.
std::string_view sign_in_method(const std::string &link_type) {
  // Types other than exactly "recovery" give "password", so a sign-up link opens an ordinary
  // session.
  return link_type == "recovery" ? "recovery" : "password";
}

// Whether the token's session was opened by a password-reset link.
bool recovery_session(const Claims &claims) {
  // Reads back what session_json wrote: an array of objects with a method. A missing or non-array
  // amr counts as no recovery, and update_user then asks for the current password.
  auto amr = claims.raw.find("amr");
  if (amr == claims.raw.end() || !amr->is_array())
    return false;
  for (const auto &entry : *amr)
    if (entry.is_object() && entry.value("method", "") == "recovery")
      return true;
  return false;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // unsigned char matters: a negative char would be invalid for isalnum and would make c >> 4 a
  // negative index into hex.
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first, then low half: a space is 0x20 and becomes %20, a slash is 0x2F and
      // becomes %2F.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

} // namespace

// where_sql is pasted into the statement, so it must be a constant from this code; the variable
// part goes through key, bound as $1.
AuthStore::UserRow AuthStore::load_user(std::string_view where_sql, const std::string &key) {
  UserRow row;
  auto res = conn_.exec(std::string(kUserColumns) + std::string(where_sql), {key});
  // A failed query, no match and more than one match all leave found false. Callers must test
  // found before they use the other fields.
  if (!res.ok() || res.rows() != 1)
    return row;
  row.found = true;
  row.json = nlohmann::json::parse(res.value(0, 0));
  row.id = res.value(0, 1);
  row.email = res.value(0, 2);
  row.password_hash = res.value(0, 3);
  // PostgreSQL sends booleans in text form as t or f.
  row.banned = res.value(0, 4) == "t";
  row.confirmed = res.value(0, 5) == "t";
  return row;
}

// user must come from a successful load_user: at() throws on the null JSON of an unfilled row.
nlohmann::json AuthStore::session_json(const UserRow &user, const std::string &session_id,
                                       const std::string &refresh_token, std::string_view method) {
  // One clock reading feeds iat, exp, the amr timestamp and expires_at, so they agree: with now
  // 1000 and a lifetime of 3600, the token and the reply both say 4600.
  const auto now = unix_now();
  const auto exp = now + config_.jwt_expiry_seconds;
  // The claims are a snapshot. Metadata changed later shows up in the next token, not in this one.
  // session_id lets get_user and logout find the session this token belongs to.
  nlohmann::json claims = {
      {"aud", "authenticated"},
      {"exp", exp},
      {"iat", now},
      {"iss", config_.issuer},
      {"sub", user.id},
      {"email", user.email},
      {"phone", ""},
      {"app_metadata", user.json.at("app_metadata")},
      {"user_metadata", user.json.at("user_metadata")},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", nlohmann::json::array({{{"method", method}, {"timestamp", now}}})},
      {"session_id", session_id},
      {"is_anonymous", false}};
  return {{"access_token", sign_jwt(claims, config_.jwt_secret)},
          {"token_type", "bearer"},
          {"expires_in", config_.jwt_expiry_seconds},
          {"expires_at", exp},
          {"refresh_token", refresh_token},
          {"user", user.json}};
}

std::optional<nlohmann::json> AuthStore::start_session(const UserRow &user,
                                                       std::string_view method) {
  // The session row comes first, because the refresh token row stores its id.
  auto session = conn_.exec("insert into auth.sessions (id, user_id, created_at, updated_at) "
                            "values (gen_random_uuid(), $1::uuid, now(), now()) returning id::text",
                            {user.id});
  if (!session.ok()) {
    fail("start session", session.message());
    return std::nullopt;
  }
  std::string session_id = session.value(0, 0);
  // The table gets the hash of this token; the clear value goes out in the returned JSON and
  // cannot be read back later.
  std::string token = random_token(kRefreshTokenBytes);
  auto stored =
      conn_.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id, "
                 "revoked, created_at, updated_at) values ($1, $2::uuid, $3::uuid, false, "
                 "now(), now())",
                 {sha256_hex(token), user.id, session_id});
  if (!stored.ok()) {
    fail("store refresh token", stored.message());
    return std::nullopt;
  }
  (void)conn_.exec("update auth.users set last_sign_in_at = now() where id = $1::uuid", {user.id});
  // Reloaded so that the user JSON carries the last_sign_in_at just written. If the reload fails,
  // the older row is good enough to finish the sign-in.
  UserRow fresh = load_user("where u.id = $1::uuid", user.id);
  return session_json(fresh.found ? fresh : user, session_id, token, method);
}

std::string AuthStore::safe_redirect(const std::string &requested, const Config &config) {
  if (requested.empty())
    return config.site_url;
  // rfind with position 0 is a starts-with test. An empty base is ruled out because it is a prefix
  // of every string, so an unset site_url or a stray comma in the list would otherwise match any
  // target.
  auto allowed = [&](const std::string &base) {
    return !base.empty() && requested.rfind(base, 0) == 0;
  };
  if (allowed(config.site_url))
    return requested;
  std::string extra = config.get("ADDITIONAL_REDIRECT_URLS");
  std::size_t start = 0;
  // Walks the comma-separated list. For "a,b" the first round takes "a" and moves start to 2, the
  // second finds no comma, takes "b" and stops. Entries are used as written, so a space after a
  // comma becomes part of the entry.
  while (start <= extra.size()) {
    auto comma = extra.find(',', start);
    std::string base =
        extra.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (allowed(base))
      return requested;
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  // Matches the whole string: http or https, one of the two loopback names, an optional port, then
  // the end or a slash. A longer host name that merely begins with localhost does not match.
  static const std::regex loopback(R"(^https?://(127\.0\.0\.1|localhost)(:[0-9]+)?(/.*)?$)");
  if (std::regex_match(requested, loopback))
    return requested;
  // A refused target is no error for the caller; the user simply lands on the site itself.
  return config.site_url;
}

// Older tokens of the same user and kind are deleted first, so a newer mail replaces the link in
// an earlier one. The kinds are independent: a recovery mail leaves a pending confirmation link
// alone.
std::string AuthStore::issue_one_time_token(const std::string &user_id, const std::string &kind) {
  std::string token = random_token(kOneTimeTokenBytes);
  (void)conn_.exec("delete from auth.one_time_tokens where user_id = $1::uuid and kind = $2",
                   {user_id, kind});
  // The expiry is set with the database's clock, the same one consume_one_time_token compares it
  // with, so clock drift on this host does not matter.
  auto res =
      conn_.exec("insert into auth.one_time_tokens (id, user_id, kind, token_hash, "
                 "created_at, expires_at) values (gen_random_uuid(), $1::uuid, $2, $3, now(), "
                 "now() + $4::interval)",
                 {user_id, kind, sha256_hex(token), std::string(kOneTimeTokenLifetime)});
  if (!res.ok()) {
    fail("one-time token", res.message());
    return {};
  }
  return token;
}

// subject and link go into the HTML unescaped. Callers pass fixed subjects and links whose
// redirect part has been through form_encode; new callers must do likewise.
bool AuthStore::send_mail(const std::string &to, const std::string &subject,
                          const std::string &link, const std::string &kind) {
  // Without an SMTP setting every mail goes to the outbox table.
  std::string html = "<h2>" + subject + "</h2><p><a href=\"" + link + "\">" + subject + "</a></p>";
  std::string text = subject + ": " + link;
  auto res =
      conn_.exec("insert into public.email_outbox (to_address, subject, html, body_text, kind) "
                 "values ($1, $2, $3, $4, $5)",
                 {to, subject, html, text, kind});
  if (!res.ok())
    fail("outbox", res.message());
  return res.ok();
}

AuthReply AuthStore::sign_up(const nlohmann::json &body, const std::string &redirect_to) {
  // Lower-cased here, in password_grant and in recover, so that the exact match on u.email finds
  // the account however the user typed the address.
  std::string email = lower_ascii(text_field(body, "email"));
  std::string password = text_field(body, "password");
  if (!valid_email(email))
    return AuthReply::fail(http::status::bad_request, "validation_failed",
                           "Unable to validate email address: invalid format");
  if (password.size() < kMinPasswordLength)
    return weak_password();
  // contains must come first: operator[] on a const JSON object with a missing key is undefined
  // behaviour. Anything but an object is replaced by an empty one.
  nlohmann::json data =
      body.contains("data") && body["data"].is_object() ? body["data"] : nlohmann::json::object();
  UserRow existing = load_user("where u.email = $1", email);
  // With autoconfirm on, an existing account is refused even if unconfirmed. Otherwise the code
  // below would open a session for a caller who knows nothing but the address.
  if (existing.found && (existing.confirmed || config_.mailer_autoconfirm))
    return AuthReply::fail(http::status::unprocessable_entity, "user_already_exists",
                           "User already registered");
  // An existing unconfirmed account skips the insert and just gets a new link. The password and
  // data of this request are dropped, and those of the first sign-up stay.
  if (!existing.found) {
    // The case expression has no else, so "false" leaves email_confirmed_at null and the account
    // unconfirmed.
    auto res = conn_.exec("insert into auth.users (email, encrypted_password, raw_user_meta_data, "
                          "raw_app_meta_data, email_confirmed_at) values ($1, $2, $3::jsonb, "
                          "'{\"provider\":\"email\",\"providers\":[\"email\"]}'::jsonb, "
                          "case when $4 then now() end)",
                          {email, hash_password(password), data.dump(),
                           config_.mailer_autoconfirm ? "true" : "false"});
    if (!res.ok())
      return db_failure(res, "sign-up");
  }
  // Reads the row for both paths; for a new account this is where its generated id comes from.
  UserRow user = load_user("where u.email = $1", email);
  if (!user.found)
    return AuthReply::fail(http::status::internal_server_error, "unexpected_failure",
                           "sign-up failed");
  if (config_.mailer_autoconfirm) {
    auto session = start_session(user);
    if (!session)
      return AuthReply::fail(http::status::internal_server_error, "unexpected_failure",
                             "session failed");
    return AuthReply::ok(*session);
  }
  std::string token = issue_one_time_token(user.id, "confirmation");
  // type=signup is what consume_one_time_token maps back to the "confirmation" kind stored above.
  // The redirect is checked here and again in verify_link, since the query may have been edited by
  // then.
  std::string link = config_.site_url + "/auth/v1/verify?token=" + token +
                     "&type=signup&redirect_to=" + form_encode(safe_redirect(redirect_to, config_));
  send_mail(email, "Confirm Your Signup", link, "confirmation");
  (void)conn_.exec("update auth.users set confirmation_sent_at = now() where id = $1::uuid",
                   {user.id});
  // Loaded again so that the reply includes confirmation_sent_at. It holds the user without
  // tokens, because the address is not confirmed yet.
  return AuthReply::ok(load_user("where u.id = $1::uuid", user.id).json);
}

AuthReply AuthStore::password_grant(const nlohmann::json &body) {
  std::string email = lower_ascii(text_field(body, "email"));
  std::string password = text_field(body, "password");
  if (email.empty() || password.empty())
    return AuthReply::fail(http::status::bad_request, "validation_failed",
                           "missing email or phone");
  UserRow user = load_user("where u.email = $1", email);
  // The same answer for an unknown e-mail and a wrong password: no account probing.
  if (!user.found || !verify_password(password, user.password_hash))
    return AuthReply::fail(http::status::bad_request, "invalid_credentials",
                           "Invalid login credentials");
  // The confirmed and banned checks follow the password check, so these answers go just to someone
  // who knows the password.
  if (!user.confirmed)
    return AuthReply::fail(http::status::bad_request, "email_not_confirmed", "Email not confirmed");
  if (user.banned)
    return AuthReply::fail(http::status::bad_request, "user_banned", "User is banned");
  auto session = start_session(user);
  if (!session)
    return AuthReply::fail(http::status::internal_server_error, "unexpected_failure",
                           "session failed");
  return AuthReply::ok(*session);
}

AuthReply AuthStore::refresh_grant(const nlohmann::json &body) {
  std::string token = text_field(body, "refresh_token");
  // Shared by an empty token, an unknown one and a user who is gone or banned, so the reply does
  // not say which it was.
  auto not_found = AuthReply::fail(http::status::bad_request, "refresh_token_not_found",
                                   "Invalid Refresh Token: Refresh Token Not Found");
  if (token.empty())
    return not_found;
  // From here on a return needs a COMMIT or ROLLBACK first, or the connection would go back to the
  // pool inside an open transaction.
  if (!conn_.exec("BEGIN").ok())
    return not_found;
  // for update locks the token row. Of two requests with the same token, the second waits for the
  // first to commit, then reads revoked as true and takes the replay branch, so one token cannot
  // yield two successors.
  auto row = conn_.exec("select user_id::text, session_id::text, revoked from auth.refresh_tokens "
                        "where token_hash = $1 for update",
                        {sha256_hex(token)});
  if (!row.ok() || row.rows() != 1) {
    (void)conn_.exec("ROLLBACK");
    return not_found;
  }
  std::string user_id = row.value(0, 0);
  std::string session_id = row.value(0, 1);
  // This branch ends in COMMIT although it reports an error: a ROLLBACK would bring the deleted
  // session back.
  if (row.value(0, 2) == "t") {
    // Invariant 3: a replayed token means it leaked; end the session it belongs to.
    (void)conn_.exec("delete from auth.sessions where id = $1::uuid", {session_id});
    (void)conn_.exec("COMMIT");
    return AuthReply::fail(http::status::bad_request, "refresh_token_already_used",
                           "Invalid Refresh Token: Already Used");
  }
  // Runs on the same connection and so inside the transaction. A ban takes effect here at the
  // latest, when the user next refreshes; the ROLLBACK leaves the token unrevoked.
  UserRow user = load_user("where u.id = $1::uuid", user_id);
  if (!user.found || user.banned) {
    (void)conn_.exec("ROLLBACK");
    return not_found;
  }
  std::string next = random_token(kRefreshTokenBytes);
  auto revoke = conn_.exec("update auth.refresh_tokens set revoked = true, updated_at = now() "
                           "where token_hash = $1",
                           {sha256_hex(token)});
  // The new token stays in the same session and records the hash of the one it replaces as
  // parent_hash.
  auto insert = conn_.exec("insert into auth.refresh_tokens (token_hash, user_id, session_id, "
                           "parent_hash, revoked, created_at, updated_at) values ($1, $2::uuid, "
                           "$3::uuid, $4, false, now(), now())",
                           {sha256_hex(next), user_id, session_id, sha256_hex(token)});
  (void)conn_.exec("update auth.sessions set updated_at = now() where id = $1::uuid", {session_id});
  // The || stops at the first failure, so COMMIT is sent just when both statements succeeded.
  if (!revoke.ok() || !insert.ok() || !conn_.exec("COMMIT").ok()) {
    (void)conn_.exec("ROLLBACK");
    return db_failure(insert.ok() ? revoke : insert, "refresh");
  }
  // No method is passed, so the new token's amr says "password" even if a reset link opened the
  // session. After a refresh, a password change therefore asks for the current password.
  return AuthReply::ok(session_json(user, session_id, next));
}

AuthReply AuthStore::get_user(const Claims &claims) {
  // Looking up the session makes a logout count at once for these calls, although the signed token
  // has not expired. Claims without a session_id skip the check.
  if (!claims.session_id.empty()) {
    auto s = conn_.exec("select 1 from auth.sessions where id = $1::uuid", {claims.session_id});
    // A failed query is answered like a missing session, so a database error does not let the
    // request through.
    if (!s.ok() || s.rows() == 0)
      return AuthReply::fail(http::status::forbidden, "session_not_found",
                             "Session from session_id claim in JWT does not exist");
  }
  UserRow user = load_user("where u.id = $1::uuid", claims.sub);
  if (!user.found)
    return AuthReply::fail(http::status::forbidden, "user_not_found",
                           "User from sub claim in JWT does not exist");
  if (user.banned)
    return AuthReply::fail(http::status::forbidden, "user_banned", "User is banned");
  return AuthReply::ok(user.json);
}

AuthReply AuthStore::update_user(const Claims &claims, const nlohmann::json &body) {
  // Reuses get_user as the gate: the session must still exist and the user must be present and not
  // banned.
  AuthReply current = get_user(claims);
  if (current.status != http::status::ok)
    return current;
  if (body.contains("password")) {
    std::string password = text_field(body, "password");
    if (password.size() < kMinPasswordLength)
      return weak_password();
    // get_user's reply holds just the client's JSON, which leaves out the password hash, so the
    // row is read again.
    UserRow user = load_user("where u.id = $1::uuid", claims.sub);
    // A token alone does not change the password (it may have been taken): the current password
    // comes with it, unless the session was opened by a reset link mailed to the address.
    if (!recovery_session(claims)) {
      // Hides the outer current, which is the reply from get_user. A missing or non-string field
      // is empty and is refused without running the hash.
      std::string current = text_field(body, "current_password");
      if (current.empty() || !verify_password(current, user.password_hash))
        return AuthReply::fail(http::status::bad_request, "current_password_mismatch",
                               "Current password required when setting new password.");
    }
    // Argon2id hashes are salted, so the same password cannot be recognised by comparing hash
    // texts; it has to be verified against the old hash.
    if (verify_password(password, user.password_hash))
      return AuthReply::fail(http::status::unprocessable_entity, "same_password",
                             "New password should be different from the old password.");
    auto res = conn_.exec("update auth.users set encrypted_password = $2, updated_at = now() "
                          "where id = $1::uuid",
                          {claims.sub, hash_password(password)});
    if (!res.ok())
      return db_failure(res, "password change");
    // Every other session ends with its refresh tokens: whoever held one signs in anew.
    auto others = conn_.exec("delete from auth.sessions where user_id = $1::uuid "
                             "and id::text is distinct from nullif($2, '')",
                             {claims.sub, claims.session_id});
    // For a token without a session_id, nullif gives null and each session id is distinct from
    // null, so the delete covers the user's sessions without exception.
    if (!others.ok())
      return db_failure(others, "ending other sessions");
  }
  // Independent of the password part; one request may change both. || merges top-level keys:
  // {"a":1,"b":2} with {"b":3} becomes {"a":1,"b":3}. A nested object is replaced as a whole.
  if (body.contains("data") && body["data"].is_object()) {
    auto res = conn_.exec("update auth.users set raw_user_meta_data = coalesce(raw_user_meta_data, "
                          "'{}') || $2::jsonb, updated_at = now() where id = $1::uuid",
                          {claims.sub, body["data"].dump()});
    if (!res.ok())
      return db_failure(res, "metadata change");
  }
  return AuthReply::ok(load_user("where u.id = $1::uuid", claims.sub).json);
}

AuthReply AuthStore::logout(const Claims &claims, const std::string &scope) {
  PgResult res;
  // "global" ends the user's sessions including this one, "others" spares this one, and any other
  // scope, also an empty one, ends this one alone. Without a session_id that last case deletes
  // nothing.
  if (scope == "global")
    res = conn_.exec("delete from auth.sessions where user_id = $1::uuid", {claims.sub});
  else if (scope == "others")
    res = conn_.exec("delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid",
                     {claims.sub, claims.session_id.empty()
                                      ? std::string("00000000-0000-0000-0000-000000000000")
                                      : claims.session_id});
  else if (!claims.session_id.empty())
    res = conn_.exec("delete from auth.sessions where id = $1::uuid", {claims.session_id});
  AuthReply r;
  r.status = http::status::no_content;
  // A null body makes to_response send an empty response with the 204.
  r.body = nullptr;
  return r;
}

AuthReply AuthStore::recover(const nlohmann::json &body, const std::string &redirect_to) {
  std::string email = lower_ascii(text_field(body, "email"));
  if (!valid_email(email))
    return AuthReply::fail(http::status::bad_request, "validation_failed",
                           "Unable to validate email address: invalid format");
  UserRow user = load_user("where u.email = $1", email);
  // Unknown addresses get the same answer, so the endpoint does not reveal accounts.
  if (user.found) {
    // This token leads back through type=recovery to a session whose amr says "recovery", which is
    // what lets update_user accept a new password without the current one.
    std::string token = issue_one_time_token(user.id, "recovery");
    std::string link =
        config_.site_url + "/auth/v1/verify?token=" + token +
        "&type=recovery&redirect_to=" + form_encode(safe_redirect(redirect_to, config_));
    send_mail(email, "Reset Your Password", link, "recovery");
  }
  // Sent whether or not a user was found, and without any hint of whether a mail was written.
  return AuthReply::ok(nlohmann::json::object());
}

// Expects the SHA-256 hash, not the clear token. On success the reply is just a marker and the
// result is in user; on failure user must not be used.
AuthReply AuthStore::consume_one_time_token(const std::string &token_hash, const std::string &type,
                                            UserRow &user) {
  // "signup" and "email" both stand for the stored kind "confirmation". Other types pass through
  // unchanged, and the next check lets just "recovery" by.
  std::string kind = type == "signup" || type == "email" ? "confirmation" : type;
  if (kind != "confirmation" && kind != "recovery")
    return AuthReply::fail(http::status::bad_request, "validation_failed",
                           "Unsupported verification type");
  // Deleting and reading in one statement makes the token single-use: of two simultaneous
  // requests, one gets the row and the other gets none. An expired token is deleted as well.
  auto res = conn_.exec("delete from auth.one_time_tokens where token_hash = $1 and kind = $2 "
                        "returning user_id::text, expires_at > now()",
                        {token_hash, kind});
  // Column 1 is the expiry test. An unknown, a used and an expired token share one answer.
  if (!res.ok() || res.rows() != 1 || res.value(0, 1) != "t")
    return AuthReply::fail(http::status::forbidden, "otp_expired",
                           "Email link is invalid or has expired");
  (void)conn_.exec("update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) "
                   "where id = $1::uuid",
                   {res.value(0, 0)});
  // Loaded after the update, so the row already shows the address as confirmed. A recovery link
  // confirms it too, since it was mailed there; coalesce keeps an earlier confirmation time.
  user = load_user("where u.id = $1::uuid", res.value(0, 0));
  if (!user.found || user.banned)
    return AuthReply::fail(http::status::forbidden, "otp_expired",
                           "Email link is invalid or has expired");
  return AuthReply::ok(nullptr);
}

AuthReply AuthStore::verify_link(const std::string &token, const std::string &type,
                                 const std::string &redirect_to) {
  // Worked out before the token is checked, because failures are also reported by redirect: a
  // person in a browser should land on a page, not on JSON.
  std::string target = safe_redirect(redirect_to, config_);
  UserRow user;
  AuthReply check = consume_one_time_token(sha256_hex(token), type, user);
  // The details go behind the #, a part of the URL browsers do not send to the server. The message
  // contains spaces and is encoded; the error codes are plain identifiers and go in as they are.
  if (check.status != http::status::ok)
    return AuthReply::redirect(target + "#error=access_denied&error_code=" + check.error_code +
                               "&error_description=" + form_encode(check.message));
  auto session = start_session(user, sign_in_method(type));
  if (!session)
    return AuthReply::redirect(target + "#error=server_error");
  const auto &s = *session;
  // The field names must match those session_json writes; the two expiry values are numbers there
  // and become text here.
  return AuthReply::redirect(target + "#access_token=" + s["access_token"].get<std::string>() +
                             "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                             "&expires_in=" + std::to_string(s["expires_in"].get<std::int64_t>()) +
                             "&refresh_token=" + s["refresh_token"].get<std::string>() +
                             "&token_type=bearer&type=" + form_encode(type));
}

AuthReply AuthStore::verify_otp(const nlohmann::json &body) {
  std::string type = text_field(body, "type");
  std::string hash = text_field(body, "token_hash");
  // token_hash takes precedence; token is looked at just when it is missing or empty.
  if (hash.empty()) {
    std::string token = text_field(body, "token");
    if (token.empty())
      return AuthReply::fail(http::status::bad_request, "validation_failed",
                             "Verify requires a token or a token hash");
    hash = sha256_hex(token);
  } else {
    // The e-mail link carries the clear token; token_hash callers send it as they got it.
    hash = sha256_hex(hash);
  }
  UserRow user;
  AuthReply check = consume_one_time_token(hash, type, user);
  if (check.status != http::status::ok)
    return check;
  // type was accepted by consume_one_time_token, so it is signup, email, confirmation or recovery
  // here; just the last opens a session that may reset the password.
  auto session = start_session(user, sign_in_method(type));
  if (!session)
    return AuthReply::fail(http::status::internal_server_error, "unexpected_failure",
                           "session failed");
  return AuthReply::ok(*session);
}

} // namespace quelvar::gateway
