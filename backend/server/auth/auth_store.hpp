#pragma once

#include "../core/claims.hpp"
#include "../core/config.hpp"
#include "../core/pg.hpp"
#include "auth_reply.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quelvar::gateway {

// Account operations on the auth tables, run on an admin-pool worker with the privileged login.
// Each returns the reply to send; none throws for an expected failure.
//
// Invariant 2: passwords are stored only as Argon2id hashes; refresh and one-time tokens only
// as SHA-256 hashes. The clear values exist only in the reply to their owner.
// Invariant 3: a refresh token is used once. Presenting a revoked one ends its whole session.
class AuthStore {
public:
  AuthStore(PgConn &conn, const Config &config) : conn_(conn), config_(config) {}

  AuthReply sign_up(const nlohmann::json &body, const std::string &redirect_to);
  AuthReply password_grant(const nlohmann::json &body);
  AuthReply refresh_grant(const nlohmann::json &body);
  AuthReply get_user(const Claims &claims);
  AuthReply update_user(const Claims &claims, const nlohmann::json &body);
  AuthReply logout(const Claims &claims, const std::string &scope);
  AuthReply recover(const nlohmann::json &body, const std::string &redirect_to);
  // GET verify (e-mail link): a redirect carrying the session in the fragment.
  AuthReply verify_link(const std::string &token, const std::string &type,
                        const std::string &redirect_to);
  // POST verify (token_hash or token + email): the session as JSON.
  AuthReply verify_otp(const nlohmann::json &body);

  // The redirect target when it is allowed (SITE_URL, ADDITIONAL_REDIRECT_URLS, loopback),
  // else SITE_URL: links in e-mails must not send users to arbitrary sites.
  static std::string safe_redirect(const std::string &requested, const Config &config);

private:
  struct UserRow {
    bool found = false;
    std::string id;
    std::string email;
    std::string password_hash;
    bool banned = false;
    bool confirmed = false;
    nlohmann::json json; // the user object as the client expects it
  };
  UserRow load_user(std::string_view where_sql, const std::string &key);
  // Creates a session and its first refresh token, returns the session JSON.
  // `method` is the sign-in method the token's amr claim names ("recovery" for a session opened
  // by a password-reset link, which may set a new password without the current one).
  std::optional<nlohmann::json> start_session(const UserRow &user,
                                              std::string_view method = "password");
  nlohmann::json session_json(const UserRow &user, const std::string &session_id,
                              const std::string &refresh_token,
                              std::string_view method = "password");
  std::string issue_one_time_token(const std::string &user_id, const std::string &kind);
  bool send_mail(const std::string &to, const std::string &subject, const std::string &link,
                 const std::string &kind);
  AuthReply consume_one_time_token(const std::string &token_hash, const std::string &type,
                                   UserRow &user);

  PgConn &conn_;
  const Config &config_;
};

} // namespace quelvar::gateway
