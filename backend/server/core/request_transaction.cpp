/*
 * Runs a caller's statements in a transaction that first takes on the caller's role and claims.
 * with_set_up puts BEGIN, the role and the claims ahead of the statements in one batch;
 * take_set_up then throws or strips their results, so index 0 is the caller's first statement.
 * RequestTransaction does this on first use and notes it in begun_, while LocalTransaction does it
 * at every exec_all, which is why that runs once per transaction. open_ records that a rollback is
 * still owed.
 */
#include "request_transaction.hpp"

namespace quelvar::gateway {

namespace {
// Role names come from verified claims but are still matched against this fixed list, since
// SET ROLE cannot take a bound parameter.
const char *role_statement(const std::string &role) {
  if (role == "authenticated")
    return "SET LOCAL ROLE authenticated";
  if (role == "service_role")
    return "SET LOCAL ROLE service_role";
  return "SET LOCAL ROLE anon";
}

// The final `true` limits each setting to the transaction, so no claims stay on the connection for
// its next user.
constexpr std::string_view kSetClaims = "select set_config('request.jwt.claims', $1, true), "
                                        "set_config('request.jwt.claim.sub', $2, true), "
                                        "set_config('request.jwt.claim.role', $3, true), "
                                        "set_config('request.jwt.claim.email', $4, true), "
                                        // Refuses (PT401) a disabled or deleted account's token.
                                        "private.assert_account_usable($2)";
// Must match the statements with_set_up puts first and the texts in kWhat, as take_set_up indexes
// both by it.
constexpr std::size_t kSetUpStatements = 3; // BEGIN, SET LOCAL ROLE, set_config

// The set-up, then `statements`, then COMMIT when `commit`; the claims' bound values go to
// `claim_values`, which must outlive the batch.
std::vector<PgStatementRef> with_set_up(const Claims &claims, std::vector<PgParam> &claim_values,
                                        const std::vector<PgStatementRef> &statements,
                                        bool commit) {
  // In the order of $1 to $4; the batch keeps only a pointer to this vector.
  claim_values = {claims.raw.dump(), claims.sub, claims.role, claims.email};
  std::vector<PgStatementRef> batch;
  batch.reserve(kSetUpStatements + statements.size() + 1);
  batch.push_back({"BEGIN"});
  batch.push_back({role_statement(claims.role)});
  batch.push_back({kSetClaims, &claim_values});
  batch.insert(batch.end(), statements.begin(), statements.end());
  if (commit)
    batch.push_back({"COMMIT"});
  return batch;
}

// Throws when the set-up failed; otherwise removes its results.
void take_set_up(std::vector<PgResult> &results) {
  static constexpr const char *kWhat[] = {
      "cannot begin transaction: ", "cannot set role: ", "cannot set claims: "};
  for (std::size_t i = 0; i < kSetUpStatements; ++i) {
    // The first failure in order is the cause; the server merely skips the pipelined statements
    // after it.
    if (results[i].ok())
      continue;
    if (results[i].sqlstate() == kAccountRefusedState)
      throw AccountRefused(results[i].message());
    throw std::runtime_error(kWhat[i] + results[i].message());
  }
  results.erase(results.begin(), results.begin() + kSetUpStatements);
}

// A COMMIT that ran ends the transaction, committed or (deferred failure) rolled back.
bool commit_ran(const PgResult &res) {
  // An aborted result means an earlier statement failed and the server skipped the COMMIT, so
  // open_ stays set and a rollback is still due.
  return res.get() != nullptr && PQresultStatus(res.get()) != PGRES_PIPELINE_ABORTED;
}
} // namespace

RequestTransaction::~RequestTransaction() {
  if (open_)
    (void)conn_.exec("ROLLBACK");
}

std::vector<PgResult> RequestTransaction::exec_all(const std::vector<PgStatementRef> &statements,
                                                   bool commit) {
  std::vector<PgParam> claim_values;
  const bool set_up = !begun_;
  std::vector<PgStatementRef> batch;
  if (set_up) {
    batch = with_set_up(claims_, claim_values, statements, commit);
    begun_ = true;
  } else {
    batch = statements;
    if (commit)
      batch.push_back({"COMMIT"});
  }
  auto results = conn_.exec_pipeline(batch);
  if (set_up) {
    // Recorded before take_set_up can throw: when BEGIN worked but the role or claims failed, the
    // destructor still rolls back.
    open_ = results[0].ok();
    take_set_up(results);
  }
  if (commit && commit_ran(results.back()))
    open_ = false;
  return results;
}

PgResult RequestTransaction::exec(std::string_view sql, const std::vector<PgParam> &params) {
  if (begun_)
    return conn_.exec(sql, params);
  auto results = exec_all({{sql, &params}}, false);
  return std::move(results.front());
}

PgResult RequestTransaction::commit() {
  if (!begun_)
    return std::move(exec_all({}, true).back());
  auto res = conn_.exec("COMMIT");
  // Cleared even when the result is a failure, since a COMMIT stopped by a deferred constraint has
  // rolled the transaction back.
  open_ = false;
  return res;
}

boost::asio::awaitable<std::vector<PgResult>>
LocalTransaction::exec_all(const std::vector<PgStatementRef> &statements, bool commit) {
  // Lives in the coroutine frame, so the batch's pointer to it stays valid while the pipeline is
  // awaited.
  std::vector<PgParam> claim_values;
  const std::vector<PgStatementRef> batch = with_set_up(claims_, claim_values, statements, commit);
  auto results = co_await conn_.exec_pipeline(batch);
  open_ = results[0].ok();
  take_set_up(results);
  if (commit && commit_ran(results.back()))
    open_ = false;
  co_return results;
}

boost::asio::awaitable<PgResult> LocalTransaction::commit() {
  // Static, so the awaited call refers to a list that outlives it and the co_await expression
  // holds no owning temporary.
  static const std::vector<PgStatementRef> kCommit{{"COMMIT"}};
  auto results = co_await conn_.exec_pipeline(kCommit);
  open_ = false;
  co_return std::move(results.front());
}

boost::asio::awaitable<void> LocalTransaction::roll_back() {
  if (!open_)
    co_return;
  static const std::vector<PgStatementRef> kRollback{{"ROLLBACK"}};
  (void)co_await conn_.exec_pipeline(kRollback);
  open_ = false;
}

} // namespace quelvar::gateway
