#pragma once

#include "../core/http_types.hpp"

#include <filesystem>

namespace quelvar::gateway {

// Serves the built front end. Paths are resolved strictly inside `root`; a path without an
// extension that names no file answers index.html (client-side routes).
Response serve_static(const Request &req, std::string_view path, const std::filesystem::path &root);

// The content type for a file name's extension.
std::string_view content_type_for(std::string_view filename);

// Maps a URL path to a file below root, or an empty path when it would leave root or is invalid.
std::filesystem::path resolve_static_path(std::string_view url_path,
                                          const std::filesystem::path &root);

} // namespace quelvar::gateway
