/*
 * Runs a table of addresses through `origin_of` and compares each result with the expected origin,
 * or with nullopt where there is none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/shell/page_origin.hpp"

namespace quelvar::shell {
namespace {

TEST(PageOrigin, KeepsSchemeHostAndPortOnly) {
  struct Case {
    const char *uri;
    std::optional<std::string> origin;
  };
  // A host that merely starts with "localhost" keeps its full name, so it differs from the
  // program's own origin; user info is dropped.
  const std::vector<Case> cases = {
      {"app://localhost/index.html", "app://localhost"},
      {"app://localhost/", "app://localhost"},
      {"app://localhost/#/tours/1?x=y", "app://localhost"},
      {"app://localhost.evil.example/", "app://localhost.evil.example"},
      {"app://user@localhost/x", "app://localhost"},
      {"http://localhost:5173/x", "http://localhost:5173"},
      {"https://example.org/app", "https://example.org"},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"about:blank", std::nullopt},
      {"not a uri", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto &c : cases) {
    // Streaming a null `char` pointer is undefined, hence the substitute text.
    EXPECT_EQ(origin_of(c.uri), c.origin) << (c.uri ? c.uri : "(null)");
  }
}

} // namespace
} // namespace quelvar::shell
