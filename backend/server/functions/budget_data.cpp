// calculateTourIncome {tourId, scenarioId}: a scenario's income totals as the budget counts them,
// read with the caller's own rights. backupBudgetData {tour_id} and repairLegacyBudgetItems
// {tour_id, target_scenario_id}: the administrators' recovery tools; the database procedures
// refuse every caller who is not an application administrator.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"

namespace quelvar::gateway::functions {

namespace {

// Only a missing tourId is refused here. An absent or non-text scenarioId becomes nullopt and goes
// to the procedure as its second parameter, so what no scenario means is settled there.
boost::asio::awaitable<FunctionReply> calculate_tour_income(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tourId");
  if (!tour_id)
    co_return function_error(http::status::bad_request, "tourId is required");
  const std::string sql = "select private.calculate_tour_income($1, $2)";
  const std::vector<PgParam> params{*tour_id, body_text(call.body, "scenarioId")};
  co_return co_await json_call_as_caller(call, sql, params);
}

boost::asio::awaitable<FunctionReply> backup_budget_data(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tour_id");
  if (!tour_id)
    co_return function_error(http::status::bad_request, "tour_id is required");
  const std::string sql = "select private.backup_budget_data($1)";
  const std::vector<PgParam> params{*tour_id};
  FunctionReply reply = co_await json_call_as_caller(call, sql, params);
  if (reply.status == http::status::ok) {
    // For an answer without counts, operator[] inserts a null and items() of a null runs zero
    // times, which leaves the bare "Backup created:".
    const auto &counts = reply.body["counts"];
    std::string message = "Backup created:";
    // Counts of {"dates": 4, "items": 12} read "Backup created: dates 4 items 12".
    for (const auto &[key, value] : counts.items())
      message += " " + key + " " + value.dump();
    // The right-hand side copies the old body before the assignment replaces it. `counts` refers
    // into that old body, so the message has to be finished by now.
    reply.body = {{"backup", reply.body}, {"message", message}};
  }
  co_return reply;
}

// {"repaired": 3} gives "Repaired 3 item(s)". An answer without the key, such as the empty object
// that stands for a null result, counts as 0.
std::string repair_message(const nlohmann::json &answer) {
  return "Repaired " + answer.value("repaired", nlohmann::json(0)).dump() + " item(s)";
}

boost::asio::awaitable<FunctionReply> repair_legacy_budget_items(FunctionCall &call) {
  const auto tour_id = body_text(call.body, "tour_id");
  if (!tour_id)
    co_return function_error(http::status::bad_request, "tour_id is required");
  const std::string sql = "select private.repair_legacy_budget_items($1, $2)";
  const std::vector<PgParam> params{*tour_id, body_text(call.body, "target_scenario_id")};
  FunctionReply reply = co_await json_call_as_caller(call, sql, params);
  // The message joins the procedure's own fields at the top level, whereas the backup reply nests
  // them under "backup".
  if (reply.status == http::status::ok)
    reply.body["message"] = repair_message(reply.body);
  co_return reply;
}

} // namespace

void add_budget_data(FunctionRegistry &registry) {
  registry.add("calculateTourIncome", {&calculate_tour_income, false});
  registry.add("backupBudgetData", {&backup_budget_data, false});
  registry.add("repairLegacyBudgetItems", {&repair_legacy_budget_items, false});
}

} // namespace quelvar::gateway::functions
