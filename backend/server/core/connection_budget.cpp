/*
 * Turns a connection budget into pool sizes by arithmetic alone, raising a budget that is too
 * small to the minimum.
 */
#include "connection_budget.hpp"

#include <algorithm>

namespace quelvar::gateway {

ConnectionPlan plan_connections(std::size_t budget, std::size_t pool_cap,
                                std::size_t http_threads) {
  ConnectionPlan plan;
  const std::size_t threads = std::max<std::size_t>(1, http_threads);
  const std::size_t rest =
      std::max(budget, kMinConnectionBudget) - kListenerConnections - plan.admin - plan.service;
  // Budget 30, 4 threads, cap 16: rest 22, per_thread 11 / 4 = 2, rest_pool 22 - 8 = 14.
  plan.per_thread = std::min(rest / 2, kMaxLocalConnections) / threads;
  plan.rest_pool = std::clamp<std::size_t>(rest - plan.per_thread * threads, 1,
                                           std::max<std::size_t>(1, pool_cap));
  return plan;
}

} // namespace quelvar::gateway
