// share-daysheet-token {action: list | create | revoke, ...}: a tour administrator's read-only
// links to one or more dates' day sheets. daysheet-share {token, password}: what such a link
// shows, open to anonymous callers. The database decides who may manage links and what a link
// shows; this file hashes the token and password and opens links by their token.
#include "budget_sql.hpp"
#include "builtin_functions.hpp"
#include "share_links.hpp"

#include "../storage/object_store.hpp"

namespace quelvar::gateway::functions {

namespace {

// The chosen dates as a PostgreSQL text array literal; each id is quoted and escaped.
std::string text_array(const nlohmann::json &ids) {
  std::string out = "{";
  for (const auto &id : ids) {
    if (!id.is_string())
      continue;
    if (out.size() > 1)
      out += ',';
    out += '"';
    for (const char ch : id.get<std::string>()) {
      if (ch == '"' || ch == '\\')
        out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

const ShareLinkKind kDaySheetLinks{
    "select private.list_daysheet_shares($1, $2)", "venue_id",
    "select to_jsonb(private.revoke_daysheet_share($1))", "/daysheet-share",
    [](const nlohmann::json &body, const NewShareLink &link) {
      const auto days = body.find("venue_ids");
      const auto options = body.find("share_options");
      return std::pair<std::string, std::vector<PgParam>>{
          "select to_jsonb(private.create_daysheet_share($1, $2::text[], $3::jsonb, $4, $5, "
          "$6::boolean, now() + $7::interval))",
          {body_text(body, "tour_id"),
           text_array(days != body.end() && days->is_array() ? *days : nlohmann::json::array()),
           (options != body.end() && options->is_object() ? *options : nlohmann::json::object())
               .dump(),
           link.token_hash, link.password_hash, std::string(link.locked ? "true" : "false"),
           link.interval}};
    }};

boost::asio::awaitable<FunctionReply> share_daysheet_token(FunctionCall &call) {
  co_return co_await manage_share_links(call, kDaySheetLinks);
}

// A logo a recipient's browser may load as it is: an outside web address or a file of a public
// bucket. Files kept private stay private; the sheet then prints without the logo.
bool openly_reachable(const std::string &url) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    return false;
  return !storage::parse_object_url(url) || url.find("/object/public/") != std::string::npos;
}

boost::asio::awaitable<FunctionReply> daysheet_share(FunctionCall &call) {
  FunctionReply reply = co_await open_share_link(
      call, "select id, password_hash from private.find_daysheet_share($1)",
      "select private.open_daysheet_share($1)", true);
  if (reply.status != http::status::ok)
    co_return reply;
  auto &sheet = reply.body["sheet"];
  if (sheet.is_object()) {
    const auto logo = sheet.find("logo_url");
    if (logo != sheet.end()) {
      if (logo->is_string() && openly_reachable(logo->get<std::string>()))
        sheet["logo"] = *logo;
      sheet.erase("logo_url");
    }
  }
  co_return reply;
}

} // namespace

void add_share_daysheet_token(FunctionRegistry &registry) {
  registry.add("share-daysheet-token", {&share_daysheet_token, false});
  registry.add("daysheet-share", {&daysheet_share, true});
}

} // namespace quelvar::gateway::functions
