#pragma once
// HostPaths: the program's folders and path arithmetic (no file system access).
//   resolve_directory {directory: "Download" | "AppLocalData" | "AppData"} -> absolute path
//   join {paths} -> the parts joined with "/" and normalised lexically
//   basename {path, ext?}, dirname {path}, extname {path}, is_absolute {path},
//   normalize {path}, resolve {paths} (from the current directory, lexically).

#include "host/services/service.hpp"
#include "host/services/service_registry.hpp"

namespace quelvar::host {

class PathsService final : public Service {
public:
  explicit PathsService(AppDirs dirs) : dirs_(std::move(dirs)) {}
  std::string_view name() const noexcept override { return "HostPaths"; }
  void call(HostCall call, Responder respond) override;

private:
  HostReply run(const HostCall &call) const;
  const AppDirs dirs_; ///< immutable
};

} // namespace quelvar::host
