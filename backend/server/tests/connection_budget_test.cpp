/*
 * Checks how a connection budget is divided and how idle connections are let go.
 * plan_connections() takes the budget, a pool cap and a thread count, and its plans are held to
 * bounds over many sizes. drop_idle() works on a plain vector and a given time, so strings stand
 * in for connections and no test has to wait.
 */
#include "core/config.hpp"
#include "core/connection_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace quelvar::gateway;
using std::chrono::seconds;
using std::chrono::steady_clock;

TEST(ConnectionBudget, EveryPlanStaysWithinItsBudgetAndLeavesRestWorkConnections) {
  struct Case {
    std::size_t budget, pool_cap, threads;
  };
  const Case cases[] = {{30, 16, 4}, {30, 64, 8},   {30, 4, 1},   {10, 16, 4},
                        {11, 16, 8}, {12, 2, 3},    {200, 64, 8}, {200, 4, 2},
                        {97, 64, 8}, {40, 1000, 1}, {1000, 64, 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + " budget, cap " + std::to_string(c.pool_cap) + ", " +
                 std::to_string(c.threads) + " threads");
    const ConnectionPlan plan = plan_connections(c.budget, c.pool_cap, c.threads);
    // A budget below the minimum is measured against the minimum instead.
    EXPECT_LE(plan.total(c.threads), std::max(c.budget, kMinConnectionBudget));
    EXPECT_GE(plan.rest_pool, 1u);
    EXPECT_LE(plan.rest_pool, std::max<std::size_t>(1, c.pool_cap));
    EXPECT_LE(plan.per_thread * c.threads, kMaxLocalConnections);
  }
}

TEST(ConnectionBudget, DefaultBudgetSpendsItsShareAndThreeGatewaysFitPostgresDefaults) {
  // PostgreSQL's default max_connections less superuser_reserved_connections.
  constexpr std::size_t kOrdinarySlots = 100 - 3;
  const ConnectionPlan plan = plan_connections(kDefaultConnectionBudget, 64, 4);
  // 97 less 3 leaves 94 for three gateways, so one plan may total 31 at most: 3 * 31 = 93 fits, 3
  // * 32 = 96 does not.
  EXPECT_LE(3 * plan.total(4), kOrdinarySlots - 3);   // room left for migrations and psql
  EXPECT_EQ(plan.total(4), kDefaultConnectionBudget); // nothing of the share unused
  EXPECT_GE(plan.per_thread, 1u);
}

TEST(ConnectionBudget, IdleConnectionsOlderThanTheLimitAreDroppedAndTheRecentKept) {
  const auto t0 = steady_clock::now();
  std::vector<IdleConn<std::string>> idle{
      {"oldest", t0}, {"older", t0 + seconds(20)}, {"recent", t0 + seconds(50)}};
  EXPECT_EQ(drop_idle(idle, t0 + seconds(59), seconds(60)), 0u);
  // At t0 + 80 the ages are 80, 60 and 30 seconds; the first two reach the limit of 60 and go.
  EXPECT_EQ(drop_idle(idle, t0 + seconds(80), seconds(60)), 2u); // the limit itself is too long
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle.front().conn, "recent");
  EXPECT_EQ(drop_idle(idle, t0 + seconds(200), seconds(60)), 1u);
  EXPECT_TRUE(idle.empty());
}
