#pragma once
// HostResources: close {rid} releases a host-side object held by the page.

#include <memory>

#include "host/services/resource_table.hpp"
#include "host/services/service.hpp"

namespace quelvar::host {

class ResourcesService final : public Service {
public:
  explicit ResourcesService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const noexcept override { return "HostResources"; }
  void call(HostCall call, Responder respond) override;

private:
  const std::shared_ptr<ResourceTable> table_; ///< thread-safe; shared with the updater
};

} // namespace quelvar::host
