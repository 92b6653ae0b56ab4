#include "core/attempt_limiter.hpp"
#include "core/bounded_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>

using quelvar::gateway::Admission;
using quelvar::gateway::AttemptLimiter;
using std::chrono::seconds;

namespace {

AttemptLimiter::Settings small() {
  AttemptLimiter::Settings s;
  s.free_attempts = 3;
  s.first_wait = seconds{2};
  s.max_wait = seconds{10};
  s.forget_after = seconds{100};
  s.max_keys = 4;
  return s;
}

// Guesses sent all at once: only the free attempts go through, every other one is told to wait,
// and the wait grows with each attempt made after waiting, up to its bound.
TEST(AttemptLimiter, FreeAttemptsThenAGrowingWait) {
  AttemptLimiter limiter(small());
  const auto t0 = AttemptLimiter::Clock::now();
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(limiter.begin("link", t0)) << i;
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(limiter.begin("link", t0), seconds{2}) << "burst " << i;
  EXPECT_EQ(limiter.wait_for("link", t0 + seconds{1}), seconds{1});
  EXPECT_FALSE(limiter.wait_for("other", t0)) << "links are counted apart";

  auto t = t0;
  for (const seconds wait : {seconds{2}, seconds{4}, seconds{8}, seconds{10}, seconds{10}}) {
    t += wait;
    EXPECT_FALSE(limiter.begin("link", t)) << "after waiting " << wait.count();
    const seconds next = wait == seconds{2} ? seconds{4} : std::min(wait * 2, seconds{10});
    EXPECT_EQ(limiter.begin("link", t), next) << "after waiting " << wait.count();
  }
}

TEST(AttemptLimiter, SuccessWithdrawalAndQuietTimeStartAfresh) {
  AttemptLimiter limiter(small());
  const auto t0 = AttemptLimiter::Clock::now();
  for (int i = 0; i < 3; ++i)
    limiter.begin("a", t0);
  EXPECT_TRUE(limiter.begin("a", t0));
  limiter.succeeded("a");
  EXPECT_FALSE(limiter.begin("a", t0)) << "a success clears the link";

  for (int i = 0; i < 2; ++i)
    limiter.begin("b", t0);
  limiter.withdraw("b"); // an attempt that could not be made does not count
  EXPECT_FALSE(limiter.begin("b", t0));
  EXPECT_FALSE(limiter.wait_for("b", t0));

  for (int i = 0; i < 3; ++i)
    limiter.begin("c", t0);
  EXPECT_TRUE(limiter.wait_for("c", t0));
  EXPECT_FALSE(limiter.begin("c", t0 + seconds{100})) << "forgotten after a quiet hour";
}

// A flood of other keys (links made for the purpose) keeps memory bounded and does not free a
// key that is waiting out its guesses.
TEST(AttemptLimiter, AFloodOfKeysDoesNotFreeAGuessedOne) {
  AttemptLimiter limiter(small());
  const auto t0 = AttemptLimiter::Clock::now();
  for (int i = 0; i < 3; ++i)
    limiter.begin("guessed", t0);
  for (int i = 0; i < 50; ++i)
    limiter.begin("k" + std::to_string(i), t0 + seconds{1});
  EXPECT_EQ(limiter.wait_for("guessed", t0 + seconds{1}), seconds{1});
  EXPECT_FALSE(limiter.wait_for("k0", t0 + seconds{1}));
}

TEST(Admission, RefusesBeyondItsLimitUntilAPlaceIsFree) {
  Admission admission(2);
  EXPECT_TRUE(admission.try_enter());
  EXPECT_TRUE(admission.try_enter());
  EXPECT_FALSE(admission.try_enter());
  EXPECT_EQ(admission.held(), 2u);
  admission.leave();
  EXPECT_TRUE(admission.try_enter());
  EXPECT_FALSE(admission.try_enter());
}

} // namespace
