/*
 * Remembers picked paths in a locked set; one that cannot be normalised is silently dropped, and a
 * lookup compares the path as given, so callers normalise it first.
 */
#include "host/services/picked_paths.hpp"

#include "host/config/scopes.hpp"

namespace quelvar::host {

void PickedPaths::add(const std::filesystem::path &path) {
  const auto normal = normalize_scope_path(path.native());
  if (!normal) {
    return;
  }
  std::lock_guard lock(mutex_);
  paths_.insert(*normal);
}

bool PickedPaths::contains(const std::filesystem::path &path) const {
  std::lock_guard lock(mutex_);
  return paths_.count(path) != 0;
}

} // namespace quelvar::host
