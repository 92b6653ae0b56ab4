/*
 * Collects files in memory and turns them into one contiguous store image. The add methods
 * validate and queue files; build then compresses the plain ones in parallel, has the perfect-hash
 * index computed over their paths, and lets lay_out write everything into a buffer sized in
 * advance. Positions in files_ tie the steps together: key i of the index is file i, so the queue
 * must not be reordered between indexing and layout.
 */
#include "host/store/packer/store_image_builder.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "host/store/packer/perfect_hash_builder.hpp"
#include "host/store/store_format.hpp"

namespace quelvar::store::packer {
namespace {

namespace f = format;

// Takes a 64-bit value so that an oversized count or offset is refused instead of silently cut.
// Bytes go out lowest first on any host: 0x01020304 is stored as 04 03 02 01.
void store_u32(std::vector<std::uint8_t> &image, std::size_t at, std::uint64_t v) {
  if (v > 0xffffffffULL) {
    throw std::length_error("store image field does not fit in 32 bits");
  }
  for (std::size_t i = 0; i < 4; ++i) {
    image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

void store_u64(std::vector<std::uint8_t> &image, std::size_t at, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) {
    image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

} // namespace

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  // In and out parameter: the encoder reads the buffer's capacity from it and leaves the stream's
  // real length, to which the buffer is then cut.
  std::size_t out_size = out.size();
  if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            bytes.data(), &out_size, out.data()) != BROTLI_TRUE) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

// Out-of-range settings are pulled to the nearest limit: quality 99 becomes 11 and 0 jobs becomes
// 1.
StoreImageBuilder::StoreImageBuilder(int quality, unsigned jobs)
    : quality_(std::clamp(quality, BROTLI_MIN_QUALITY, BROTLI_MAX_QUALITY)),
      jobs_(std::max(jobs, 1u)) {}

void StoreImageBuilder::check_path(const std::string &path) const {
  if (path.size() < 2 || path.front() != '/') {
    throw std::invalid_argument("store path \"" + path + "\" must be \"/\" and a name");
  }
  if (path.size() > f::kMaxPathLength) {
    throw std::invalid_argument("store path \"" + path.substr(0, 64) + "…\" is longer than " +
                                std::to_string(f::kMaxPathLength) + " bytes");
  }
  if (paths_.contains(path)) {
    throw std::invalid_argument("store path \"" + path + "\" added twice");
  }
}

void StoreImageBuilder::add(std::string path, std::vector<std::uint8_t> bytes) {
  check_path(path);
  // The set takes its own copy of the path, so this must come before the path is moved into
  // files_.
  paths_.insert(path);
  const auto size = bytes.size();
  files_.push_back({std::move(path), std::move(bytes), size, false});
}

// Marking the file as compressed makes compress_all pass over it. The claimed size goes into the
// image without being compared with the stream.
void StoreImageBuilder::add_compressed(std::string path, std::vector<std::uint8_t> compressed,
                                       std::uint64_t size) {
  check_path(path);
  paths_.insert(path);
  files_.push_back({std::move(path), std::move(compressed), size, true});
}

void StoreImageBuilder::compress_all() {
  // Quality 11 costs about a second per megabyte, so files are shared out to workers.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // The atomic counter gives each index to one thread only, so no two threads touch the same
    // File and no lock is needed. Once a failure is flagged, threads stop taking up further files.
    for (std::size_t i = next++; i < files_.size() && !failed; i = next++) {
      File &file = files_[i];
      if (!file.compressed) {
        try {
          file.bytes = brotli_compress(file.bytes, quality_);
          file.compressed = true;
        } catch (...) {
          // An exception escaping a thread's function would terminate the process, so it becomes a
          // flag here and is thrown again from the calling thread after the join.
          failed = true;
        }
      }
    }
  };
  std::vector<std::jthread> workers;
  // Starts at 1 because the calling thread also runs the work: 4 jobs means 3 extra threads.
  for (unsigned j = 1; j < jobs_; ++j) {
    workers.emplace_back(work);
  }
  work();
  workers.clear(); // joins
  if (failed) {
    throw std::runtime_error("Brotli compression failed");
  }
}

std::vector<std::uint8_t> StoreImageBuilder::build() {
  plain_bytes_ = 0;
  for (const auto &file : files_) {
    plain_bytes_ += file.size;
  }
  compress_all();

  // These views point into the path strings held by files_, so the queue must stay untouched until
  // the index is built.
  std::vector<std::string_view> keys;
  keys.reserve(files_.size());
  for (const auto &file : files_) {
    keys.push_back(file.path);
  }
  auto image = lay_out(build_perfect_hash(keys));
  files_.clear();
  paths_.clear();
  return image;
}

std::vector<std::uint8_t> StoreImageBuilder::lay_out(const PerfectHash &index) {
  const std::size_t n = files_.size();
  std::vector<const File *> by_slot(n);
  // slot_of is a permutation, so this fills every position of by_slot and leaves no null pointer
  // for the write loop.
  for (std::size_t i = 0; i < n; ++i) {
    by_slot[index.slot_of[i]] = &files_[i];
  }

  // Sections follow one another without gaps. For 11 files in 3 buckets, displacements start at
  // 64, entries at 64 + 3 * 8 = 88 and paths at 88 + 11 * 32 = 440; with 200 bytes of paths, data
  // starts at 640.
  const std::size_t displacements = f::kHeaderSize;
  const std::size_t entries = displacements + index.displacements.size() * f::kDisplacementSize;
  std::size_t paths_size = 0;
  std::size_t data_size = 0;
  std::size_t longest = 0;
  for (const auto &file : files_) {
    paths_size += file.path.size();
    data_size += file.bytes.size();
    longest = std::max(longest, file.path.size());
  }
  const std::size_t paths = entries + n * f::kEntrySize;
  const std::size_t data = paths + paths_size;
  // Zero filling also supplies the reserved header field, which is not written below.
  std::vector<std::uint8_t> image(data + data_size, 0);

  std::copy(f::kMagic.begin(), f::kMagic.end(), image.begin() + f::kOffMagic);
  store_u32(image, f::kOffVersion, f::kFormatVersion);
  store_u32(image, f::kOffEntryCount, n);
  store_u32(image, f::kOffBucketCount, index.displacements.size());
  store_u32(image, f::kOffLongestPath, longest);
  store_u64(image, f::kOffHashKey, index.hash_key);
  store_u64(image, f::kOffImageSize, image.size());
  store_u64(image, f::kOffDisplacements, displacements);
  store_u64(image, f::kOffEntries, entries);
  for (std::size_t b = 0; b < index.displacements.size(); ++b) {
    store_u32(image, displacements + b * f::kDisplacementSize, index.displacements[b].first);
    store_u32(image, displacements + b * f::kDisplacementSize + 4, index.displacements[b].second);
  }
  // Two cursors advance through the path and data sections in slot order. Path offsets must fit 32
  // bits; keeping all paths ahead of the data stops large files from pushing them up.
  std::size_t path_at = paths;
  std::size_t data_at = data;
  for (std::size_t slot = 0; slot < n; ++slot) {
    const File &file = *by_slot[slot];
    const std::size_t at = entries + slot * f::kEntrySize;
    store_u32(image, at + f::kEntPathOffset, path_at);
    store_u32(image, at + f::kEntPathLength, file.path.size());
    store_u64(image, at + f::kEntDataOffset, data_at);
    store_u64(image, at + f::kEntCompressedSize, file.bytes.size());
    store_u64(image, at + f::kEntDecodedSize, file.size);
    std::copy(file.path.begin(), file.path.end(), image.begin() + static_cast<long>(path_at));
    std::copy(file.bytes.begin(), file.bytes.end(), image.begin() + static_cast<long>(data_at));
    path_at += file.path.size();
    data_at += file.bytes.size();
  }
  compressed_bytes_ = data_size;
  return image;
}

} // namespace quelvar::store::packer
