// admin-delete-user {targetUserId}: a super administrator removes another person's account.
#include "../core/request_transaction.hpp"
#include "account_deletion.hpp"
#include "builtin_functions.hpp"
#include "caller_checks.hpp"

namespace quelvar::gateway::functions {

namespace {

boost::asio::awaitable<FunctionReply> admin_delete_user(FunctionCall &call) {
  // The role is checked before the body is read, so other callers learn nothing about whether
  // their input was well formed.
  if (!co_await caller_is_super_admin(call.app, *call.claims)) {
    co_return function_error(http::status::forbidden, "Only super administrators can delete users");
  }
  const auto target = call.body.find("targetUserId");
  // The order of the tests matters: get<std::string>() throws on a value that is not a string.
  if (target == call.body.end() || !target->is_string() ||
      !looks_like_uuid(target->get<std::string>())) {
    co_return function_error(http::status::bad_request, "targetUserId is required");
  }
  const std::string user_id = target->get<std::string>();
  const storage::ObjectStore files(call.app.config.var_dir / "storage");
  // The job captures files and user_id by reference; both are named locals of this coroutine, so
  // they live until the awaited work is done.
  const DeletionResult r = co_await run_on(
      call.app.service, [&](PgConn &conn) { return delete_user_account(conn, files, user_id); });
  co_return deletion_reply(r, "Failed to delete user: ");
}

} // namespace

void add_admin_delete_user(FunctionRegistry &registry) {
  registry.add("admin-delete-user", {&admin_delete_user, false});
}

} // namespace quelvar::gateway::functions
