// Registers /realtime/v1/websocket: change feeds of the tables of schema public over the
// realtime channel protocol.
#pragma once

#include <utility> // before Boost.Asio headers (1.74 misses it)

#include "../core/app_context.hpp"
#include "../core/router.hpp"

namespace quelvar::gateway {

void register_realtime_routes(Router &router, AppContext &app);

} // namespace quelvar::gateway
