// Shared core header: how one gateway spreads its database connections (DB_CONNECTIONS) over
// its pools, and the closing of connections left idle too long. Pure logic, unit-tested.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace quelvar::gateway {

// Connections a gateway holds open for as long as it runs: the catalogue's and realtime's
// LISTEN connections.
inline constexpr std::size_t kListenerConnections = 2;
inline constexpr std::size_t kAdminConnections = 2;   // sign-in, catalogue reloads
inline constexpr std::size_t kServiceConnections = 4; // limits, share links, functions
// The HTTP threads' own connections together stay within this, however large the budget.
inline constexpr std::size_t kMaxLocalConnections = 32;
// The smallest budget that leaves the REST work one worker connection and one thread's own.
inline constexpr std::size_t kMinConnectionBudget =
    kListenerConnections + kAdminConnections + kServiceConnections + 2;

// How a budget is spent. listeners + admin + service + rest_pool + per_thread * threads never
// passes the budget (nor kMinConnectionBudget when the budget is smaller).
struct ConnectionPlan {
  std::size_t rest_pool = 1;  // the REST pool's worker connections
  std::size_t per_thread = 0; // each HTTP thread's own REST connections
  std::size_t admin = kAdminConnections;
  std::size_t service = kServiceConnections;

  std::size_t total(std::size_t http_threads) const {
    return kListenerConnections + admin + service + rest_pool + per_thread * http_threads;
  }
};

// The REST work gets what the fixed connections leave: about half for the HTTP threads' own
// connections (fast statements, no hop to a worker), the rest for the pool's workers, which
// `pool_cap` (DB_POOL_SIZE) may bound further.
ConnectionPlan plan_connections(std::size_t budget, std::size_t pool_cap, std::size_t http_threads);

// A pooled connection and since when it has waited unused.
template <class Conn> struct IdleConn {
  Conn conn;
  std::chrono::steady_clock::time_point since;
};

// Closes (erases) the connections idle for `limit` or longer at `now`; returns how many. The
// pools reuse the most recently returned connection first, so under light load the others age
// and go.
template <class Conn>
std::size_t drop_idle(std::vector<IdleConn<Conn>> &idle, std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::duration limit) {
  const auto before = idle.size();
  std::erase_if(idle, [&](const IdleConn<Conn> &c) { return now - c.since >= limit; });
  return before - idle.size();
}

} // namespace quelvar::gateway
