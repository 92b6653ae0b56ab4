#pragma once
// One file of an embedded store, as a view into the store's read-only image.

#include <cstdint>
#include <span>
#include <string_view>

namespace quelvar::store {

/// A file of the store. Every member views memory of the image the entry came from, so
/// an entry is valid as long as its `EmbeddedStore`'s image is (for compiled-in stores:
/// for the whole process). Copying an entry copies three views, never file bytes.
struct StoreEntry {
  /// Absolute key, always beginning with "/", case-sensitive, e.g. "/assets/a.js".
  std::string_view path;
  /// The file's bytes as one Brotli stream (RFC 7932).
  std::span<const std::uint8_t> compressed;
  /// Length of the file once decompressed, in bytes (what a reply's length should say).
  std::uint64_t size = 0;
};

} // namespace quelvar::store
