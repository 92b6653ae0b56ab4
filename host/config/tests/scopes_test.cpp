#include "host/config/scopes.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace quelvar::host {
namespace {
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "qv-scope-XXXXXX").string();
    path = fs::canonical(mkdtemp(pattern.data()));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(Scopes, PathsAreNormalisedBeforeTheFolderTest) {
  TempDir tmp;
  const fs::path data = tmp.path / "data";
  fs::create_directories(data / "sub");
  fs::create_directories(tmp.path / "data-evil");
  fs::create_directories(tmp.path / "outside");
  fs::create_symlink(tmp.path / "outside", data / "escape");
  fs::create_symlink(data / "sub", tmp.path / "inward");
  const auto root = normalize_scope_path(data.native());
  ASSERT_TRUE(root);

  struct Case {
    std::string path;
    bool inside;
  };
  const std::string d = data.string();
  const std::string t = tmp.path.string();
  const Case cases[] = {
      {d, true}, // the folder itself
      {d + "/", true},
      {d + "/a.pdf", true},
      {d + "/sub/deeper/new.txt", true}, // missing parts are fine
      {d + "//sub///x", true},
      {d + "/./sub/./x", true},
      {d + "/sub/../x", true},
      {t + "/inward/x", true}, // a link into the folder
      {d + "/../outside/x", false},
      {d + "/sub/../../outside/x", false},
      {d + "/missing/../../outside/x", false},
      {d + "/escape/x", false},            // a link out of the folder
      {d + "/escape/../outside/x", false}, // ".." after a link leaves from its target
      {d + "-evil/x", false},              // sibling with the folder as prefix
      {d + "-evil", false},
      {t, false},
      {"/", false},
      {"/etc/passwd", false},
  };
  for (const auto &c : cases) {
    const auto p = normalize_scope_path(c.path);
    ASSERT_TRUE(p) << c.path;
    EXPECT_EQ(path_within(*p, *root, true), c.inside) << c.path << " -> " << p->string();
  }
  // Only below: the folder itself is not "below" it.
  EXPECT_FALSE(path_within(*root, *root, false));
  EXPECT_TRUE(path_within(*normalize_scope_path(d + "/x"), *root, false));
  // Unusable spellings resolve to nothing.
  EXPECT_FALSE(normalize_scope_path(""));
  EXPECT_FALSE(normalize_scope_path(std::string_view("/tmp/a\0b", 8)));
}

TEST(Scopes, ShellAddressRule) {
  struct Case {
    const char *address;
    bool allowed;
  };
  const Case cases[] = {
      {"mailto:a@b", true},
      {"mailto:someone@example.com", true},
      {"tel:0123456", true},
      {"tel:+44123", false}, // "+" is not a word character
      {"https://example.com/path?q=1", true},
      {"http://x.y", true},
      {"https://", false},
      {"https://a", false}, // one word character and nothing more
      {"https://ab", true},
      {"https:///etc", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"HTTPS://example.com", false},
      {" https://example.com", false},
      {"https://\xc3\xa9xample.com", false}, // \w is ASCII only
      {"https://example.com\nfile:///etc/passwd", false},
      {"mailto:", false},
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(shell_address_allowed(c.address), c.allowed) << c.address;
  }
  // A huge address is decided like a short one, without exhausting the stack.
  EXPECT_TRUE(shell_address_allowed("https://" + std::string(1 << 20, 'a')));
  EXPECT_FALSE(shell_address_allowed("https://" + std::string(1 << 20, '/')));
}

TEST(Scopes, OpenerAddressScope) {
  struct Case {
    const char *url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com", true},
      {"http://example.com", true},
      {"mailto:a@b.c", true},
      {"tel:+44 123", true},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"httpx://a", false},
      {"https:/a", false},
      {"https://a\r\nb", false},
      {"", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(opener_url_in_scope(c.url), c.allowed) << c.url;
  }
}

} // namespace
} // namespace quelvar::host
