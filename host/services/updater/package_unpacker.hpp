#pragma once
// Turns a verified package into the program's bytes. A package is either the program
// itself, or a tar archive (optionally gzip-compressed, ".tar.gz") holding only it:
// exactly one regular file and nothing else (no folders, links or devices), so no path
// from the archive ever reaches the file system. Works in memory on the verified bytes.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace quelvar::host::updater {

class PackageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class PackageUnpacker {
public:
  /// Largest program accepted after decompression, in bytes.
  static constexpr std::uint64_t kMaxProgramBytes = 1024ULL << 20;

  /// The program's bytes. Throws PackageError on a damaged or unexpected archive.
  static std::vector<std::uint8_t> program_bytes(std::span<const std::uint8_t> package);
};

} // namespace quelvar::host::updater
