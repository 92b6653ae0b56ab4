// Error answers of the storage routes, in the shape the storage client parses:
// {statusCode: "<status>", error: <short name>, message: <text>}.
#pragma once

#include "../core/http_types.hpp"

#include <string>

namespace quelvar::gateway::storage {

Response storage_error(const Request &req, http::status status, std::string error,
                       std::string message);

// Raw bytes with their content type (downloads).
Response bytes_response(const Request &req, std::string bytes, const std::string &content_type);

} // namespace quelvar::gateway::storage
