#pragma once
// Read-only store of Brotli-compressed files compiled into the program, with a perfect-hash
// index computed when the program was built.
//
// Usage (the shell serving app://localhost/):
//
//   const auto& store = quelvar::store::default_store();
//   if (auto file = store.resolve(request_path)) {
//     auto type = quelvar::store::content_type_for(file->path);   // content_type.hpp
//     quelvar::store::Decoder decoder{*file};                      // decoder.hpp
//     while (true) {
//       auto step = decoder.next();   // bounded chunks; never the whole file at once
//       if (step.status == DecodeStatus::chunk) { /* hand step.bytes on */ continue; }
//       if (step.status == DecodeStatus::error) { /* fail the request: step.error */ }
//       break;                        // done
//     }
//   } else { /* "/index.html" itself is missing: fail the request */ }
//
// Image layout (format version `format::kFormatVersion`; every integer little-endian;
// offsets are from the start of the image; constants in store_format.hpp):
//
//   OFFSET            SIZE       MEANING
//   0                 8          magic "QVSTORE\0"
//   8                 4          format version
//   12                4          entry count N
//   16                4          bucket count B (0 when N is 0)
//   20                4          length of the longest path, in bytes
//   24                8          hash key: seed of `format::hash_path`
//   32                8          image size in bytes (the whole image, header included)
//   40                8          offset D of the displacement table (64)
//   48                8          offset E of the entry table (D + 8 * B)
//   56                8          reserved, 0
//   D + 8*b           4          bucket b: displacement d1
//   D + 8*b + 4       4          bucket b: displacement d2
//   E + 32*s          4          slot s: offset of the entry's path bytes
//   E + 32*s + 4      4          slot s: path length (no terminator)
//   E + 32*s + 8      8          slot s: offset of the entry's compressed bytes
//   E + 32*s + 16     8          slot s: compressed length
//   E + 32*s + 24     8          slot s: decompressed length
//   E + 32*N          ...        path bytes, then compressed bytes, in slot order
//
// Lookup of key k: h = hash_path(k, hash key); b = h.g mod B; s = displace(h, d1[b], d2[b], N);
// the entry in slot s is k's entry if and only if its path equals k.
//
// Invariants (checked by `check_invariants`; the constructor refuses an image that breaks
// one, so lookups can rely on them):
//   I1. Every entry's path and compressed bytes lie inside the image.
//   I2. Every path begins with "/" and every key sits in the slot its hash names, so keys
//       are unique and each is found by one hash, one displacement step, one comparison.
//   I3. The header's offsets and counts describe exactly the tables that follow it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/store/content_security_hashes.hpp"
#include "host/store/store_entry.hpp"
#include "host/store/store_format.hpp"

namespace quelvar::store {

/// Thrown when an image does not have the layout above (wrong magic, version or sizes).
class StoreFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Immutable after construction: every member may be called from any thread at once.
class EmbeddedStore {
public:
  /// Views `image`, which must outlive the store. Checks the header and I1-I3 (one hash per
  /// entry, no allocation) and throws `StoreFormatError` naming the first problem.
  explicit EmbeddedStore(std::span<const std::uint8_t> image);

  /// Number of files.
  std::size_t size() const noexcept { return entry_count_; }

  /// The file in slot `slot` (0 <= slot < size()), for walking every file. Slots follow
  /// the hash, not the paths' order.
  StoreEntry entry_at(std::size_t slot) const noexcept;

  /// The file whose key is exactly `path` (case-sensitive, with its leading "/").
  /// Constant time, no allocation.
  std::optional<StoreEntry> find(std::string_view path) const noexcept;

  /// The file that answers a web-view request for `request_path`, e.g. "/", "/dir/",
  /// "/page", "/assets/a%20b.js". Anything after a raw "?" or "#" is ignored. Steps:
  ///   1. decode percent-escapes (malformed escapes are kept as written);
  ///   2. drop one trailing "/"; an empty path becomes "index.html";
  ///   3. look up the path (with a leading "/" added when missing);
  ///   4. else the path + ".html";
  ///   5. else the path + "/index.html";
  ///   6. else "/index.html" itself (the page's router decides what to show).
  /// Returns nothing only when "/index.html" is missing. No allocation.
  std::optional<StoreEntry> resolve(std::string_view request_path) const noexcept;

  /// Hashes for a content-security policy; both lists are empty in these builds.
  const ContentSecurityHashes &content_security_hashes() const noexcept { return csp_; }

  /// Checks I1-I3 over every entry; returns an empty string or the first problem found.
  std::string check_invariants() const;

private:
  std::span<const std::uint8_t> image_; // the whole image; not owned
  std::uint32_t entry_count_ = 0;       // N
  std::uint32_t bucket_count_ = 0;      // B
  std::uint64_t hash_key_ = 0;
  std::size_t displacements_ = 0; // offset D
  std::size_t entries_ = 0;       // offset E
  ContentSecurityHashes csp_;     // empty; all members immutable after construction
};

/// The front end this program was built with (the web build's files). Built on first use
/// (thread-safe); throws `StoreFormatError` only if the compiled-in image were damaged,
/// which a correct build rules out.
const EmbeddedStore &default_store();

} // namespace quelvar::store
