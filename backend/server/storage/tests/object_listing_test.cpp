/*
 * Checks how flat object names become a folder view. Rows built by rows() go through
 * list_entries() with options read from a request body, and shown() flattens the JSON answer to
 * one string, so a single comparison covers which entries appear and in what order.
 */
#include "storage/object_listing.hpp"

#include <gtest/gtest.h>

using namespace quelvar::gateway::storage;

namespace {

std::vector<StoredObjectRow>
rows(std::initializer_list<std::pair<const char *, const char *>> names) {
  std::vector<StoredObjectRow> out;
  int n = 0;
  for (const auto &[name, created] : names) {
    // One date fills all three timestamp fields, and ids are numbered in the order given: id-0,
    // id-1.
    out.push_back({name, "id-" + std::to_string(n++), created, created, created,
                   nlohmann::json{{"size", 1}}});
  }
  return out;
}

std::string shown(const nlohmann::json &entries) {
  std::string out;
  for (const auto &e : entries) {
    if (!out.empty())
      out += ',';
    // An entry with a null id is a folder, marked here by a slash.
    out += e["name"].get<std::string>() + (e["id"].is_null() ? "/" : "");
  }
  return out;
}

TEST(ObjectListing, ShowsFoldersThenFilesDirectlyUnderThePrefix) {
  const auto all = rows({{"docs/b.txt", "2026-01-02"},
                         {"docs/a.txt", "2026-01-03"},
                         {"docs/sub/x.txt", "2026-01-01"},
                         {"docs/sub/deeper/y.txt", "2026-01-01"},
                         {"docsx/c.txt", "2026-01-01"},
                         {"top.txt", "2026-01-01"}});
  struct Case {
    const char *what;
    nlohmann::json body;
    std::string prefix;
    std::string expected;
  };
  // Folders come first under either sort order and count in paging: docs lists sub/, a.txt, b.txt,
  // so offset 1 with limit 1 gives a.txt. The two names below docs/sub give one sub/ entry.
  const Case cases[] = {
      {"root", {}, "", "docs/,docsx/,top.txt"},
      {"a folder, not its namesake", {}, "docs", "sub/,a.txt,b.txt"},
      {"nested", {}, "docs/sub", "deeper/,x.txt"},
      {"by creation, newest first",
       {{"sortBy", {{"column", "created_at"}, {"order", "desc"}}}},
       "docs",
       "sub/,a.txt,b.txt"},
      {"by creation, oldest first",
       {{"sortBy", {{"column", "created_at"}, {"order", "asc"}}}},
       "docs",
       "sub/,b.txt,a.txt"},
      {"paged", {{"limit", 1}, {"offset", 1}}, "docs", "a.txt"},
      {"search ignores case", {{"search", "A"}}, "docs", "a.txt"},
      {"unknown sort column falls back to name",
       {{"sortBy", {{"column", "owner; drop"}}}},
       "docs",
       "sub/,a.txt,b.txt"},
      {"missing folder", {}, "nope", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shown(list_entries(all, ListOptions::from_body(c.body, c.prefix))), c.expected)
        << c.what;
  }
}

TEST(ObjectListing, LimitIsCapped) {
  const auto o = ListOptions::from_body({{"limit", 1'000'000}, {"offset", -5}}, "");
  EXPECT_EQ(o.limit, kMaxListLimit);
  EXPECT_EQ(o.offset, 0u);
}

} // namespace
