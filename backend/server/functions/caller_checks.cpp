/*
 * Answers questions about a caller, two by running a statement under the caller's claims through
 * run_as and one by looking at the text alone.
 */
#include "caller_checks.hpp"

#include "../core/request_transaction.hpp"

#include <cctype>
#include <stdexcept>

namespace quelvar::gateway::functions {

boost::asio::awaitable<bool> caller_is_super_admin(AppContext &app, const Claims &claims) {
  // The service role is answered here without a query.
  if (claims.is_service())
    co_return true;
  co_return co_await run_as(app.db, claims, [](RequestTransaction &tx) {
    const PgResult r = tx.exec("select private.is_super_admin()");
    if (!r.ok())
      throw std::runtime_error("super admin check failed: " + r.message());
    // PostgreSQL sends a true boolean as the text "t".
    return r.rows() == 1 && r.value(0, 0) == "t";
  });
}

boost::asio::awaitable<void> require_usable_account(AppContext &app, const Claims &claims) {
  // The set-up sent with this statement is the check.
  (void)co_await run_as(app.db, claims, [](RequestTransaction &tx) { return tx.exec("select 1"); });
}

bool looks_like_uuid(std::string_view text) {
  // 32 hex digits and 4 dashes.
  if (text.size() != 36)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast matters because isxdigit is undefined for negative char values, which non-ASCII
    // bytes can be.
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

} // namespace quelvar::gateway::functions
