// Shared helpers of the server functions that ask an outside travel service (flights,
// directions): reading text fields of a request and one GET to a configured base address.
#pragma once

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "../core/app_context.hpp"
#include "../core/http_client.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace quelvar::gateway::functions {

// A string field of a JSON body, trimmed; "" when missing or not a string.
std::string trimmed_field(const nlohmann::json &body, const char *key);

// `base` followed by "?" and the url-encoded name=value pairs.
std::string url_with_query(const std::string &base,
                           const std::vector<std::pair<std::string, std::string>> &query);

// A GET on a worker thread (the network thread never waits on a provider). `headers` may carry
// the provider's key; send_request never logs them.
boost::asio::awaitable<OutgoingAnswer> provider_get(AppContext &app, std::string url,
                                                    std::vector<std::string> headers = {});

} // namespace quelvar::gateway::functions
