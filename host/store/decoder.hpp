#pragma once
// Streaming Brotli decoding of one store entry in bounded chunks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/store/store_entry.hpp"

struct BrotliDecoderStateStruct;

namespace quelvar::store {

enum class DecodeStatus {
  chunk, ///< `bytes` holds the next piece of the file
  done,  ///< the whole file has been produced and checked
  error, ///< the compressed bytes are damaged; `error` says how; decoding has stopped
};

struct DecodeStep {
  DecodeStatus status = DecodeStatus::done;
  /// Valid until the next call on the decoder; empty unless status is chunk.
  std::span<const std::uint8_t> bytes;
  /// Names the problem when status is error.
  std::string error;
};

/// Decodes one entry piece by piece: holds one chunk buffer and the Brotli state, never a
/// whole decompressed copy. States: decoding -> (done | error); once done or error, `next`
/// keeps answering the same. Not thread-safe; one decoder per request, usable from any
/// single thread at a time (it has no GLib or WebKit ties).
class Decoder {
public:
  static constexpr std::size_t kDefaultChunkSize = 64 * 1024;

  /// `entry`'s bytes must outlive the decoder. `chunk_size` bounds each chunk (>= 1).
  explicit Decoder(const StoreEntry &entry, std::size_t chunk_size = kDefaultChunkSize);
  ~Decoder();
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;
  Decoder(Decoder &&) noexcept;
  Decoder &operator=(Decoder &&) noexcept;

  /// The next chunk, or done, or error. An error is also reported when the stream ends
  /// early, has bytes after its end, or decodes to another length than the entry records.
  DecodeStep next();

  /// Feeds every chunk to `sink` until done or error; `sink` returns false to stop early
  /// (then the result is an error "stopped by the receiver"). Returns the final step.
  DecodeStep drain(const std::function<bool(std::span<const std::uint8_t>)> &sink);

private:
  struct StateDeleter {
    void operator()(BrotliDecoderStateStruct *s) const noexcept;
  };
  DecodeStep fail(std::string message);

  std::unique_ptr<BrotliDecoderStateStruct, StateDeleter> state_;
  std::span<const std::uint8_t> input_;      // compressed bytes not yet consumed
  std::uint64_t expected_size_ = 0;          // decompressed length the entry records
  std::uint64_t produced_ = 0;               // bytes handed out so far
  std::vector<std::uint8_t> buffer_;         // one chunk; reused for every step
  DecodeStatus final_ = DecodeStatus::chunk; // chunk while still decoding
  std::string error_;                        // set once final_ is error
};

/// Whole decompressed file, for tests and small files; `error` is set and the bytes are
/// partial when decoding fails.
struct DecodedFile {
  std::vector<std::uint8_t> bytes;
  std::string error;
  bool ok() const noexcept { return error.empty(); }
};
DecodedFile decode_all(const StoreEntry &entry);

} // namespace quelvar::store
