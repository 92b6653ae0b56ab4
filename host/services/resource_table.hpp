#pragma once
// Host-side objects the page holds by a numeric handle (a pending update, a downloaded
// package). Ids start at 1 and are never reused within a run. Thread-safe.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quelvar::host {

class ResourceTable {
public:
  /// Stores `object` and returns its handle.
  template <typename T> std::uint32_t add(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    const std::uint32_t rid = next_rid_++;
    objects_.emplace(rid, std::any(std::move(object)));
    return rid;
  }
  /// The object of `rid` when it exists and has type T, still held by the table.
  template <typename T> std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    if (it == objects_.end()) {
      return nullptr;
    }
    const auto *p = std::any_cast<std::shared_ptr<T>>(&it->second);
    return p != nullptr ? *p : nullptr;
  }
  /// Removes and returns the object of `rid` when it exists and has type T.
  template <typename T> std::shared_ptr<T> take(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    if (it == objects_.end()) {
      return nullptr;
    }
    const auto *p = std::any_cast<std::shared_ptr<T>>(&it->second);
    if (p == nullptr) {
      return nullptr;
    }
    auto object = *p;
    objects_.erase(it);
    return object;
  }
  /// Releases `rid`; false when there is no such handle.
  bool close(std::uint32_t rid) {
    std::any released; // destroyed after the lock is dropped
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(rid);
    if (it == objects_.end()) {
      return false;
    }
    released = std::move(it->second);
    objects_.erase(it);
    return true;
  }

private:
  mutable std::mutex mutex_;
  std::uint32_t next_rid_ = 1;                ///< guarded by `mutex_`
  std::map<std::uint32_t, std::any> objects_; ///< guarded by `mutex_`
};

} // namespace quelvar::host
