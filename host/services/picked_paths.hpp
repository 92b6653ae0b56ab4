#pragma once
// The files the user picked in a save dialog during this run. The dialog service adds
// each answer; the file service lets write_file, write and open reach exactly those files
// (besides the local data folder), for as long as the program runs.

#include <filesystem>
#include <mutex>
#include <set>

namespace quelvar::host {

class PickedPaths {
public:
  /// Records a picked file; stored in normalised form. Any thread.
  void add(const std::filesystem::path &path);
  /// True when normalised `path` was picked. Any thread.
  bool contains(const std::filesystem::path &path) const;

private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> paths_; ///< normalised; guarded by `mutex_`
};

} // namespace quelvar::host
