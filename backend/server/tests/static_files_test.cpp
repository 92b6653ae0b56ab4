/*
 * Checks that static files are served from one folder, with the right type, and that paths leading
 * out of it get a 404. A real folder is built under the temporary directory, requested through
 * serve_static and removed at the end. Paths without a matching file get index.html if they have
 * no extension, as /tour-detail does, but 404 if they have one.
 */
#include "http/static_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace quelvar::gateway;

TEST(StaticFiles, ServesInsideTheFolderOnlyAndFallsBackToTheShell) {
  auto root = std::filesystem::temp_directory_path() / ("qv-static-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<html>shell</html>";
  std::ofstream(root / "assets" / "app.js") << "console.log(1)";
  // Really exists just outside the root, so a 404 for it cannot be due to a missing file.
  std::ofstream(root.parent_path() / "secret.txt") << "secret";
  Request req{http::verb::get, "/", 11};
  struct Case {
    const char *path;
    http::status status;
    const char *body; // prefix
    const char *type;
  } cases[] = {
      {"/", http::status::ok, "<html>shell", "text/html; charset=utf-8"},
      {"/assets/app.js", http::status::ok, "console", "text/javascript; charset=utf-8"},
      {"/tour-detail", http::status::ok, "<html>shell", "text/html; charset=utf-8"},
      {"/missing.png", http::status::not_found, "Not Found", nullptr},
      {"/../secret.txt", http::status::not_found, "Not Found", nullptr},
      {"/%2e%2e/secret.txt", http::status::not_found, "Not Found", nullptr},
      {"/assets/..%2f..%2fsecret.txt", http::status::not_found, "Not Found", nullptr},
      {"/a%5c..%5csecret.txt", http::status::not_found, "Not Found", nullptr},
  };
  for (const auto &c : cases) {
    auto res = serve_static(req, c.path, root);
    EXPECT_EQ(res.result(), c.status) << c.path;
    // rfind from position 0 matches only at the start, making this a prefix test.
    EXPECT_EQ(res.body().rfind(c.body, 0), 0u) << c.path;
    if (c.type != nullptr) {
      EXPECT_EQ(res[http::field::content_type], c.type) << c.path;
    }
  }
  std::filesystem::remove_all(root);
  std::filesystem::remove(root.parent_path() / "secret.txt");
}
