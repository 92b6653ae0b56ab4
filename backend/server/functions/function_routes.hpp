// Registers /functions/v1/<name>: the server functions of FunctionRegistry::builtins().
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"
#include "../core/router.hpp"

namespace quelvar::gateway {

void register_function_routes(Router &router, AppContext &app);

} // namespace quelvar::gateway
