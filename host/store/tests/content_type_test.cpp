/*
 * Checks the mapping from a store path to its content type with a table of paths and expected
 * types. The cases fix three rules: extensions match regardless of letter case, only the last
 * extension of the final path segment counts, and whatever is not recognised, the empty path
 * included, falls back to application/octet-stream.
 */
#include <gtest/gtest.h>

#include "host/store/content_type.hpp"

namespace {

TEST(ContentType, ByExtension) {
  struct Case {
    const char *path;
    const char *type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-C_iNbMGd.js", "text/javascript"},
      {"/assets/pdf.worker.min.mjs", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/stageplot-icons/v2/manifest.json", "application/json"},
      {"/stageplot-icons/amp.svg", "image/svg+xml"},
      {"/logo.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/fonts/inter.woff", "font/woff"},
      {"/robots.txt", "text/plain"},
      {"/lib/engine.wasm", "application/wasm"},
      {"/assets/index.js.map", "application/json"},
      {"/photo.JPG", "image/jpeg"},
      {"/LOGO.PNG", "image/png"},
      {"/Page.Html", "text/html"},
      // Only the last extension of the last segment counts.
      {"/archive.js.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      // No extension, a dot file, a trailing dot, unknown: plain bytes.
      {"/_headers", "application/octet-stream"},
      {"/.htaccess", "application/octet-stream"},
      {"/file.", "application/octet-stream"},
      {"/file.xyz", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong case, each
  // labelled with its path.
  for (const auto &c : cases) {
    EXPECT_EQ(quelvar::store::content_type_for(c.path), c.type) << c.path;
  }
}

} // namespace
