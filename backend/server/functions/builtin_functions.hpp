// Every built-in server function: one `add_<name>` per function file, and the list that calls
// them. A new function is its own .cpp file plus one line here and one in the list below.
#pragma once

#include "function_registry.hpp"
#include "identity_oauth.hpp"

namespace quelvar::gateway::functions {

void add_send_email(FunctionRegistry &registry);
void add_invoke_ai(FunctionRegistry &registry); // invoke-ai and extract-file-data
void add_resolve_module_access(FunctionRegistry &registry);
void add_admin_delete_user(FunctionRegistry &registry);
void add_delete_account(FunctionRegistry &registry);
void add_calendar_feed_token(FunctionRegistry &registry);
void add_analyze_tour_document(FunctionRegistry &registry);
void add_share_budget_token(FunctionRegistry &registry); // and budget-share
void add_budget_data(FunctionRegistry &registry);        // income check, backup, repair
void add_file_functions(
    FunctionRegistry &registry); // upload-file, create-signed-url, generate-image
void add_send_push(FunctionRegistry &registry);
void add_send_venue_submission_verification(FunctionRegistry &registry);
void add_flight_lookup(FunctionRegistry &registry);
void add_google_directions(FunctionRegistry &registry);
void add_venue_lookup(FunctionRegistry &registry); // and save-venue-to-cache
void add_here_route(FunctionRegistry &registry);
void add_advance_functions(FunctionRegistry &registry);    // send-advance-email and the form's
void add_share_daysheet_token(FunctionRegistry &registry); // and daysheet-share
void add_venue_fetch_nearby(FunctionRegistry &registry);
void add_maps_config(FunctionRegistry &registry);

inline void add_builtin_functions(FunctionRegistry &registry) {
  add_send_email(registry);
  add_invoke_ai(registry);
  add_resolve_module_access(registry);
  add_admin_delete_user(registry);
  add_delete_account(registry);
  add_calendar_feed_token(registry);
  add_analyze_tour_document(registry);
  add_share_budget_token(registry);
  add_budget_data(registry);
  add_identity_oauth(registry);
  add_file_functions(registry);
  add_send_push(registry);
  add_send_venue_submission_verification(registry);
  add_flight_lookup(registry);
  add_google_directions(registry);
  add_venue_lookup(registry);
  add_here_route(registry);
  add_advance_functions(registry);
  add_share_daysheet_token(registry);
  add_venue_fetch_nearby(registry);
  add_maps_config(registry);
}

} // namespace quelvar::gateway::functions
