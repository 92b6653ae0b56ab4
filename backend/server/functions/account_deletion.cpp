/*
 * Deletes a user's rows, stored file records and auth row in a single transaction, and the files'
 * bytes once that has committed. The outcome starts as failed and changes only where a path has
 * proved otherwise, so an early return reports failure together with the database's message.
 * deletion_reply then turns the result into the function's answer.
 */
#include "account_deletion.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace quelvar::gateway::functions {

namespace {

// Rows that exist only because of the user. Table and column names are fixed here; a table
// that a deployment lacks is skipped.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kUserRows{{
    {"user_module_access", "artist_member_id in (select id from public.artist_members "
                           "where user_id = $1)"},
    {"artist_members", "user_id = $1"},
    {"tour_members", "user_id = $1"},
    {"team_members", "user_id = $1"},
    {"organisation_members", "user_id = $1"},
    {"notifications", "user_id = $1"},
    {"profiles", "id = $1"},
}};

} // namespace

DeletionResult delete_user_account(PgConn &admin, const storage::ObjectStore &files,
                                   const std::string &user_id) {
  DeletionResult result;
  if (!admin.exec("begin").ok()) {
    result.error = admin.error();
    return result;
  }
  // Used for a failed commit too. It copies r's message before the rollback runs on the same
  // connection.
  auto abort = [&](const PgResult &r) {
    result.outcome = DeletionOutcome::failed;
    result.error = r.message();
    admin.exec("rollback");
    return result;
  };
  const PgResult found = admin.exec("select 1 from auth.users where id = $1::uuid", {user_id});
  if (!found.ok())
    return abort(found);
  if (found.rows() == 0) {
    admin.exec("rollback");
    result.outcome = DeletionOutcome::not_found;
    return result;
  }
  // Order matters: user_module_access is found through artist_members, so it has to go before the
  // rows of that table do.
  for (const auto &[table, where] : kUserRows) {
    // A deployment without the table (42P01) or with another shape of it (42703) has nothing
    // of the user there; the savepoint keeps the transaction usable after such a miss.
    admin.exec("savepoint cleanup");
    const PgResult r = admin.exec(
        "delete from public." + std::string(table) + " where " + std::string(where), {user_id});
    // The savepoint name is set again each round, and the rollback goes back to the newest one, so
    // deletions of earlier rounds stay.
    if (!r.ok()) {
      if (r.sqlstate() != "42P01" && r.sqlstate() != "42703")
        return abort(r);
      admin.exec("rollback to savepoint cleanup");
    }
  }
  // The returned names are the list of files to remove further down; after the commit no row is
  // left to read them from.
  const PgResult private_files =
      admin.exec("delete from storage.objects o where o.owner = $1::uuid and o.bucket_id = "
                 "'uploads' and private.storage_scope_kind(o.name) is null returning o.name",
                 {user_id});
  if (!private_files.ok())
    return abort(private_files);
  const PgResult del = admin.exec("delete from auth.users where id = $1::uuid", {user_id});
  if (!del.ok())
    return abort(del);
  const PgResult commit = admin.exec("commit");
  if (!commit.ok())
    return abort(commit);
  // Bytes go last because a rollback brings back rows but not files.
  for (int row = 0; row < private_files.rows(); ++row)
    files.remove("uploads", private_files.value(row, 0));
  result.outcome = DeletionOutcome::deleted;
  return result;
}

FunctionReply deletion_reply(const DeletionResult &result, const std::string &failure_prefix) {
  switch (result.outcome) {
  case DeletionOutcome::deleted:
    return FunctionReply{http::status::ok, {{"success", true}}};
  case DeletionOutcome::not_found:
    return function_error(http::status::not_found, "User not found");
  case DeletionOutcome::failed:
    break;
  }
  return function_error(http::status::internal_server_error, failure_prefix + result.error);
}

} // namespace quelvar::gateway::functions
