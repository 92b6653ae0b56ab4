// Removing an account: the auth user (sessions and refresh tokens go with it), the profile, the
// memberships that name the user and the user's private files (objects of the private bucket
// they uploaded outside an artist's, tour's or tour date's folder, which nobody else could
// open). Records and files the user made for a team stay: they belong to the team. Runs on the
// privileged login in one transaction; the files' bytes are removed once it has committed.
#pragma once

#include "../core/pg.hpp"
#include "../storage/object_store.hpp"
#include "function_registry.hpp"

#include <string>

namespace quelvar::gateway::functions {

enum class DeletionOutcome { deleted, not_found, failed };

struct DeletionResult {
  DeletionOutcome outcome = DeletionOutcome::failed;
  std::string error; // the database's message when failed
};

DeletionResult delete_user_account(PgConn &admin, const storage::ObjectStore &files,
                                   const std::string &user_id);

/// The function's answer to a deletion: success, "User not found", or `failure_prefix` followed
/// by the database's message.
FunctionReply deletion_reply(const DeletionResult &result, const std::string &failure_prefix);

} // namespace quelvar::gateway::functions
