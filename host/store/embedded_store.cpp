#include "host/store/embedded_store.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace quelvar::store {
namespace {

namespace f = format;

std::uint32_t load_u32(std::span<const std::uint8_t> image, std::size_t at) noexcept {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v |= std::uint32_t{image[at + i]} << (8 * i);
  }
  return v;
}

std::uint64_t load_u64(std::span<const std::uint8_t> image, std::size_t at) noexcept {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    v |= std::uint64_t{image[at + i]} << (8 * i);
  }
  return v;
}

/// True when [offset, offset + length) lies inside an image of `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::size_t size) noexcept {
  return offset <= size && length <= size - offset;
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Room for "/" + the longest key a store may hold + one trailing "/" + "/index.html". A
// request that decodes to more than the longest possible key cannot match anything, so it
// gets the start page like every other path without an entry.
constexpr std::string_view kIndexSuffix = "/index.html";
constexpr std::string_view kStartPage = "/index.html";
constexpr std::size_t kPathBuffer = 1 + f::kMaxPathLength + 1 + kIndexSuffix.size();

/// Percent-decodes `raw` into `out` from index 1 on (index 0 is kept free for a leading
/// "/"); returns the decoded length, or nothing when it is too long to be a key.
std::optional<std::size_t> decode_request(std::string_view raw,
                                          std::array<char, kPathBuffer> &out) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%' && i + 2 < raw.size()) {
      const int hi = hex_value(raw[i + 1]);
      const int lo = hex_value(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    if (length == f::kMaxPathLength + 1) {
      return std::nullopt;
    }
    out[1 + length++] = c;
  }
  return length;
}

} // namespace

EmbeddedStore::EmbeddedStore(std::span<const std::uint8_t> image) : image_(image) {
  if (image.size() < f::kHeaderSize) {
    throw StoreFormatError("store image is shorter than its header");
  }
  if (std::memcmp(image.data() + f::kOffMagic, f::kMagic.data(), f::kMagic.size()) != 0) {
    throw StoreFormatError("store image has the wrong magic");
  }
  if (const auto v = load_u32(image, f::kOffVersion); v != f::kFormatVersion) {
    throw StoreFormatError("store image has format version " + std::to_string(v) +
                           ", this reader reads " + std::to_string(f::kFormatVersion));
  }
  entry_count_ = load_u32(image, f::kOffEntryCount);
  bucket_count_ = load_u32(image, f::kOffBucketCount);
  hash_key_ = load_u64(image, f::kOffHashKey);
  const auto image_size = load_u64(image, f::kOffImageSize);
  const auto displacements = load_u64(image, f::kOffDisplacements);
  const auto entries = load_u64(image, f::kOffEntries);
  if (image_size != image.size()) {
    throw StoreFormatError("store image size " + std::to_string(image.size()) +
                           " differs from its header's " + std::to_string(image_size));
  }
  // I3: the tables follow the header back to back and fit in the image.
  if ((entry_count_ == 0) != (bucket_count_ == 0) || displacements != f::kHeaderSize ||
      entries != displacements + std::uint64_t{bucket_count_} * f::kDisplacementSize ||
      !inside(entries, std::uint64_t{entry_count_} * f::kEntrySize, image.size())) {
    throw StoreFormatError("store image header describes tables that do not fit");
  }
  displacements_ = static_cast<std::size_t>(displacements);
  entries_ = static_cast<std::size_t>(entries);
  // One pass over the entries (a hash each, no allocation unless something is wrong) so a
  // damaged image is refused here, by name, instead of misleading a lookup later.
  if (auto problem = check_invariants(); !problem.empty()) {
    throw StoreFormatError(problem);
  }
}

StoreEntry EmbeddedStore::entry_at(std::size_t slot) const noexcept {
  assert(slot < entry_count_); // programmer error: slots come from size() or the hash
  if (slot >= entry_count_) {
    return {};
  }
  const std::size_t at = entries_ + slot * f::kEntrySize;
  const std::uint64_t path_offset = load_u32(image_, at + f::kEntPathOffset);
  const std::uint64_t path_length = load_u32(image_, at + f::kEntPathLength);
  const std::uint64_t data_offset = load_u64(image_, at + f::kEntDataOffset);
  const std::uint64_t data_length = load_u64(image_, at + f::kEntCompressedSize);
  StoreEntry e;
  // I1: an entry pointing outside the image reads as an empty, unmatchable entry.
  if (!inside(path_offset, path_length, image_.size()) ||
      !inside(data_offset, data_length, image_.size())) {
    return e;
  }
  e.path = {reinterpret_cast<const char *>(image_.data() + path_offset),
            static_cast<std::size_t>(path_length)};
  e.compressed =
      image_.subspan(static_cast<std::size_t>(data_offset), static_cast<std::size_t>(data_length));
  e.size = load_u64(image_, at + f::kEntDecodedSize);
  return e;
}

std::optional<StoreEntry> EmbeddedStore::find(std::string_view path) const noexcept {
  if (entry_count_ == 0) {
    return std::nullopt;
  }
  const auto h = f::hash_path(path, hash_key_);
  const std::size_t at = displacements_ + (h.g % bucket_count_) * f::kDisplacementSize;
  const auto slot = f::displace(h, load_u32(image_, at), load_u32(image_, at + 4), entry_count_);
  StoreEntry e = entry_at(slot);
  if (e.path.empty() || e.path != path) {
    return std::nullopt;
  }
  return e;
}

std::optional<StoreEntry> EmbeddedStore::resolve(std::string_view request_path) const noexcept {
  // The query and fragment are not part of the path.
  if (const auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos) {
    request_path = request_path.substr(0, cut);
  }
  std::array<char, kPathBuffer> buffer{};
  const auto decoded = decode_request(request_path, buffer);
  if (!decoded) {
    return find(kStartPage);
  }
  std::size_t length = *decoded;
  if (length > 0 && buffer[length] == '/') { // one trailing "/" only
    --length;
  }
  if (length == 0 || length > f::kMaxPathLength) {
    return find(kStartPage);
  }
  // The key is buffer[first, end): the decoded path, behind a "/" when it has none.
  std::size_t first = 1;
  if (buffer[1] != '/') {
    buffer[0] = '/';
    first = 0;
  }
  const std::size_t end = 1 + length;
  const auto key = [&](std::size_t stop) {
    return std::string_view{buffer.data() + first, stop - first};
  };
  if (auto e = find(key(end))) {
    return e;
  }
  std::memcpy(buffer.data() + end, ".html", 5);
  if (auto e = find(key(end + 5))) {
    return e;
  }
  std::memcpy(buffer.data() + end, kIndexSuffix.data(), kIndexSuffix.size());
  if (auto e = find(key(end + kIndexSuffix.size()))) {
    return e;
  }
  return find(kStartPage);
}

std::string EmbeddedStore::check_invariants() const {
  std::uint64_t longest = 0;
  for (std::size_t slot = 0; slot < entry_count_; ++slot) {
    const std::size_t at = entries_ + slot * f::kEntrySize;
    const StoreEntry e = entry_at(slot);
    const auto where = [slot] { return "store slot " + std::to_string(slot); };
    if (e.path.empty() && load_u32(image_, at + f::kEntPathLength) != 0) {
      return where() + " points outside the image";
    }
    if (e.path.empty() || e.path.front() != '/') {
      return where() + " has a path that does not begin with \"/\"";
    }
    if (e.path.size() > f::kMaxPathLength) {
      return where() + " has a path longer than " + std::to_string(f::kMaxPathLength);
    }
    longest = std::max<std::uint64_t>(longest, e.path.size());
    const auto h = f::hash_path(e.path, hash_key_);
    const std::size_t d = displacements_ + (h.g % bucket_count_) * f::kDisplacementSize;
    if (f::displace(h, load_u32(image_, d), load_u32(image_, d + 4), entry_count_) != slot) {
      return where() + " holds \"" + std::string(e.path) + "\" but its hash names another slot";
    }
  }
  if (longest != load_u32(image_, f::kOffLongestPath)) {
    return "store header's longest path length is wrong";
  }
  return {};
}

} // namespace quelvar::store
