/*
 * Keeps a count and a next allowed time per key, all under one mutex. begin asks wait_locked first
 * and counts the attempt only when no wait is due; the caller then reports the outcome through
 * succeeded or withdraw. Room for new keys is made inside begin, so no background clean-up runs.
 */
#include "attempt_limiter.hpp"

#include <algorithm>
#include <cstdint>

namespace quelvar::gateway {

namespace {

std::chrono::seconds whole_seconds_until(AttemptLimiter::Clock::time_point then,
                                         AttemptLimiter::Clock::time_point now) {
  // Rounded up, so a caller who waits the stated time is not refused again: 1.2 s left is reported
  // as 2.
  const auto left = std::chrono::ceil<std::chrono::seconds>(then - now);
  return std::max(left, std::chrono::seconds{1});
}

} // namespace

// The caller must hold mutex_, which is not recursive. A stale entry is erased here, so even a
// plain query can change the map.
std::optional<std::chrono::seconds> AttemptLimiter::wait_locked(const std::string &key,
                                                                Clock::time_point now) {
  const auto it = entries_.find(key);
  if (it == entries_.end())
    return std::nullopt;
  if (now - it->second.last >= settings_.forget_after) {
    entries_.erase(it);
    return std::nullopt;
  }
  if (now < it->second.next_allowed)
    return whole_seconds_until(it->second.next_allowed, now);
  return std::nullopt;
}

std::optional<std::chrono::seconds> AttemptLimiter::wait_for(const std::string &key,
                                                             Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  return wait_locked(key, now);
}

std::optional<std::chrono::seconds> AttemptLimiter::begin(const std::string &key,
                                                          Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (auto wait = wait_locked(key, now))
    return wait;
  // A key already in the map needs no new room, so nothing is dropped for it.
  if (entries_.size() >= settings_.max_keys && !entries_.contains(key))
    forget_quiet(now);
  Entry &entry = entries_[key];
  entry.attempts += 1;
  entry.last = now;
  if (entry.attempts >= settings_.free_attempts) {
    // 1, 2, 4, … times the first wait; the shift is bounded so it cannot overflow.
    const std::size_t doublings =
        std::min<std::size_t>(entry.attempts - settings_.free_attempts, 20);
    // With the default settings the 5th attempt sets a wait of 1 s, the 6th 2 s, and the 15th 1024
    // s, cut to 900.
    const std::chrono::seconds doubled = settings_.first_wait * (std::int64_t{1} << doublings);
    entry.next_allowed = now + std::min(doubled, settings_.max_wait);
  }
  return std::nullopt;
}

void AttemptLimiter::withdraw(const std::string &key) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  // The count is unsigned, so going below zero would wrap to a huge value.
  if (it != entries_.end() && it->second.attempts > 0)
    it->second.attempts -= 1;
}

void AttemptLimiter::succeeded(const std::string &key) {
  const std::lock_guard lock(mutex_);
  entries_.erase(key);
}

// Called with mutex_ held, before the new key is inserted.
void AttemptLimiter::forget_quiet(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto &item) {
    return now - item.second.last >= settings_.forget_after && now >= item.second.next_allowed;
  });
  // Still full: a flood of keys. Drop the one quiet the longest, preferring keys that are not
  // waiting out their guesses, so that a flood cannot free a key being guessed.
  if (entries_.size() >= settings_.max_keys) {
    auto drop = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const bool waiting = now < it->second.next_allowed;
      const bool drop_waiting = drop != entries_.end() && now < drop->second.next_allowed;
      // A non-waiting key replaces a waiting candidate whatever their ages; between two of the
      // same sort, the smaller last wins.
      if (drop == entries_.end() || (drop_waiting && !waiting) ||
          (drop_waiting == waiting && it->second.last < drop->second.last))
        drop = it;
    }
    entries_.erase(drop);
  }
}

} // namespace quelvar::gateway
