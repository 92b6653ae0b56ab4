/*
 * Turns a KEY=value settings file into a Config. load reads the file, hands its text to parse and
 * then refuses settings the gateway cannot run without; parse itself makes no such check. Inside
 * parse, file lines fill the values map, the environment then replaces some entries, and only
 * after that are the typed fields read from the map through get and to_size.
 */
#include "config.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quelvar::gateway {

namespace {

// Trimming '\r' as well lets files with Windows line ends parse the same way.
std::string trim_line(std::string_view s) { return std::string(trim(s, " \t\r")); }

// The whole text must be a number: "10k" stops after two of three characters and gives the
// fallback. So do zero and empty text, the latter through the exception stoull throws.
std::size_t to_size(const std::string &text, std::size_t fallback) {
  try {
    std::size_t used = 0;
    auto v = std::stoull(text, &used);
    return used == text.size() && v > 0 ? static_cast<std::size_t>(v) : fallback;
  } catch (const std::exception &) {
    return fallback;
  }
}

// Settings a process environment may override (ports chosen by the start script).
constexpr const char *env_overrides[] = {"QUELVAR_GATEWAY_PORT", "QUELVAR_VAR", "WEB_DIST",
                                         "DB_URL", "GATEWAY_DB_URL"};

} // namespace

Config Config::parse(const std::string &text) {
  Config cfg;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim_line(line);
    if (line.empty() || line[0] == '#')
      continue;
    if (line.rfind("export ", 0) == 0)
      line = trim_line(line.substr(7));
    // Splits at the first '=', so a value may itself contain more, as in a URL's query.
    auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    std::string key = trim_line(line.substr(0, eq));
    std::string value = trim_line(line.substr(eq + 1));
    // The length check keeps a lone quote character from being taken as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // When a key is repeated, its last line wins.
    cfg.values[key] = value;
  }
  for (const char *key : env_overrides) {
    // An environment variable that is set but empty leaves the file's value in place.
    if (const char *v = std::getenv(key); v != nullptr && *v != '\0')
      cfg.values[key] = v;
  }
  // Must come before site_url and issuer, whose defaults contain the port.
  cfg.port = static_cast<std::uint16_t>(to_size(cfg.get("QUELVAR_GATEWAY_PORT"), 54321));
  cfg.bind_address = cfg.get("GATEWAY_BIND", "127.0.0.1");
  cfg.db_url = cfg.get("DB_URL");
  cfg.gateway_db_url = cfg.get("GATEWAY_DB_URL");
  cfg.jwt_secret = cfg.get("JWT_SECRET");
  cfg.anon_key = cfg.get("ANON_KEY");
  cfg.service_role_key = cfg.get("SERVICE_ROLE_KEY");
  cfg.storage_signing_key = cfg.get("STORAGE_SIGNING_KEY");
  cfg.var_dir = cfg.get("QUELVAR_VAR");
  cfg.web_dist = cfg.get("WEB_DIST");
  cfg.site_url = cfg.get("SITE_URL", "http://127.0.0.1:" + std::to_string(cfg.port));
  cfg.issuer = cfg.get("JWT_ISSUER", "http://127.0.0.1:" + std::to_string(cfg.port) + "/auth/v1");
  cfg.max_body_bytes = to_size(cfg.get("MAX_BODY_BYTES"), kDefaultMaxBodyBytes);
  cfg.row_cap = to_size(cfg.get("DB_MAX_ROWS"), kDefaultRowCap);
  // to_size gives 0 only as this fallback, so 0 here means no usable setting, and the size is
  // taken from the machine.
  cfg.pool_size = to_size(cfg.get("DB_POOL_SIZE"), 0);
  if (cfg.pool_size == 0)
    cfg.pool_size = machine_pool_size();
  cfg.connection_budget = to_size(cfg.get("DB_CONNECTIONS"), kDefaultConnectionBudget);
  cfg.idle_seconds = to_size(cfg.get("DB_IDLE_SECONDS"), kDefaultIdleSeconds);
  cfg.http_threads = to_size(cfg.get("HTTP_THREADS"), 0);
  if (cfg.http_threads == 0)
    cfg.http_threads = machine_http_threads();
  cfg.jwt_expiry_seconds =
      static_cast<std::int64_t>(to_size(cfg.get("JWT_EXPIRY"), kDefaultJwtExpirySeconds));
  // Stays on unless the value is exactly "false"; "0" or "False" does not turn it off.
  cfg.mailer_autoconfirm = cfg.get("MAILER_AUTOCONFIRM", "true") != "false";
  return cfg;
}

std::size_t machine_pool_size() {
  const std::size_t threads = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; the clamp then gives
  // kMinPoolSize.
  return std::clamp(threads * kPoolPerHardwareThread, kMinPoolSize, kMaxPoolSize);
}

std::size_t machine_http_threads() {
  const std::size_t threads = std::thread::hardware_concurrency();
  // Half the hardware threads, at least one: a single thread halves to 0 and is raised to 1.
  return std::clamp<std::size_t>(threads / 2, 1, kMaxHttpThreads);
}

Config Config::load(const std::filesystem::path &env_file) {
  std::ifstream in(env_file);
  if (!in)
    throw std::runtime_error("cannot read settings file " + env_file.string());
  std::stringstream text;
  text << in.rdbuf();
  Config cfg = parse(text.str());
  if (cfg.jwt_secret.size() < 32)
    throw std::runtime_error("settings file " + env_file.string() +
                             " lacks a JWT_SECRET of at least 32 characters");
  // The privileged pools connect as the gateway's own login, never as the schema's owner.
  if (cfg.gateway_db_url.empty())
    throw std::runtime_error("settings file " + env_file.string() +
                             " lacks GATEWAY_DB_URL (scripts/backend.sh init writes it)");
  return cfg;
}

// An empty value counts as missing, so a line such as "SITE_URL=" still yields the default.
std::string Config::get(const std::string &key, const std::string &fallback) const {
  auto it = values.find(key);
  return it == values.end() || it->second.empty() ? fallback : it->second;
}

} // namespace quelvar::gateway
