// The calendar feed served to outside calendar programs at /calendar/<token>.ics.
#pragma once

#include "../core/router.hpp"

namespace quelvar::gateway::functions {

void register_calendar_feed_route(Router &router);

} // namespace quelvar::gateway::functions
