#pragma once
// HostFiles: file access limited to the program's local data folder, plus (for
// write_file, write and open) the files the user picked in a save dialog this run.
//
// Invariants:
//  F1. Every path is normalised (host/config/scopes.hpp, S1) and scope-checked before the
//      file system is touched; a path outside the scope is refused with an error naming
//      the operation and the path as given.
//      Links are resolved in the folders of the path but never at its final name: the
//      operation acts on the entry named, not on what a link there points to.
//  F2. The file is then opened by its normalised name without following a final symbolic
//      link, so a link swapped in after the check cannot redirect the write.
//  F3. Operations that create, write, rename, copy or remove refuse a symbolic link at the
//      final name (dangling or not), and reach the entry through its folder opened from "/"
//      without following any link, so a link swapped in after the check is never followed.
//      exists and stat describe a link without looking at its target.
//
// Operations: write_file (raw body; path percent-encoded in header "path"; options JSON in
// header "options", {append}), read_file {path} -> bytes, read_text_file {path} -> string,
// write_text_file {path, data} (or the write_file form), mkdir {path, options:{recursive}},
// exists {path} -> bool, remove {path, options:{recursive}}, read_dir {path} -> entries,
// stat {path}, rename {oldPath, newPath}, copy_file {fromPath, toPath}.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "host/services/picked_paths.hpp"
#include "host/services/service.hpp"
#include "host/services/worker_pool.hpp"

namespace quelvar::host {

class FilesService final : public Service {
public:
  FilesService(std::filesystem::path local_data, std::shared_ptr<PickedPaths> picked,
               std::shared_ptr<WorkerPool> pool);

  std::string_view name() const noexcept override { return "HostFiles"; }
  void call(HostCall call, Responder respond) override;

  /// decodeURIComponent for a header value; throws std::invalid_argument on a bad escape.
  static std::string percent_decode(std::string_view encoded);

  /// Absolute, normalised form of `raw` with the links of its folders resolved and its final
  /// name kept as given (F1); nullopt for an empty path, a NUL byte or an unresolvable one.
  static std::optional<std::filesystem::path> normalize_entry_path(std::string_view raw);

private:
  /// What a queued operation needs; shared so a task never outlives what it reads.
  struct Scope {
    std::filesystem::path local_data;    ///< immutable
    std::shared_ptr<PickedPaths> picked; ///< filled by HostDialog.save
  };
  static HostReply run(const Scope &scope, const HostCall &call);
  /// F1: the normalised path when `raw` is in scope; throws naming the operation otherwise.
  static std::filesystem::path checked(const Scope &scope, const HostCall &call,
                                       const std::string &raw, bool allow_picked);

  const std::shared_ptr<const Scope> scope_; ///< immutable
  const std::shared_ptr<WorkerPool> pool_;   ///< runs every operation
};

} // namespace quelvar::host
