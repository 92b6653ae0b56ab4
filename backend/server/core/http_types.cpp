/*
 * Builds responses and takes request targets, queries and headers apart. The overload for a JSON
 * value serialises it and hands the text to the string overload. split_target returns views into
 * its argument, whose text must outlive them; parse_query and header_value return copies.
 */
#include "http_types.hpp"
#include "text.hpp"

namespace quelvar::gateway {

Response json_response(const Request &req, http::status status, std::string body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  // Sets Content-Length from the body, so it must follow the assignment.
  res.prepare_payload();
  return res;
}

Response json_response(const Request &req, http::status status, const nlohmann::json &body) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return json_response(req, status,
                       body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response empty_response(const Request &req, http::status status) {
  Response res{status, req.version()};
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  return res;
}

Target split_target(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos)
    return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

std::string url_decode(std::string_view in, bool plus_is_space) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // "%41" gives 4 * 16 + 1 = 65, 'A'. A cut-off "%4" or a non-hex "%zz" stays as written.
    if (c == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]);
      int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

// Splits before decoding, so an encoded "%26" stays inside its value. "a=1&&b=x=y&c" gives a="1",
// b="x=y" and c="".
std::vector<QueryParam> parse_query(std::string_view query) {
  std::vector<QueryParam> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (part.empty())
      continue;
    auto eq = part.find('=');
    if (eq == std::string_view::npos) {
      out.push_back({url_decode(part), {}});
    } else {
      out.push_back({url_decode(part.substr(0, eq)), url_decode(part.substr(eq + 1))});
    }
  }
  return out;
}

std::string header_value(const Request &req, std::string_view name) {
  auto it = req.find(boost::beast::string_view{name.data(), name.size()});
  if (it == req.end())
    return {};
  return std::string(it->value());
}

} // namespace quelvar::gateway
