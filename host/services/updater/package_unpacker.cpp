/*
 * Finds the program inside a package by looking at its leading bytes, not at a file name. Gzip
 * data is inflated in memory and must then be a tar archive; a bare tar goes straight to
 * only_file_of, and other input is returned unchanged as the program. The archive walk checks each
 * header it reads before using its size, and accepts one regular file. Damage or surprises throw
 * PackageError.
 */
#include "host/services/updater/package_unpacker.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quelvar::host::updater {
namespace {

constexpr std::size_t kBlock = 512;          // tar block size
constexpr std::size_t kMagicOffset = 257;    // "ustar" in a tar header
constexpr std::size_t kSizeOffset = 124;     // octal size field, 12 bytes
constexpr std::size_t kTypeOffset = 156;     // entry type
constexpr std::size_t kChecksumOffset = 148; // octal checksum field, 8 bytes

bool is_gzip(std::span<const std::uint8_t> b) {
  return b.size() >= 2 && b[0] == 0x1f && b[1] == 0x8b;
}

bool is_tar(std::span<const std::uint8_t> b) {
  // Five bytes are compared because the ones after "ustar" differ between the POSIX and GNU forms.
  return b.size() >= kBlock && std::memcmp(b.data() + kMagicOffset, "ustar", 5) == 0;
}

std::vector<std::uint8_t> gunzip(std::span<const std::uint8_t> in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its trailing CRC and
  // length.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    throw PackageError("the package cannot be decompressed");
  }
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[1 << 16];
  z.next_in = const_cast<Bytef *>(in.data()); // zlib does not write through next_in
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  // Truncated input cannot spin here: inflate reports Z_BUF_ERROR when it can make no progress,
  // which ends the loop.
  while (rc == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    // Stops a small package from expanding without bound. The extra 2048 bytes leave room for tar
    // framing: a header, padding and two closing zero blocks. Overwriting rc ends the loop and
    // also rejects a stream that finished in this round.
    if (out.size() > PackageUnpacker::kMaxProgramBytes + kBlock * 4) {
      rc = Z_MEM_ERROR;
    }
  }
  inflateEnd(&z);
  // Leftover input means data after the gzip stream, which is refused too.
  if (rc != Z_STREAM_END || z.avail_in != 0) {
    throw PackageError("the package's compressed data is damaged");
  }
  return out;
}

// Skips leading spaces and stops at the first byte that is not an octal digit, usually a NUL or
// space: "0000644" gives 6*64 + 4*8 + 4 = 420. Twelve digits need 36 bits, so the fields read here
// cannot overflow.
std::uint64_t octal(std::span<const std::uint8_t> field) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') {
    ++i;
  }
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    v = v * 8 + (field[i] - '0');
  }
  return v;
}

bool checksum_ok(std::span<const std::uint8_t> header) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const bool in_field = i >= kChecksumOffset && i < kChecksumOffset + 8;
    // The checksum was computed before its own field was filled in, so those 8 bytes count as
    // spaces, 8 * 32 = 256 in total.
    sum += in_field ? ' ' : header[i];
  }
  return sum == octal(header.subspan(kChecksumOffset, 8));
}

bool all_zero(std::span<const std::uint8_t> block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

std::vector<std::uint8_t> only_file_of(std::span<const std::uint8_t> tar) {
  std::vector<std::uint8_t> program;
  int files = 0;
  for (std::size_t at = 0; at + kBlock <= tar.size();) {
    const auto header = tar.subspan(at, kBlock);
    if (all_zero(header)) {
      break; // end of archive
    }
    if (!checksum_ok(header)) {
      throw PackageError("the package archive is damaged");
    }
    const char type = static_cast<char>(header[kTypeOffset]);
    // '0' and NUL both mark a regular file. Extension headers have other types, so an archive that
    // uses them is refused as well.
    if (type != '0' && type != '\0') {
      throw PackageError("the package archive holds something other than the program");
    }
    const std::uint64_t size = octal(header.subspan(kSizeOffset, 12));
    at += kBlock;
    // The loop condition guarantees a full header, so the subtraction cannot wrap; comparing this
    // way also avoids overflow in at + size.
    if (size > tar.size() - at) {
      throw PackageError("the package archive is truncated");
    }
    program.assign(tar.begin() + static_cast<std::ptrdiff_t>(at),
                   tar.begin() + static_cast<std::ptrdiff_t>(at + size));
    ++files;
    // Contents are padded to whole blocks: a size of 700 advances (700 + 511) / 512 * 512 = 1024
    // bytes.
    at += (size + kBlock - 1) / kBlock * kBlock;
  }
  // A later file would overwrite program, but the count then rejects the archive; an empty archive
  // fails with 0.
  if (files != 1) {
    throw PackageError("the package archive must hold exactly the program, found " +
                       std::to_string(files) + " files");
  }
  return program;
}

} // namespace

std::vector<std::uint8_t> PackageUnpacker::program_bytes(std::span<const std::uint8_t> package) {
  if (is_gzip(package)) {
    const auto tar = gunzip(package);
    if (!is_tar(tar)) {
      throw PackageError("the compressed package is not a tar archive");
    }
    return only_file_of(tar);
  }
  if (is_tar(package)) {
    return only_file_of(package);
  }
  return {package.begin(), package.end()};
}

} // namespace quelvar::host::updater
