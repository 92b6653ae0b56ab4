/*
 * Finds a content type from the last segment of a path: the text after its final dot is compared,
 * ignoring ASCII case, with a fixed table, and the default type answers when nothing matches. The
 * returned view points at a string literal, so it stays valid after `path` is gone.
 */
#include "host/store/content_type.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace quelvar::store {
namespace {

constexpr std::string_view kDefaultType = "application/octet-stream";

// Extension (lower case, without the dot) -> type. Scripts must carry a script type or the
// web view refuses to run them as modules.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kTypes{{
    {"html", "text/html"},       {"htm", "text/html"},
    {"js", "text/javascript"},   {"mjs", "text/javascript"},
    {"css", "text/css"},         {"json", "application/json"},
    {"map", "application/json"}, {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},    {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},        {"webp", "image/webp"},
    {"avif", "image/avif"},      {"ico", "image/x-icon"},
    {"woff", "font/woff"},       {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},         {"otf", "font/otf"},
    {"txt", "text/plain"},       {"csv", "text/csv"},
    {"xml", "application/xml"},  {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},  {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
}};

constexpr char lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lower_name` must already be lower case, since only `ext` is folded; a table key with a capital
// would never match.
bool equals_lower(std::string_view ext, std::string_view lower_name) noexcept {
  if (ext.size() != lower_name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (lower(ext[i]) != lower_name[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

std::string_view content_type_for(std::string_view path) noexcept {
  const auto slash = path.rfind('/');
  // Cutting at the slash first keeps dots in folder names out of the search: "/v1.2/readme" gives
  // "readme", which has no extension.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) { // no extension, or a dot file
    return kDefaultType;
  }
  // "app.min.JS" yields "JS" and so text/javascript; "notes." yields an empty extension, which
  // equals no key.
  const auto ext = name.substr(dot + 1);
  for (const auto &[known, type] : kTypes) {
    if (equals_lower(ext, known)) {
      return type;
    }
  }
  return kDefaultType;
}

} // namespace quelvar::store
