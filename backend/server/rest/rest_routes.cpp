/*
 * Serves table and function requests under /rest/v1/. handle_rest checks the credentials, then
 * passes the request to handle_rpc or handle_table; each parses it into a RestRequest, has a
 * planner turn that into SQL from the catalogue, runs the SQL as the caller and shapes an Outcome
 * into the response. Database and single-object failures travel inside Outcome, while a missing
 * catalogue is thrown. Statement order is a shared contract: the main statement comes first, the
 * optional count second, and COMMIT last when it is sent in the same batch.
 */
#include "rest_routes.hpp"
#include "../core/json_input.hpp"

#include "../core/api_error.hpp"
#include "../core/request_transaction.hpp"
#include "catalogue.hpp"
#include "rest_request.hpp"
#include "sql_plan.hpp"

namespace quelvar::gateway {

namespace {

constexpr std::string_view kRestPrefix = "/rest/v1/";
// This prefix begins with kRestPrefix, so handle_rest has to test for it first.
constexpr std::string_view kRpcPrefix = "/rest/v1/rpc/";

// What one statement run inside the request transaction produced.
struct Outcome {
  bool ok = true;
  ApiError error;
  std::string json;                 // result text (array, object or scalar); empty for none
  std::size_t rows = 0;             // rows in `json` or affected
  std::optional<std::size_t> total; // exact count when asked
};

RestHeaders headers_of(const Request &req) {
  return RestHeaders{header_value(req, "prefer"), header_value(req, "range"),
                     header_value(req, "accept")};
}

Response parse_failure(const Request &req, const ParseError &e) {
  return rest_error(req, GatewayError::bad_request, "PGRST100", e.message, e.details, e.hint);
}

// Empty or non-numeric text makes stoull throw and counts as 0.
std::size_t to_size(const std::string &text) {
  try {
    return static_cast<std::size_t>(std::stoull(text));
  } catch (const std::exception &) {
    return 0;
  }
}

// The batch holds pointers to the statements' parameters, so `stmt` and `count` must outlive it.
// outcome_of reads the results by this same order.
std::vector<PgStatementRef> batch_of(const SqlStatement &stmt, const SqlStatement *count) {
  std::vector<PgStatementRef> batch{{stmt.text, &stmt.params}};
  if (count != nullptr)
    batch.push_back({count->text, &count->params});
  return batch;
}

// What `stmt` (results[0]) and the optional count (results[1]) produced, before any commit.
Outcome outcome_of(const std::vector<PgResult> &results, const SqlStatement &stmt, bool counted,
                   bool single_object, bool authenticated) {
  Outcome out;
  const PgResult &res = results[0];
  if (!res.ok()) {
    out.ok = false;
    out.error = api_error_from_pg(res, authenticated);
    return out;
  }
  if (stmt.command_only) {
    out.rows = to_size(res.affected());
  } else if (res.rows() == 1) {
    // A row-producing plan yields one row: JSON text in column 0 and the row count in column 1. A
    // SQL null in column 0 becomes an empty string, which handle_rpc later turns into the text
    // null.
    out.json = res.is_null(0, 0) ? std::string{} : res.value(0, 0);
    out.rows = to_size(res.value(0, 1));
  }
  if (counted) {
    const PgResult &c = results[1];
    if (!c.ok()) {
      out.ok = false;
      out.error = api_error_from_pg(c, authenticated);
      return out;
    }
    out.total = to_size(c.value(0, 0));
  }
  // Three updated rows under a single-object request turn a successful statement into PGRST116.
  // Clearing `ok` also makes both runners skip the commit.
  if (single_object && out.rows != 1) {
    out.ok = false;
    out.error = ApiError{GatewayError::not_acceptable,
                         "PGRST116",
                         "JSON object requested, multiple (or no) rows returned",
                         "The result contains " + std::to_string(out.rows) + " rows",
                         {}};
  }
  return out;
}

// A COMMIT can fail after its statements succeeded, for instance on a deferred constraint, so its
// result may still turn a good Outcome into an error.
void take_commit(Outcome &out, const PgResult &done, bool authenticated) {
  if (!done.ok()) {
    out.ok = false;
    out.error = api_error_from_pg(done, authenticated);
  }
}

// Runs `stmt` (and the optional count) inside a transaction as the caller; commits only when
// the single-object rule holds, so a rejected write leaves nothing behind.
// One round trip in the common case: set-up, statement(s) and COMMIT together. The
// single-object rule is judged on the result, so that case commits afterwards.
Outcome run_statement(RequestTransaction &tx, const SqlStatement &stmt, const SqlStatement *count,
                      bool single_object, bool authenticated) {
  const bool commit_now = !single_object;
  auto results = tx.exec_all(batch_of(stmt, count), commit_now);
  Outcome out = outcome_of(results, stmt, count != nullptr, single_object, authenticated);
  // Checked first so that a failed statement keeps its own error instead of one from COMMIT. `out`
  // is already built, so the last result can be moved.
  if (out.ok)
    take_commit(out, commit_now ? std::move(results.back()) : tx.commit(), authenticated);
  return out;
}

// run_statement on a connection of the request's own HTTP thread when it has one to spare, so
// the round trip wakes no other thread; else on the pool's workers.
boost::asio::awaitable<Outcome> run_statement_as(AppContext &app, const Claims &claims,
                                                 const SqlStatement &stmt,
                                                 const SqlStatement *count, bool single_object,
                                                 bool authenticated) {
  LocalLease lease = co_await app.db.local();
  if (!lease) {
    // The references captured here stay valid because this coroutine waits for the job, and the
    // callers keep their plans in their own frames meanwhile.
    auto job = [&stmt, count, single_object, authenticated](RequestTransaction &tx) {
      return run_statement(tx, stmt, count, single_object, authenticated);
    };
    co_return co_await run_as(app.db, claims, job);
  }
  LocalTransaction tx(lease.conn(), claims);
  const bool commit_now = !single_object;
  const std::vector<PgStatementRef> batch = batch_of(stmt, count);
  const std::vector<PgResult> results = co_await tx.exec_all(batch, commit_now);
  Outcome out = outcome_of(results, stmt, count != nullptr, single_object, authenticated);
  if (out.ok && commit_now) {
    take_commit(out, results.back(), authenticated);
  } else if (out.ok) {
    const PgResult done = co_await tx.commit();
    take_commit(out, done, authenticated);
  }
  // Also reached when the statement failed or the one-row rule did not hold. In the latter case
  // nothing has been committed, and this undoes any write.
  co_await tx.roll_back();
  co_return out;
}

// Strips the outer brackets by position without parsing: [{"id":1}] becomes {"id":1}. With two
// rows the result would not be valid JSON, so callers ensure that there is exactly one.
std::string single_of(const std::string &array_json) {
  // json_agg of exactly one row: "[<row>]".
  if (array_json.size() >= 2 && array_json.front() == '[' && array_json.back() == ']')
    return array_json.substr(1, array_json.size() - 2);
  return array_json;
}

std::string content_range(std::size_t offset, std::size_t rows, std::optional<std::size_t> total) {
  std::string t = total ? std::to_string(*total) : "*";
  // Offset 20 with 10 rows of 95 gives 20-29/95. With no rows, 0 + 0 - 1 would wrap to a huge
  // number, so the range is written as a star.
  if (rows == 0)
    return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + t;
}

Response respond_rows(const Request &req, const Outcome &out, const RestRequest &r,
                      http::status status, bool body) {
  if (!out.ok)
    return rest_error(req, out.error);
  Response res = body ? json_response(req, status, r.single_object ? single_of(out.json) : out.json)
                      : empty_response(req, status);
  res.set(http::field::content_range, content_range(r.offset, out.rows, out.total));
  return res;
}

std::shared_ptr<const Catalogue> catalogue_of(AppContext &app) {
  auto cat = app.catalogue ? app.catalogue() : nullptr;
  if (!cat)
    throw std::runtime_error("database unavailable: schema cache not loaded");
  return cat;
}

boost::asio::awaitable<Response> handle_table(HandlerInput in, const Claims &claims) {
  const Request &req = in.req;
  // handle_rest has checked that the path is longer than the prefix; substr throws if it starts
  // past the end.
  std::string table_name = url_decode(in.path.substr(kRestPrefix.size()), false);
  auto cat = catalogue_of(in.app);
  const TableInfo *table = cat->table(table_name);
  if (table == nullptr)
    co_return rest_error(req, GatewayError::not_found, "PGRST205",
                         "Could not find the table 'public." + table_name +
                             "' in the schema cache");
  auto parsed = parse_rest_request(in.query, headers_of(req));
  if (auto *e = std::get_if<ParseError>(&parsed))
    co_return parse_failure(req, *e);
  RestRequest r = std::move(std::get<RestRequest>(parsed));
  bool authenticated = claims.role != "anon";
  auto method = req.method();

  if (method == http::verb::get || method == http::verb::head) {
    auto plan = plan_read(*cat, *table, r, in.app.config.row_cap);
    if (auto *e = std::get_if<ApiError>(&plan))
      co_return rest_error(req, *e);
    const auto read = std::get<ReadPlan>(std::move(plan));
    const SqlStatement *count = r.want_count ? &read.count : nullptr;
    Outcome out =
        co_await run_statement_as(in.app, claims, read.rows, count, r.single_object, authenticated);
    http::status status = http::status::ok;
    // Needs a requested count, since `total` is empty otherwise. Offset 0 with 10 rows of 25 gives
    // 206; offset 20 with the last 5 gives 200.
    if (out.ok && out.total && r.offset + out.rows < *out.total && !r.single_object)
      status = http::status::partial_content;
    co_return respond_rows(req, out, r, status, true);
  }

  // GET and HEAD have returned by now, and of the registered verbs only DELETE falls through to
  // remove.
  WriteKind kind = method == http::verb::post    ? WriteKind::insert
                   : method == http::verb::patch ? WriteKind::update
                                                 : WriteKind::remove;
  nlohmann::json body = nlohmann::json::array();
  if (kind != WriteKind::remove) {
    body = parse_json(req.body());
    bool valid =
        kind == WriteKind::insert ? (body.is_object() || body.is_array()) : body.is_object();
    if (valid && body.is_array())
      for (const auto &row : body)
        valid = valid && row.is_object();
    if (!valid)
      co_return rest_error(req, GatewayError::bad_request, "PGRST102", "Empty or invalid json");
    // plan_write thus receives an array for every insert: {"a":1} becomes [{"a":1}]. An update
    // keeps its single object, and a delete gets the empty array set above.
    if (body.is_object() && kind == WriteKind::insert)
      body = nlohmann::json::array({body});
  }
  auto plan = plan_write(*cat, *table, kind, r, body);
  if (auto *e = std::get_if<ApiError>(&plan))
    co_return rest_error(req, *e);
  const auto stmt = std::get<SqlStatement>(std::move(plan));
  Outcome out =
      co_await run_statement_as(in.app, claims, stmt, nullptr, r.single_object, authenticated);
  if (out.ok && r.want_count)
    out.total = out.rows;
  // Asking for a single object implies a body, even alongside return=minimal.
  bool representation = r.want_representation || r.single_object;
  if (kind == WriteKind::insert)
    co_return respond_rows(req, out, r, http::status::created, representation);
  co_return respond_rows(req, out, r, representation ? http::status::ok : http::status::no_content,
                         representation);
}

boost::asio::awaitable<Response> handle_rpc(HandlerInput in, const Claims &claims) {
  const Request &req = in.req;
  std::string name = url_decode(in.path.substr(kRpcPrefix.size()), false);
  auto cat = catalogue_of(in.app);
  // Names from every overload are pooled, because none has been picked yet at this point.
  // Duplicates do no harm, as the list is only searched.
  std::vector<std::string> arg_names;
  for (const FunctionInfo *f : cat->functions(name))
    for (const auto &a : f->args)
      arg_names.push_back(a.name);
  auto parsed = parse_rest_request(in.query, headers_of(req), &arg_names);
  if (auto *e = std::get_if<ParseError>(&parsed))
    co_return parse_failure(req, *e);
  RestRequest r = std::move(std::get<RestRequest>(parsed));
  nlohmann::json args = nlohmann::json::object();
  if (req.method() == http::verb::post) {
    if (!req.body().empty()) {
      args = parse_json(req.body());
      if (!args.is_object())
        co_return rest_error(req, GatewayError::bad_request, "PGRST102", "Empty or invalid json");
    }
  } else {
    // Values stay text here: ?n=5 gives {"n":"5"}. A repeated name keeps its last value.
    for (const auto &[k, v] : r.arguments)
      args[k] = v;
  }
  auto plan = plan_rpc(*cat, name, args, r, in.app.config.row_cap);
  if (auto *e = std::get_if<ApiError>(&plan))
    co_return rest_error(req, *e);
  auto rpc = std::get<RpcPlan>(std::move(plan));
  bool authenticated = claims.role != "anon";
  bool single = r.single_object;
  // The one-row rule is lifted for functions that already return a single value, which also lets
  // COMMIT travel with the call.
  Outcome out = co_await run_statement_as(in.app, claims, rpc.call, nullptr,
                                          single && !rpc.returns_single, authenticated);
  if (!out.ok)
    co_return rest_error(req, out.error);
  if (rpc.returns_void)
    co_return empty_response(req, http::status::no_content);
  // A function that yields nothing answers null; so does a row function with no row, below.
  std::string json = out.json.empty() ? "null" : out.json;
  // A scalar's value is returned as it is, even when it is a JSON array; only a composite
  // row, aggregated to be read, is unwrapped.
  if (rpc.returns_row)
    json = out.rows == 1 ? single_of(json) : "null";
  else if (single && !rpc.returns_single)
    json = single_of(json);
  co_return json_response(req, http::status::ok, json);
}

boost::asio::awaitable<Response> handle_rest(HandlerInput in) {
  if (auto failure = rest_auth_failure(in.req, in.auth))
    co_return *failure;
  // rest_auth_failure returns nothing only when claims are set, so this dereference depends on the
  // check above.
  const Claims &claims = *in.auth.claims;
  if (in.path.rfind(kRpcPrefix, 0) == 0) {
    // PATCH and DELETE are registered for tables and reach this point too, so they are turned away
    // here.
    auto m = in.req.method();
    if (m != http::verb::get && m != http::verb::post && m != http::verb::head)
      co_return rest_error(in.req, GatewayError::method_not_allowed, "PGRST117",
                           "Unsupported HTTP method: " + std::string(in.req.method_string()));
    co_return co_await handle_rpc(in, claims);
  }
  if (in.path.size() <= kRestPrefix.size())
    co_return rest_error(in.req, GatewayError::not_found, "PGRST125",
                         "Invalid path specified in request URL");
  co_return co_await handle_table(in, claims);
}

} // namespace

std::optional<Response> rest_auth_failure(const Request &req, const RequestAuth &auth) {
  if (auth.claims)
    return std::nullopt;
  // Without claims, an empty error text is reported as a missing key, while a filled one is passed
  // on to the client as a token error.
  if (auth.error.empty())
    return rest_error(req, GatewayError::unauthorized, "PGRST301", "No API key found in request",
                      {}, "No `apikey` request header or url param was found.");
  // Matched on the exact text, so rewording that error would turn PGRST303 into PGRST301.
  std::string code = auth.error == "JWT expired" ? "PGRST303" : "PGRST301";
  Response res = rest_error(req, GatewayError::unauthorized, code, auth.error);
  res.set(http::field::www_authenticate, "Bearer error=\"invalid_token\"");
  return res;
}

void register_rest_routes(Router &router, AppContext &) {
  // One path per verb is enough because handle_rest itself splits functions from tables.
  for (auto verb : {http::verb::get, http::verb::head, http::verb::post, http::verb::patch,
                    http::verb::delete_})
    router.add(verb, "/rest/v1", handle_rest);
}

} // namespace quelvar::gateway
