// Indexed single-row reads under row-level security: through the gateway (HTTP keep-alive,
// `concurrency` clients) against the same statements run directly over libpq (`concurrency`
// connections, the same role and claims set-up the gateway does). Prints both rates and the
// ratio; the baseline is measured in the same run.
#include "core/config.hpp"
#include "core/jwt.hpp"
#include "core/pg.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace quelvar::gateway;
using Clock = std::chrono::steady_clock;

namespace {

http::response<http::string_body> call(const Config &cfg, http::verb verb,
                                       const std::string &target, const std::string &token,
                                       const std::string &body) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), cfg.port));
  http::request<http::string_body> req{verb, target, 11};
  req.set("apikey", cfg.anon_key);
  req.set(http::field::authorization, "Bearer " + token);
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(stream, buf, res);
  return res;
}

asio::awaitable<void> http_client(const Config &cfg, std::string target, std::string token,
                                  Clock::time_point end, std::atomic<long> &done) {
  auto ex = co_await asio::this_coro::executor;
  beast::tcp_stream stream(ex);
  co_await stream.async_connect(
      asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), cfg.port), asio::use_awaitable);
  http::request<http::string_body> req{http::verb::get, target, 11};
  req.set("apikey", cfg.anon_key);
  req.set(http::field::authorization, "Bearer " + token);
  req.keep_alive(true);
  beast::flat_buffer buf;
  while (Clock::now() < end) {
    co_await http::async_write(stream, req, asio::use_awaitable);
    http::response<http::string_body> res;
    co_await http::async_read(stream, buf, res, asio::use_awaitable);
    if (res.result() != http::status::ok || res.body().size() < 10) {
      std::cerr << "unexpected answer " << res.result_int() << " " << res.body() << "\n";
      co_return;
    }
    ++done;
  }
}

} // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int concurrency = argc > 2 ? std::atoi(argv[2]) : 32;
  const char *var = std::getenv("QUELVAR_VAR");
  const Config cfg = Config::load(std::string(var ? var : "var") + "/backend.env");

  // A fresh user who owns one artist: the row each read fetches through its RLS policy.
  std::mt19937_64 rng(std::random_device{}());
  std::string email = "bench-" + std::to_string(rng()) + "@bench.test";
  auto signup = call(cfg, http::verb::post, "/auth/v1/signup", cfg.anon_key,
                     nlohmann::json{{"email", email}, {"password", "bench-pass-1"}}.dump());
  auto session = nlohmann::json::parse(signup.body());
  std::string token = session.at("access_token");
  std::string artist_id = "bench-" + std::to_string(rng());
  auto created =
      call(cfg, http::verb::post, "/rest/v1/artists", token,
           nlohmann::json{{"id", artist_id}, {"name", "Bench " + artist_id}, {"owner_email", email}}
               .dump());
  // return=minimal: the row is checked by the insert policy only (its read policy looks the
  // artist up by id, which the inserting statement itself cannot see yet).
  if (created.result() != http::status::created) {
    std::cerr << "cannot create the benchmark row: " << created.body() << "\n";
    return 1;
  }
  const std::string target = "/rest/v1/artists?select=*&id=eq." + artist_id;

  // Through the gateway.
  std::atomic<long> via_gateway{0};
  {
    asio::io_context io;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < concurrency; ++i)
      asio::co_spawn(io, http_client(cfg, target, token, end, via_gateway), asio::detached);
    io.run();
  }

  // Directly over libpq, with the gateway's transaction set-up.
  auto verdict = verify_jwt(token, cfg.jwt_secret, unix_now());
  auto claims = claims_from_payload(verdict.payload).value();
  std::atomic<long> direct{0};
  {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < concurrency; ++i) {
      threads.emplace_back([&] {
        PgConn conn(cfg.db_url);
        while (Clock::now() < end) {
          conn.exec("BEGIN");
          conn.exec("SET LOCAL ROLE authenticated");
          conn.exec("select set_config('request.jwt.claims', $1, true), "
                    "set_config('request.jwt.claim.sub', $2, true), "
                    "set_config('request.jwt.claim.role', $3, true), "
                    "set_config('request.jwt.claim.email', $4, true)",
                    {claims.raw.dump(), claims.sub, claims.role, claims.email});
          auto r = conn.exec(
              "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select _t0.* from "
              "public.\"artists\" _t0 where (_t0.\"id\" = $1) limit 1000 offset 0) _r",
              {artist_id});
          conn.exec("ROLLBACK");
          if (r.ok() && r.value(0, 1) == "1")
            ++direct;
        }
      });
    }
    for (auto &t : threads)
      t.join();
  }
  double g = static_cast<double>(via_gateway) / seconds;
  double d = static_cast<double>(direct) / seconds;
  std::cout << "concurrency " << concurrency << ", " << seconds << " s each\n"
            << "gateway (HTTP, RLS):  " << static_cast<long>(g) << " req/s\n"
            << "libpq direct (RLS):   " << static_cast<long>(d) << " req/s\n"
            << "ratio gateway/direct: " << (d > 0 ? g / d : 0.0) << "\n";
  return 0;
}
