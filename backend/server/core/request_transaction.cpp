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
} // namespace

RequestTransaction::RequestTransaction(PgConn &conn, const Claims &claims) : conn_(conn) {
  auto begin = conn_.exec("BEGIN");
  if (!begin.ok())
    throw std::runtime_error("cannot begin transaction: " + begin.message());
  open_ = true;
  auto role = conn_.exec(role_statement(claims.role));
  if (!role.ok())
    throw std::runtime_error("cannot set role: " + role.message());
  auto set = conn_.exec("select set_config('request.jwt.claims', $1, true), "
                        "set_config('request.jwt.claim.sub', $2, true), "
                        "set_config('request.jwt.claim.role', $3, true), "
                        "set_config('request.jwt.claim.email', $4, true)",
                        {claims.raw.dump(), claims.sub, claims.role, claims.email});
  if (!set.ok())
    throw std::runtime_error("cannot set claims: " + set.message());
}

RequestTransaction::~RequestTransaction() {
  if (open_)
    (void)conn_.exec("ROLLBACK");
}

PgResult RequestTransaction::exec(std::string_view sql, const std::vector<PgParam> &params) const {
  return conn_.exec(sql, params);
}

PgResult RequestTransaction::commit() {
  auto res = conn_.exec("COMMIT");
  open_ = false;
  return res;
}

} // namespace quelvar::gateway
