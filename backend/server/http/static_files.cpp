/*
 * Turns a URL path into a file below the root folder and answers it whole from memory.
 * serve_static first has resolve_static_path check the path as text, then falls back to an
 * index.html where one applies, and last compares the link-resolved file with the link-resolved
 * root before opening it. A refusal at any stage ends in the same plain 404.
 */
#include "static_files.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

namespace quelvar::gateway {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".wasm", "application/wasm"},
    {".xml", "application/xml"},
    {".mp3", "audio/mpeg"},
}};
} // namespace

std::string_view content_type_for(std::string_view filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string_view::npos)
    return "application/octet-stream";
  // The dot stays in the extension and case counts: `a.min.js` finds `.js`, while `A.PNG` gets the
  // default.
  auto ext = filename.substr(dot);
  for (const auto &[e, type] : kContentTypes)
    if (e == ext)
      return type;
  return "application/octet-stream";
}

std::filesystem::path resolve_static_path(std::string_view url_path,
                                          const std::filesystem::path &root) {
  std::string decoded = url_decode(url_path, false);
  if (decoded.empty() || decoded[0] != '/')
    return {};
  std::filesystem::path rel;
  std::string_view rest(decoded);
  // Splits the decoded text, so an encoded `..` is judged like a plain one. `/a//./b.js` becomes
  // root/a/b.js; `/` leaves rel empty and yields root itself.
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (seg.empty() || seg == ".")
      continue;
    // Invariant: no segment may climb out of the root or smuggle a separator or NUL.
    if (seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return {};
    rel /= std::string(seg);
  }
  return root / rel;
}

Response serve_static(const Request &req, std::string_view path,
                      const std::filesystem::path &root) {
  std::error_code ec;
  auto not_found = [&] {
    Response res{http::status::not_found, req.version()};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.keep_alive(req.keep_alive());
    res.body() = "Not Found";
    res.prepare_payload();
    return res;
  };
  // With an empty root the joined path would be relative to the working directory.
  if (root.empty())
    return not_found();
  auto file = resolve_static_path(path, root);
  if (file.empty())
    return not_found();
  if (std::filesystem::is_directory(file, ec))
    file /= "index.html";
  // `/tours/12` gets the page shell, but a missing `/assets/x.js` gets 404, not HTML in a script's
  // place; so does a folder without index.html.
  bool is_file = std::filesystem::is_regular_file(file, ec);
  if (!is_file) {
    // Client-side routes have no extension: answer the page shell.
    if (file.filename().has_extension())
      return not_found();
    file = root / "index.html";
    if (!std::filesystem::is_regular_file(file, ec))
      return not_found();
  }
  // Symbolic links inside the folder must not lead out of it.
  auto canonical_root = std::filesystem::weakly_canonical(root, ec);
  auto canonical_file = std::filesystem::weakly_canonical(file, ec);
  // For root /srv/web, a link to /srv/other/x gives ../other/x and is refused.
  auto rel = canonical_file.lexically_relative(canonical_root);
  if (ec || rel.empty() || *rel.begin() == "..")
    return not_found();
  std::ifstream in(canonical_file, std::ios::binary);
  if (!in)
    return not_found();
  std::ostringstream body;
  body << in.rdbuf();
  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, content_type_for(canonical_file.filename().string()));
  // A browser may keep these for a year without asking, so changed content needs a new name;
  // `no-cache` makes it recheck everything else.
  bool hashed_asset = path.rfind("/assets/", 0) == 0;
  res.set(http::field::cache_control,
          hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
  res.keep_alive(req.keep_alive());
  res.body() = body.str();
  // Takes Content-Length from the body, so it must come after the body is set.
  res.prepare_payload();
  return res;
}

} // namespace quelvar::gateway
