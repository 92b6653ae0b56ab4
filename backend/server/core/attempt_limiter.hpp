// Shared core header: a limit on guesses per key (a share link's password), with a growing wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quelvar::gateway {

// The first `free_attempts` attempts on a key go through at once; from then on each attempt
// must wait `first_wait`, doubled for every further attempt, at most `max_wait`, counted from
// the attempt before. An attempt counts from the moment it begins, so guesses sent all at once
// cannot slip through before the first failure is known; a success clears the key, and a key
// left alone for `forget_after` starts afresh. Thread-safe.
class AttemptLimiter {
public:
  using Clock = std::chrono::steady_clock;
  struct Settings {
    std::size_t free_attempts = 5;
    std::chrono::seconds first_wait{1};
    std::chrono::seconds max_wait{15 * 60};
    std::chrono::seconds forget_after{60 * 60};
    std::size_t max_keys = 100000; // keys kept at most; the oldest quiet ones go first
  };

  AttemptLimiter() : AttemptLimiter(Settings{}) {}
  explicit AttemptLimiter(Settings settings) : settings_(settings) {}

  // Whole seconds to wait before `key` may be tried, without counting anything; nullopt: now.
  std::optional<std::chrono::seconds> wait_for(const std::string &key, Clock::time_point now);
  // Begins an attempt: nullopt when it may go ahead (it is counted), else the seconds to wait.
  std::optional<std::chrono::seconds> begin(const std::string &key, Clock::time_point now);
  // The attempt begun last on `key` could not be made at all (the server was busy).
  void withdraw(const std::string &key);
  // The attempt succeeded: the key starts afresh.
  void succeeded(const std::string &key);

private:
  struct Entry {
    std::size_t attempts = 0;
    Clock::time_point last;
    Clock::time_point next_allowed;
  };
  std::optional<std::chrono::seconds> wait_locked(const std::string &key, Clock::time_point now);
  void forget_quiet(Clock::time_point now);

  const Settings settings_;
  std::mutex mutex_; // guards entries_
  std::unordered_map<std::string, Entry> entries_;
};

} // namespace quelvar::gateway
