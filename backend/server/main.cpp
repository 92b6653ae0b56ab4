// quelvar-gateway: the local backend's HTTP gateway. Reads $QUELVAR_VAR/backend.env (or the file
// given with --env), serves /auth/v1, /rest/v1, the other modules and the built front end.
#include "auth/auth_routes.hpp"
#include "core/app_context.hpp"
#include "core/config.hpp"
#include "core/db_pool.hpp"
#include "core/log.hpp"
#include "core/router.hpp"
#include "http/server.hpp"
#include "rest/catalogue.hpp"
#include "rest/catalogue_cache.hpp"
#include "rest/rest_routes.hpp"

#if !defined(QUELVAR_GATEWAY_CORE_ONLY) && __has_include("storage/storage_routes.hpp")
#include "storage/storage_routes.hpp"
#define QUELVAR_HAS_STORAGE 1
#endif
#if !defined(QUELVAR_GATEWAY_CORE_ONLY) && __has_include("functions/function_routes.hpp")
#include "functions/function_routes.hpp"
#define QUELVAR_HAS_FUNCTIONS 1
#endif
#if !defined(QUELVAR_GATEWAY_CORE_ONLY) && __has_include("realtime/realtime_routes.hpp")
#include "realtime/realtime_routes.hpp"
#define QUELVAR_HAS_REALTIME 1
#endif

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One Argon2id check at a time (each takes a core and 64 MiB), a few more waiting; beyond that
// a caller is told the server is busy rather than kept waiting.
constexpr std::size_t kHashingThreads = 1;
constexpr std::size_t kHashingJobs = 8;
// Outside calls mostly wait on the network, so more of them may run at once.
constexpr std::size_t kOutsideThreads = 8;
constexpr std::size_t kOutsideJobs = 64;

std::filesystem::path env_file_from(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--env")
      return argv[i + 1];
  const char *var = std::getenv("QUELVAR_VAR");
  return std::filesystem::path(var != nullptr && *var != '\0' ? var : "var") / "backend.env";
}

// The threads that read and answer plain HTTP, one io_context each. start() returns the guard
// that stops and joins them; declared after the server, it ends them on every way out of main
// before anything their sessions use is destroyed.
class HttpThreads {
public:
  explicit HttpThreads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
  }
  HttpThreads(const HttpThreads &) = delete;
  HttpThreads &operator=(const HttpThreads &) = delete;

  struct Running {
    explicit Running(HttpThreads &owner) : threads(owner) {}
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    ~Running() { threads.stop(); }
    HttpThreads &threads;
  };

  std::vector<boost::asio::io_context *> contexts() const {
    std::vector<boost::asio::io_context *> out;
    for (const auto &ctx : contexts_)
      out.push_back(ctx.get());
    return out;
  }
  [[nodiscard]] Running start() {
    for (const auto &ctx : contexts_)
      threads_.emplace_back([ctx = ctx.get()] {
        auto busy = boost::asio::make_work_guard(*ctx);
        ctx->run();
      });
    return Running(*this);
  }

private:
  void stop() {
    for (const auto &ctx : contexts_)
      ctx->stop();
    for (auto &t : threads_)
      t.join();
    threads_.clear();
  }

  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<std::thread> threads_;
};

} // namespace

int main(int argc, char **argv) {
  using namespace quelvar::gateway;
  namespace asio = boost::asio;
  try {
    const Config config = Config::load(env_file_from(argc, argv));
    asio::io_context io(1); // the network thread: accepting, realtime, signals
    // Declared before the pools so that the contexts outlive the pools' workers, which post
    // results back to them.
    HttpThreads http(config.http_threads);
    // Every connection of this gateway together stays within DB_CONNECTIONS. REST statements
    // run on their HTTP thread's own connections; beyond them (slow statements holding them
    // all) on the pool's workers.
    const ConnectionPlan plan =
        plan_connections(config.connection_budget, config.pool_size, config.http_threads);
    const std::chrono::seconds idle(config.idle_seconds);
    DbPool db(config.db_url, plan.rest_pool, idle);
    db.attach(http.contexts(), plan.per_thread);
    DbPool admin(config.gateway_db_url, plan.admin, idle);
    DbPool service(config.gateway_db_url, plan.service, idle);
    for (DbPool *pool : {&db, &admin, &service})
      pool->start_closing_idle(io);
    BoundedPool hashing(kHashingThreads, kHashingJobs);
    BoundedPool outside(kOutsideThreads, kOutsideJobs);
    CatalogueCache catalogue(admin);
    catalogue.reload_now();
    catalogue.start_listening();

    AppContext app{io,
                   config,
                   db,
                   admin,
                   service,
                   hashing,
                   outside,
                   [&catalogue] { return catalogue.current(); },
                   [&catalogue] { catalogue.request_reload(); }};
    Router router;
    register_auth_routes(router, app);
    register_rest_routes(router, app);
#ifdef QUELVAR_HAS_STORAGE
    register_storage_routes(router, app);
#endif
#ifdef QUELVAR_HAS_FUNCTIONS
    register_function_routes(router, app);
#endif
#ifdef QUELVAR_HAS_REALTIME
    register_realtime_routes(router, app);
#endif

    Server server(app, router, http.contexts());
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address(config.bind_address), config.port);
    asio::ip::tcp::acceptor acceptor(io, endpoint);
    asio::co_spawn(io, server.listen(std::move(acceptor)), asio::detached);

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code &, int) { io.stop(); });
    asio::signal_set reload(io, SIGHUP);
    std::function<void(const boost::system::error_code &, int)> on_hup =
        [&](const boost::system::error_code &ec, int) {
          if (ec)
            return;
          catalogue.request_reload();
          reload.async_wait(on_hup);
        };
    reload.async_wait(on_hup);

    const auto running = http.start();
    log_info("listening on " + config.bind_address + ":" + std::to_string(config.port));
    io.run();
    catalogue.stop();
    log_info("stopped");
    return 0;
  } catch (const std::exception &e) {
    fail("start", e.what());
    return 1;
  }
}
