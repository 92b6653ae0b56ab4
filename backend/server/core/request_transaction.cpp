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

constexpr std::string_view kSetClaims = "select set_config('request.jwt.claims', $1, true), "
                                        "set_config('request.jwt.claim.sub', $2, true), "
                                        "set_config('request.jwt.claim.role', $3, true), "
                                        "set_config('request.jwt.claim.email', $4, true)";
constexpr std::size_t kSetUpStatements = 3; // BEGIN, SET LOCAL ROLE, set_config
} // namespace

RequestTransaction::~RequestTransaction() {
  if (open_)
    (void)conn_.exec("ROLLBACK");
}

std::vector<PgResult> RequestTransaction::exec_all(const std::vector<PgStatementRef> &statements,
                                                   bool commit) {
  std::vector<PgStatementRef> batch;
  std::vector<PgParam> claim_values;
  const bool set_up = !begun_;
  if (set_up) {
    claim_values = {claims_.raw.dump(), claims_.sub, claims_.role, claims_.email};
    batch.push_back({"BEGIN"});
    batch.push_back({role_statement(claims_.role)});
    batch.push_back({kSetClaims, &claim_values});
    begun_ = true;
  }
  batch.insert(batch.end(), statements.begin(), statements.end());
  if (commit)
    batch.push_back({"COMMIT"});
  auto results = conn_.exec_pipeline(batch);
  if (set_up) {
    open_ = results[0].ok();
    static constexpr const char *kWhat[] = {
        "cannot begin transaction: ", "cannot set role: ", "cannot set claims: "};
    for (std::size_t i = 0; i < kSetUpStatements; ++i)
      if (!results[i].ok())
        throw std::runtime_error(kWhat[i] + results[i].message());
    results.erase(results.begin(), results.begin() + kSetUpStatements);
  }
  // A COMMIT that ran ends the transaction, committed or (deferred failure) rolled back.
  if (commit && results.back().get() != nullptr &&
      PQresultStatus(results.back().get()) != PGRES_PIPELINE_ABORTED)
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
  open_ = false;
  return res;
}

} // namespace quelvar::gateway
