#pragma once
// Builds a store image (layout in host/store/embedded_store.hpp) from files in memory:
// compresses each with Brotli, computes the perfect-hash index and lays out the tables.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/store/packer/perfect_hash_builder.hpp"

namespace quelvar::store::packer {

class StoreImageBuilder {
public:
  /// `quality` is Brotli's 0..11; `jobs` threads compress files in parallel (>= 1).
  explicit StoreImageBuilder(int quality = 11, unsigned jobs = 1);

  /// Adds a file under `path` ("/" + its path inside the folder). Throws
  /// std::invalid_argument for a path without a leading "/", an empty name, a path longer
  /// than format::kMaxPathLength, or a path added before.
  void add(std::string path, std::vector<std::uint8_t> bytes);

  /// Adds an entry whose compressed bytes are given as is (tests use this to store damaged
  /// streams); `size` is the length it claims once decompressed.
  void add_compressed(std::string path, std::vector<std::uint8_t> compressed, std::uint64_t size);

  /// Compresses what is still plain and returns the finished image. The builder is left
  /// empty.
  std::vector<std::uint8_t> build();

  /// Totals of the last build, for the packer's summary line.
  std::uint64_t plain_bytes() const noexcept { return plain_bytes_; }
  std::uint64_t compressed_bytes() const noexcept { return compressed_bytes_; }

private:
  struct File {
    std::string path;
    std::vector<std::uint8_t> bytes; // plain until compressed, then compressed
    std::uint64_t size = 0;          // decompressed length
    bool compressed = false;
  };
  void check_path(const std::string &path) const;
  void compress_all();
  /// Writes header, displacement table, entry table, paths and data (see the table in
  /// embedded_store.hpp) with each file in the slot `index` gives it.
  std::vector<std::uint8_t> lay_out(const PerfectHash &index);

  int quality_;
  unsigned jobs_;
  std::vector<File> files_;
  std::unordered_set<std::string> paths_; // every path added, to refuse repeats
  std::uint64_t plain_bytes_ = 0;
  std::uint64_t compressed_bytes_ = 0;
};

/// One-shot Brotli compression (window 22, generic mode) at `quality`.
std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes, int quality);

} // namespace quelvar::store::packer
