// The store as the shell meets it: fixture files packed by the real packer at build time,
// resolved and decoded through the public API, compared with the files on disk.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fixture_store_image.hpp"
#include "host/store/decoder.hpp"
#include "host/store/embedded_store.hpp"

namespace fs = std::filesystem;
using quelvar::store::decode_all;
using quelvar::store::EmbeddedStore;
using quelvar::store::StoreEntry;
using quelvar::store::StoreFormatError;

// Counts every allocation of this test program, so a test can prove a stretch of code
// allocates nothing.
namespace {
// Has a constant initial value, so the counter is ready even for allocations made by static
// initialisers, and it is atomic because operator new can be called from several threads at once.
std::atomic<long> allocations{0};
} // namespace

// Replaces the global operator new for the whole program. The default operator new[] forwards
// here, so array allocations are counted too.
void *operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like exhausted memory, so a request for zero bytes
  // asks for one.
  if (void *p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and has to go back through free. The sized
// form is replaced as well, because the compiler may call either one.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Built on the first call and then shared by the tests, which only get a const reference.
const EmbeddedStore &fixture_store() {
  static const EmbeddedStore store{quelvar::store::generated::fixture_store_image()};
  return store;
}

// Binary mode keeps line endings and other bytes as they are on disk. A file that cannot be opened
// reads as empty.
std::string read_disk(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Uses EXPECT, since ASSERT needs a function that returns void. After a failed decode the caller
// still gets whatever bytes were produced.
std::string text_of(const StoreEntry &entry) {
  const auto decoded = decode_all(entry);
  EXPECT_TRUE(decoded.ok()) << entry.path << ": " << decoded.error;
  return {decoded.bytes.begin(), decoded.bytes.end()};
}

/// Every regular file under `root` as "/relative/path" -> bytes.
std::vector<std::pair<std::string, std::string>> files_under(const fs::path &root) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto &item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) {
      // Builds the key the store is expected to use: root/assets/a.js becomes "/assets/a.js", with
      // "/" as separator on every system and no percent-escapes.
      files.emplace_back(std::string("/") + fs::relative(item.path(), root).generic_string(),
                         read_disk(item.path()));
    }
  }
  return files;
}

// Compares in both directions: each file must be found with its own bytes, and the slots must name
// as many distinct paths as there are files. A failed ASSERT leaves only this helper, not the test
// that called it.
void expect_round_trip(const EmbeddedStore &store, const fs::path &root) {
  const auto files = files_under(root);
  ASSERT_EQ(store.size(), files.size());
  for (const auto &[path, bytes] : files) {
    const auto entry = store.find(path);
    ASSERT_TRUE(entry.has_value()) << path;
    EXPECT_EQ(entry->path, path);
    // The entry's size is the length after decoding, so it is compared with the file on disk, not
    // with the packed data.
    EXPECT_EQ(entry->size, bytes.size()) << path;
    EXPECT_EQ(text_of(*entry), bytes) << path;
  }
  // A set drops repeats: if two slots named the same path, it would end up smaller than the number
  // of files.
  std::set<std::string> slots;
  for (std::size_t slot = 0; slot < store.size(); ++slot) {
    slots.insert(std::string(store.entry_at(slot).path));
  }
  EXPECT_EQ(slots.size(), files.size()) << "each file sits in exactly one slot";
}

TEST(EmbeddedStore, EveryFixtureFileRoundTripsByteExactly) {
  EXPECT_EQ(fixture_store().check_invariants(), "");
  expect_round_trip(fixture_store(), QUELVAR_STORE_FIXTURES);
}

TEST(EmbeddedStore, DefaultStoreHoldsTheWebBuild) {
  const auto &store = quelvar::store::default_store();
  EXPECT_EQ(store.check_invariants(), "");
  expect_round_trip(store, QUELVAR_WEB_DIST);
  // The start page comes from the web build itself, so that build has to contain an index.html at
  // its root.
  const auto start = store.resolve("/");
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->path, "/index.html");
  EXPECT_TRUE(store.content_security_hashes().global.empty());
  EXPECT_TRUE(store.content_security_hashes().per_html_file.empty());
}

// find() takes its argument literally: it adds no leading "/", folds no case, decodes no escapes
// and tries no folder index. Those conveniences belong to resolve().
TEST(EmbeddedStore, FindMatchesKeysExactly) {
  struct Case {
    const char *path;
    bool found;
  };
  // The fixture folder has a file literally named "100%25.txt", so that key is found as written,
  // while "with space.txt" has a real space and its escaped spelling misses. The last two rows are
  // one character longer and one shorter than a real key.
  const Case cases[] = {
      {"/index.html", true},
      {"index.html", false},
      {"/INDEX.HTML", false},
      {"/dir/index.html", true},
      {"/dir/", false},
      {"/dir", false},
      {"/Readme.txt", true},
      {"/readme.txt", false},
      {"/with space.txt", true},
      {"/with%20space.txt", false},
      {"/100%25.txt", true},
      {"", false},
      {"/", false},
      {"/assets/a.js ", false},
      {"/assets/a.j", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(fixture_store().find(c.path).has_value(), c.found) << c.path;
  }
}

// With a start page in the store, resolve() answers every request here; an unknown path yields
// "/index.html" instead of an empty result.
TEST(EmbeddedStore, ResolvesRequestsToFiles) {
  struct Case {
    std::string request;
    const char *key; // entry expected to answer
  };
  // Decoding once explains the "%25" rows: "/100%2525.txt" becomes "/100%25.txt", which is a file,
  // while "/100%25.txt" becomes "/100%.txt", which is not, and falls back to the start page. The
  // last row is still 1025 bytes long after its trailing "/" is dropped, a length the packer
  // refuses as a key.
  const Case cases[] = {
      // Start page, by every spelling that means it.
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"index.html", "/index.html"},
      {"%2Findex.html", "/index.html"},
      // Exact files, with or without the leading "/", one trailing "/" dropped.
      {"/assets/a.js", "/assets/a.js"},
      {"assets/a.js", "/assets/a.js"},
      {"/assets/a.js/", "/assets/a.js"},
      {"/stageplot-icons/v2/manifest.json", "/stageplot-icons/v2/manifest.json"},
      // Only one trailing "/" is dropped.
      {"/assets/a.js//", "/index.html"},
      {"/dir//", "/index.html"},
      // Folder index and ".html" pages; the exact file wins over ".html", ".html" over
      // the folder's index.
      {"/dir/", "/dir/index.html"},
      {"/dir", "/dir/index.html"},
      {"/page", "/page.html"},
      {"/page/", "/page.html"},
      {"/docs", "/docs.html"},
      {"/docs/index.html", "/docs/index.html"},
      {"/guide", "/guide"},
      // Percent-escapes are decoded once; malformed ones stay as written.
      {"/with%20space.txt", "/with space.txt"},
      {"/with space.txt", "/with space.txt"},
      {"/100%2525.txt", "/100%25.txt"},
      {"/100%25.txt", "/index.html"},
      {"/%61ssets/%61.js", "/assets/a.js"},
      {"/assets%2fa.js", "/assets/a.js"},
      {"/assets/a.js%", "/index.html"},
      {"/assets/a.js%2", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%00", "/index.html"},
      // Query and fragment are not part of the path.
      {"/m.json?v=3", "/m.json"},
      {"/page#top", "/page.html"},
      {"/with%20space.txt?x=%2F#y", "/with space.txt"},
      // Keys are case-sensitive; anything unknown gets the start page.
      {"/Readme.txt", "/Readme.txt"},
      {"/readme.txt", "/index.html"},
      {"/PAGE", "/index.html"},
      {"/nothing/here", "/index.html"},
      {"/../m.json", "/index.html"},
      {std::string("/") + std::string(5000, 'a'), "/index.html"},
      {std::string("/") + std::string(1024, 'a') + "/", "/index.html"},
  };
  for (const auto &c : cases) {
    const auto entry = fixture_store().resolve(c.request);
    ASSERT_TRUE(entry.has_value()) << c.request;
    EXPECT_EQ(entry->path, c.key) << c.request;
    // c.key + 1 skips the leading "/". Joining a path with an absolute one would discard the
    // fixture folder and look in the root of the file system.
    EXPECT_EQ(text_of(*entry), read_disk(fs::path(QUELVAR_STORE_FIXTURES) / (c.key + 1)))
        << c.request;
  }
}

TEST(EmbeddedStore, LookupsDoNotAllocate) {
  // Fetched before counting starts, because the first call may build the store, and that may
  // allocate.
  const auto &store = fixture_store();
  // Held as ready strings, so that building them, above all the 3000-character one, falls outside
  // the counted stretch.
  const std::string requests[] = {
      "/",          "/dir/",       "/page",       "/with%20space.txt",
      "/unknown/x", "assets/a.js", "/m.json?v=1", std::string(3000, 'z')};
  std::size_t found = 0;
  const long before = allocations.load();
  for (const auto &r : requests) {
    // Each has_value() adds 0 or 1. The eight requests should give eight hits from resolve() and
    // none from find(), which makes eight in total.
    found += store.resolve(r).has_value();
    found += store.find(r).has_value();
  }
  // The difference is taken before the EXPECT lines, since the test framework may allocate on its
  // own.
  const long during = allocations.load() - before;
  EXPECT_EQ(during, 0);
  EXPECT_EQ(found, std::size(requests)); // every request resolves; no raw request is a key
}

TEST(EmbeddedStore, RefusesDamagedImagesByName) {
  const auto good = quelvar::store::generated::fixture_store_image();
  // A private copy of the good image; each case then damages a fresh copy of it, so damage never
  // adds up.
  const std::vector<std::uint8_t> original(good.begin(), good.end());
  namespace f = quelvar::store::format;
  struct Case {
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*damage)(std::vector<std::uint8_t> &);
    const char *message; // part of the error text
  };
  // Each case breaks one thing and names the check that should notice it. The version byte is
  // changed with XOR, so it differs from the original whatever value it holds.
  const Case cases[] = {
      {"truncated header", [](auto &i) { i.resize(10); }, "shorter than its header"},
      {"magic", [](auto &i) { i[0] = 'X'; }, "wrong magic"},
      {"version", [](auto &i) { i[f::kOffVersion] ^= 0x40; }, "format version"},
      {"cut short", [](auto &i) { i.pop_back(); }, "differs from its header"},
      {"entry count", [](auto &i) { i[f::kOffEntryCount + 3] = 0x7f; }, "do not fit"},
      {"no buckets", [](auto &i) { std::fill_n(i.begin() + f::kOffBucketCount, 4, 0); },
       "do not fit"},
      {"entry outside",
       [](auto &i) {
         // The entry table follows the header and the displacement table. Only the lowest byte of
         // the bucket count is read, which is enough while the fixture image has fewer than 256
         // buckets.
         const std::size_t entries = f::kHeaderSize + i[f::kOffBucketCount] * f::kDisplacementSize;
         i[entries + f::kEntDataOffset + 6] = 0x7f;
       },
       "points outside the image"},
      {"path without slash",
       [](auto &i) {
         const std::size_t entries = f::kHeaderSize + i[f::kOffBucketCount] * f::kDisplacementSize;
         // Joins the low three bytes of the path offset, lowest first: 0x34, 0x12, 0x00 give
         // 0x1234. The offset counts from the start of the image and must stay below 16 MiB for
         // this to hold.
         const std::size_t path = i[entries + f::kEntPathOffset] |
                                  (i[entries + f::kEntPathOffset + 1] << 8) |
                                  (i[entries + f::kEntPathOffset + 2] << 16);
         i[path] = 'x';
       },
       "does not begin with"},
      {"two entries swapped",
       [](auto &i) {
         const std::size_t entries = f::kHeaderSize + i[f::kOffBucketCount] * f::kDisplacementSize;
         // Swaps the first two records whole, so both stay well formed and only their positions
         // are wrong. This needs at least two entries in the fixture store.
         std::swap_ranges(i.begin() + entries, i.begin() + entries + f::kEntrySize,
                          i.begin() + entries + f::kEntrySize);
       },
       "hash names another slot"},
  };
  for (const auto &c : cases) {
    auto image = original;
    c.damage(image);
    try {
      // The constructor does the checking, so reaching the next line means the damage went
      // unnoticed.
      EmbeddedStore store{image};
      ADD_FAILURE() << c.name << ": damaged image was accepted";
    } catch (const StoreFormatError &e) {
      // Matching part of the message shows that the intended check refused the image, not another
      // one that happened to fail first.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

} // namespace
