// Shared core header: gateway settings, loaded once at start from $QUELVAR_VAR/backend.env
// (KEY=VALUE lines written by scripts/backend.sh init). Immutable after load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quelvar::gateway {

// Defaults of the limits a deployment may override in backend.env.
inline constexpr std::size_t kDefaultMaxBodyBytes = 8 * 1024 * 1024; // MAX_BODY_BYTES
inline constexpr std::size_t kDefaultRowCap = 1000;                  // DB_MAX_ROWS
// DB_POOL_SIZE unset, 0 or "auto": connections (and worker threads) per hardware thread, within
// these bounds. Each request holds a connection only for its one round trip, so a few per core
// keep the cores busy while others wait on the network.
inline constexpr std::size_t kPoolPerHardwareThread = 2;
inline constexpr std::size_t kMinPoolSize = 4;
inline constexpr std::size_t kMaxPoolSize = 64;
inline constexpr std::int64_t kDefaultJwtExpirySeconds = 3600; // JWT_EXPIRY
// DB_CONNECTIONS: every database connection of one gateway together. Three gateways at the
// default fit PostgreSQL's default 100 connections less the 3 kept for superusers, with room
// left for migrations and a psql session.
inline constexpr std::size_t kDefaultConnectionBudget = 30;
// DB_IDLE_SECONDS: a pooled connection unused this long is closed (0 keeps them).
inline constexpr std::size_t kDefaultIdleSeconds = 60;
// HTTP_THREADS unset, 0 or "auto": one thread reading and answering HTTP per two hardware
// threads, within these bounds; the rest of the machine runs the pools and the database.
inline constexpr std::size_t kMaxHttpThreads = 8;

// The pool size for this machine (see kPoolPerHardwareThread).
std::size_t machine_pool_size();
// The HTTP thread count for this machine (see kMaxHttpThreads).
std::size_t machine_http_threads();

class Config {
public:
  // Reads a backend.env file; throws std::runtime_error naming the file when it cannot be read
  // or lacks JWT_SECRET or GATEWAY_DB_URL.
  static Config load(const std::filesystem::path &env_file);
  // Parses KEY=VALUE text (comments '#', optional quotes, `export ` prefix).
  static Config parse(const std::string &text);

  std::string bind_address = "127.0.0.1";
  std::uint16_t port = 54321;      // QUELVAR_GATEWAY_PORT
  std::string db_url;              // DB_URL: login `authenticator` (per-request work)
  std::string gateway_db_url;      // GATEWAY_DB_URL: login `quelvar_gateway` (auth, catalogue)
  std::string jwt_secret;          // JWT_SECRET
  std::string anon_key;            // ANON_KEY
  std::string service_role_key;    // SERVICE_ROLE_KEY
  std::string storage_signing_key; // STORAGE_SIGNING_KEY
  std::string site_url;            // SITE_URL: default redirect for e-mail links
  std::string issuer;              // JWT `iss`; <public url>/auth/v1
  std::filesystem::path var_dir;   // QUELVAR_VAR
  std::filesystem::path web_dist;  // WEB_DIST: built front end served at '/'
  std::size_t max_body_bytes = kDefaultMaxBodyBytes;
  std::size_t row_cap = kDefaultRowCap;
  std::size_t pool_size = machine_pool_size(); // DB_POOL_SIZE: bounds the REST pool's workers
  std::size_t connection_budget = kDefaultConnectionBudget;
  std::size_t idle_seconds = kDefaultIdleSeconds;
  std::size_t http_threads = machine_http_threads();
  std::int64_t jwt_expiry_seconds = kDefaultJwtExpirySeconds;
  bool mailer_autoconfirm = true; // MAILER_AUTOCONFIRM: false sends confirmation mail

  // Every key of the file (and the environment overrides), for modules' own settings.
  std::map<std::string, std::string> values;
  std::string get(const std::string &key, const std::string &fallback = "") const;
};

} // namespace quelvar::gateway
