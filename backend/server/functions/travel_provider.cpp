/*
 * Prepares and sends GET requests to outside travel and place services. Handlers read their input
 * with trimmed_field, build an address with url_with_query and await provider_get, which applies
 * one timeout and one answer size limit to every such call.
 */
#include "travel_provider.hpp"

#include "identity_oauth_rules.hpp"

namespace quelvar::gateway::functions {

namespace {
constexpr long kProviderTimeoutSeconds = 20;
constexpr std::size_t kMaxProviderAnswerBytes = 2 * 1024 * 1024;
} // namespace

std::string trimmed_field(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string())
    return {};
  const std::string &s = it->get_ref<const std::string &>();
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  // For "  Oslo " the first kept index is 2 and the last is 5, giving length 4. The second search
  // cannot fail, since a non-blank character was already found.
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string url_with_query(const std::string &base,
                           const std::vector<std::pair<std::string, std::string>> &query) {
  std::string url = base;
  // A base that already has a query is continued with "&", so a configured address may carry fixed
  // parameters of its own.
  char sep = base.find('?') == std::string::npos ? '?' : '&';
  for (const auto &[name, value] : query) {
    url += sep;
    url += form_encode_value(name) + "=" + form_encode_value(value);
    sep = '&';
  }
  return url;
}

boost::asio::awaitable<OutgoingAnswer> provider_get(AppContext &app, std::string url,
                                                    std::vector<std::string> headers) {
  OutgoingRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.timeout_seconds = kProviderTimeoutSeconds;
  request.max_answer_bytes = kMaxProviderAnswerBytes;
  // The lambda borrows request, which stays alive in this coroutine's frame until the awaited work
  // has finished.
  co_return co_await app.outside.run([&] { return send_request(request); });
}

} // namespace quelvar::gateway::functions
