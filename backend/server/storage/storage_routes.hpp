// Registers /storage/v1: uploads, downloads, signed URLs, listing and removal of objects in
// the fixed buckets (bucket_catalog.hpp). Metadata and permissions live in storage.objects
// (row security decides who sees what); bytes under $QUELVAR_VAR/storage.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "../core/app_context.hpp"
#include "../core/router.hpp"

namespace quelvar::gateway {

void register_storage_routes(Router &router, AppContext &app);

} // namespace quelvar::gateway
