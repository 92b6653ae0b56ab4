// The perfect-hash index on stores of thousands of synthetic paths, built in memory by the
// packer's own builder and read back through the reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/store/decoder.hpp"
#include "host/store/embedded_store.hpp"
#include "host/store/packer/perfect_hash_builder.hpp"
#include "host/store/packer/store_image_builder.hpp"

using quelvar::store::EmbeddedStore;
using quelvar::store::packer::StoreImageBuilder;

namespace {

/// Paths shaped like a web build: hashed asset names, icon folders, near-identical names.
std::vector<std::string> synthetic_paths(std::size_t count) {
  std::vector<std::string> paths;
  // Each pass adds exactly one path, so i is also the index of the new path. All paths must
  // differ, because the builder throws on a repeated one.
  for (std::size_t i = 0; paths.size() < count; ++i) {
    switch (i % 4) {
    case 0:
      // Scatters the numbers while keeping them distinct for the counts used here: i = 0 gives
      // chunk-0 and i = 4 gives chunk-98718.
      paths.push_back("/assets/chunk-" + std::to_string(i * 2654435761u % 99991) + ".js");
      break;
    case 1:
      paths.push_back("/stageplot-icons/v2/icon" + std::to_string(i) + ".svg");
      break;
    case 2:
      paths.push_back(std::string("/a") + std::to_string(i));
      break;
    default: {
      std::string path = "/";
      // Gives names of varying length with long shared beginnings: i = 3 makes "/xxxx3", i = 39
      // has forty x's, and i = 43 is back to four with "/xxxx43".
      path.append(1 + i % 40, 'x').append(std::to_string(i));
      paths.push_back(std::move(path));
      break;
    }
    }
  }
  return paths;
}

std::vector<std::uint8_t> build_image(const std::vector<std::string> &paths) {
  StoreImageBuilder builder{0, 2};
  for (const auto &p : paths) {
    builder.add(p, std::vector<std::uint8_t>(p.begin(), p.end())); // content = own path
  }
  return builder.build();
}

// Sizes run from an empty store to 4000 entries. As each file's content is its own path, a lookup
// that landed on another entry's data would show in the decoded text.
TEST(PerfectHash, EveryKeyFoundAndNoOtherPath) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5},
                                  std::size_t{6}, std::size_t{484}, std::size_t{4000}}) {
    const auto paths = synthetic_paths(count);
    const auto image = build_image(paths);
    const EmbeddedStore store{image};
    ASSERT_EQ(store.size(), count);
    EXPECT_EQ(store.check_invariants(), "") << count;
    for (const auto &p : paths) {
      const auto entry = store.find(p);
      ASSERT_TRUE(entry.has_value()) << count << " " << p;
      ASSERT_EQ(entry->path, p);
      const auto decoded = quelvar::store::decode_all(*entry);
      ASSERT_EQ(std::string(decoded.bytes.begin(), decoded.bytes.end()), p) << decoded.error;
    }
    // Non-keys: near misses of every kind must never be taken for a key.
    for (std::size_t i = 0; i < paths.size(); i += 7) {
      const auto &p = paths[i];
      std::string doubled = "/";
      doubled += p;
      std::string last_changed = p;
      last_changed.back() = '#';
      const std::string misses[] = {
          p + "x", p.substr(0, p.size() - 1), p.substr(1), doubled, p + "/", last_changed};
      for (const auto &miss : misses) {
        // A near miss can be a real key: "/a266" without its last character is "/a26", which is
        // also in the list once the store is large enough.
        if (std::find(paths.begin(), paths.end(), miss) == paths.end()) {
          EXPECT_FALSE(store.find(miss).has_value()) << miss;
        }
      }
    }
    EXPECT_FALSE(store.find("/never-packed.js").has_value());
    // resolve() falls back to the start page, and an empty store has none, so here the result is
    // empty.
    if (count == 0) {
      EXPECT_FALSE(store.resolve("/").has_value()) << "no start page: nothing to serve";
    }
  }
}

// Two separate builders must agree byte for byte, so the image may depend on nothing but the paths
// and contents.
TEST(PerfectHash, SameInputGivesSameImage) {
  const auto paths = synthetic_paths(500);
  EXPECT_EQ(build_image(paths), build_image(paths));
}

TEST(PerfectHash, RefusesPathsThatCannotBeKeys) {
  const std::vector<std::string> bad = {"", "/", "index.html",
                                        std::string("/") + std::string(1024, 'a')};
  for (const auto &p : bad) {
    StoreImageBuilder builder{0};
    EXPECT_THROW(builder.add(p, {}), std::invalid_argument) << p;
  }
  // The first add stands outside EXPECT_THROW, so the path is shown to be acceptable and only its
  // repetition is refused.
  StoreImageBuilder builder{0};
  builder.add("/a", {});
  EXPECT_THROW(builder.add("/a", {}), std::invalid_argument);
  // The hash builder is called directly because it has to detect duplicates on its own, even when
  // they are not adjacent.
  const std::vector<std::string_view> twice = {"/a", "/b", "/a"};
  EXPECT_THROW(quelvar::store::packer::build_perfect_hash(twice), std::invalid_argument);
}

} // namespace
