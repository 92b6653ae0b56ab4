// delete-account {}: the caller removes their own account.
#include "../core/request_transaction.hpp"
#include "account_deletion.hpp"
#include "builtin_functions.hpp"
#include "caller_checks.hpp"

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> delete_account(FunctionCall &call) {
  // Only a signed-in person has an account to delete (not the service key).
  if (!call.claims->is_user() || !looks_like_uuid(call.claims->sub)) {
    co_return function_error(http::status::unauthorized, "Not authenticated");
  }
  const std::string user_id = call.claims->sub;
  const storage::ObjectStore files(call.app.config.var_dir / "storage");
  const DeletionResult r = co_await run_on(
      call.app.service, [&](PgConn &conn) { return delete_user_account(conn, files, user_id); });
  co_return deletion_reply(r, "Failed to delete account: ");
}

} // namespace

void add_delete_account(FunctionRegistry &registry) {
  registry.add("delete-account", {&delete_account, false});
}

} // namespace quelvar::gateway::functions
