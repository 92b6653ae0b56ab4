// The gateway against its floor, measured in the same run and repeated (`runs`, at least 3):
//  1. indexed single-row reads under row-level security at 8 and 32 clients: through the
//     gateway (HTTP keep-alive) vs the same statements over libpq, pipelined the way the
//     gateway sends them (BEGIN, role, claims, query, COMMIT in one round trip), one
//     connection per client;
//  2. one client listing 1,000 rows: through the gateway vs the same SELECT over libpq as the
//     same user.
// Prints every run, then the min and median of each ratio. A run whose gateway or libpq side
// saw an unexpected answer is dropped.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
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

// The statement set one gateway request sends, as a libpq pipeline.
std::vector<PgResult> pipelined(const PgConn &conn, const Claims &claims, const std::string &sql,
                                const std::vector<PgParam> &params) {
  const std::vector<PgParam> claim_values{claims.raw.dump(), claims.sub, claims.role, claims.email};
  return conn.exec_pipeline({{"BEGIN"},
                             {"SET LOCAL ROLE authenticated"},
                             {"select set_config('request.jwt.claims', $1, true), "
                              "set_config('request.jwt.claim.sub', $2, true), "
                              "set_config('request.jwt.claim.role', $3, true), "
                              "set_config('request.jwt.claim.email', $4, true)",
                              &claim_values},
                             {sql, &params},
                             {"COMMIT"}});
}

std::string rows_sql(const std::string &where) {
  return "select coalesce(json_agg(_r), '[]'::json)::text, count(*) from (select _t0.* from "
         "public.\"artists\" _t0" +
         where + " limit 1000 offset 0) _r";
}

// Requests per second through the gateway with `clients` keep-alive clients; -1 when a client
// saw an unexpected answer.
double gateway_rate(const Config &cfg, const std::string &target, const std::string &token,
                    int clients, int seconds) {
  std::atomic<long> done{0};
  asio::io_context io;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < clients; ++i)
    asio::co_spawn(io, http_client(cfg, target, token, end, done), asio::detached);
  const auto start = Clock::now();
  io.run();
  if (Clock::now() < end)
    return -1; // a client stopped early
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// As gateway_rate, but each client on a thread of its own with blocking calls, the way the
// libpq floor runs its clients: one loaded bench thread cannot then cap the gateway's figure.
double gateway_rate_threaded(const Config &cfg, const std::string &target, const std::string &token,
                             int clients, int seconds) {
  std::atomic<long> done{0};
  std::atomic<bool> bad{false};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), cfg.port));
        http::request<http::string_body> req{http::verb::get, target, 11};
        req.set("apikey", cfg.anon_key);
        req.set(http::field::authorization, "Bearer " + token);
        req.keep_alive(true);
        beast::flat_buffer buf;
        while (Clock::now() < end) {
          http::write(stream, req);
          http::response<http::string_body> res;
          http::read(stream, buf, res);
          if (res.result() != http::status::ok || res.body().size() < 10) {
            std::cerr << "unexpected answer " << res.result_int() << " " << res.body() << "\n";
            bad = true;
            return;
          }
          ++done;
        }
      } catch (const std::exception &e) {
        std::cerr << "client failed: " << e.what() << "\n";
        bad = true;
      }
    });
  }
  for (auto &t : threads)
    t.join();
  if (bad)
    return -1;
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

double libpq_rate(const Config &cfg, const Claims &claims, const std::string &sql,
                  const std::vector<PgParam> &params, long expect_rows, int clients, int seconds) {
  std::atomic<long> done{0};
  std::atomic<bool> bad{false};
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      PgConn conn(cfg.db_url);
      while (Clock::now() < end) {
        auto r = pipelined(conn, claims, sql, params);
        if (!r[3].ok() || !r[4].ok() || std::stol(r[3].value(0, 1)) != expect_rows) {
          bad = true;
          return;
        }
        ++done;
      }
    });
  }
  for (auto &t : threads)
    t.join();
  if (bad)
    return -1;
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// The machine's load averages (1, 5, 15 minutes), printed beside every run.
std::string load_averages() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  std::ostringstream out;
  out << one << " " << five << " " << fifteen;
  return out.str();
}

struct Series {
  std::string name;
  std::vector<double> ratios;
  void print() const {
    if (ratios.empty()) {
      std::cout << name << ": no valid run\n";
      return;
    }
    auto sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::cout << name << ": min " << sorted.front() << ", median " << sorted[sorted.size() / 2]
              << " (" << sorted.size() << " valid runs)\n";
  }
};

} // namespace

int main(int argc, char **argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int runs = std::max(3, argc > 2 ? std::atoi(argv[2]) : 3);
  const char *var = std::getenv("QUELVAR_VAR");
  const Config cfg = Config::load(std::string(var ? var : "var") + "/backend.env");

  // A fresh user who owns 1,000 artists: one is the single-row read, all are the list.
  std::mt19937_64 rng(std::random_device{}());
  const std::string email = "bench-" + std::to_string(rng()) + "@bench.test";
  auto signup = call(cfg, http::verb::post, "/auth/v1/signup", cfg.anon_key,
                     nlohmann::json{{"email", email}, {"password", "bench-pass-1"}}.dump());
  const std::string token = nlohmann::json::parse(signup.body()).at("access_token");
  const std::string prefix = "bench-" + std::to_string(rng()) + "-";
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 0; i < 1000; ++i)
    rows.push_back({{"id", prefix + std::to_string(i)},
                    {"name", "Bench " + prefix + std::to_string(i)},
                    {"owner_email", email}});
  // return=minimal: the rows are checked by the insert policy only.
  auto created = call(cfg, http::verb::post, "/rest/v1/artists", token, rows.dump());
  if (created.result() != http::status::created) {
    std::cerr << "cannot create the benchmark rows: " << created.body() << "\n";
    return 1;
  }
  const std::string one_id = prefix + "0";
  const auto claims =
      claims_from_payload(verify_jwt(token, cfg.jwt_secret, unix_now()).payload).value();

  Series single8{"single-row read, 8 clients, gateway/libpq", {}};
  Series single32{"single-row read, 32 clients, gateway/libpq", {}};
  Series threaded8{"single-row read, 8 clients on 8 bench threads, gateway/libpq", {}};
  Series threaded32{"single-row read, 32 clients on 32 bench threads, gateway/libpq", {}};
  Series list{"1,000-row list, 1 client, gateway time/libpq time", {}};
  std::vector<double> rate32;
  std::vector<double> threaded_rate32;
  const std::string one_target = "/rest/v1/artists?select=*&id=eq." + one_id;
  for (int run = 1; run <= runs; ++run) {
    std::cout << "run " << run << ", load " << load_averages() << "\n";
    for (const int clients : {8, 32}) {
      // The gateway's clients on one bench thread (as the figures before), then on a thread
      // each, as the floor's; the floor between them, so load drifting during the run touches
      // both kinds alike.
      const double g = gateway_rate(cfg, one_target, token, clients, seconds);
      const double d = libpq_rate(cfg, claims, rows_sql(" where (_t0.\"id\" = $1)"), {one_id}, 1,
                                  clients, seconds);
      const double t = gateway_rate_threaded(cfg, one_target, token, clients, seconds);
      std::cout << "run " << run << ", " << clients << " clients: gateway " << static_cast<long>(g)
                << " req/s (one bench thread), " << static_cast<long>(t)
                << " req/s (a thread per client), libpq pipelined " << static_cast<long>(d)
                << " req/s";
      if (d <= 0 || (g <= 0 && t <= 0)) {
        std::cout << " (dropped)\n";
        continue;
      }
      if (g > 0) {
        std::cout << ", ratio " << g / d;
        (clients == 8 ? single8 : single32).ratios.push_back(g / d);
        if (clients == 32)
          rate32.push_back(g);
      }
      if (t > 0) {
        std::cout << ", threaded ratio " << t / d;
        (clients == 8 ? threaded8 : threaded32).ratios.push_back(t / d);
        if (clients == 32)
          threaded_rate32.push_back(t);
      }
      std::cout << "\n";
    }
    const double gl = gateway_rate(cfg, "/rest/v1/artists?select=*", token, 1, seconds);
    const double dl = libpq_rate(cfg, claims, rows_sql(""), {}, 1000, 1, seconds);
    std::cout << "run " << run << ", list: gateway " << (gl > 0 ? 1000.0 / gl : 0)
              << " ms/read, libpq " << (dl > 0 ? 1000.0 / dl : 0) << " ms/read";
    if (gl <= 0 || dl <= 0) {
      std::cout << " (dropped)\n";
      continue;
    }
    std::cout << ", ratio " << dl / gl << "\n";
    list.ratios.push_back(dl / gl);
  }
  std::cout << "load at the end " << load_averages() << "\n";
  single8.print();
  single32.print();
  threaded8.print();
  threaded32.print();
  list.print();
  Series r32{"gateway req/s at 32 clients (one bench thread)", rate32};
  r32.print();
  Series t32{"gateway req/s at 32 clients (a bench thread each)", threaded_rate32};
  t32.print();
  std::cout << "goals: single-row ratios >= 0.5, >= 5,000 req/s at 32 clients, list <= 1.5\n";
  return 0;
}
