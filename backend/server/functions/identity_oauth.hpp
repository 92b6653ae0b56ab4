// Entry point of the mailbox-connection server functions (identity_oauth.cpp): registers
// start-oauth-flow, deposit-oauth-code, connect-email-provider, disconnect-email-provider,
// get-email-connection-status and get-oauth-diagnostics.
#pragma once

#include "function_registry.hpp"

namespace quelvar::gateway::functions {

void add_identity_oauth(FunctionRegistry &registry);

} // namespace quelvar::gateway::functions
