/*
 * Turns an entry's Brotli bytes into file bytes, at most one buffer at a time, and checks the
 * total against the recorded size. `next` does one step, `drain` repeats it for a sink, and
 * `decode_all` gathers a whole file through `drain`. After done or error, `next` answers from
 * `final_` alone, because the Brotli state is gone by then.
 */
#include "host/store/decoder.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace quelvar::store {

void Decoder::StateDeleter::operator()(BrotliDecoderStateStruct *s) const noexcept {
  BrotliDecoderDestroyInstance(s);
}

// A chunk size of 0 becomes 1, since an empty buffer would leave no room for progress. A failed
// creation does not throw; the first `next` reports it.
Decoder::Decoder(const StoreEntry &entry, std::size_t chunk_size)
    : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)), input_(entry.compressed),
      expected_size_(entry.size), buffer_(std::max<std::size_t>(chunk_size, 1)) {
  if (!state_) {
    final_ = DecodeStatus::error;
    error_ = "cannot create a Brotli decoder";
  }
}

Decoder::~Decoder() = default;
Decoder::Decoder(Decoder &&) noexcept = default;
Decoder &Decoder::operator=(Decoder &&) noexcept = default;

DecodeStep Decoder::fail(std::string message) {
  final_ = DecodeStatus::error;
  error_ = std::move(message);
  state_.reset(); // the stream cannot go on; free its window now
  return {DecodeStatus::error, {}, error_};
}

DecodeStep Decoder::next() {
  if (final_ == DecodeStatus::error) {
    return {DecodeStatus::error, {}, error_};
  }
  if (final_ == DecodeStatus::done) {
    return {};
  }
  // Loop until the decoder produces bytes or finishes: it may consume input without
  // output (e.g. metadata blocks).
  while (true) {
    std::size_t available_in = input_.size();
    const std::uint8_t *next_in = input_.data();
    std::size_t available_out = buffer_.size();
    std::uint8_t *next_out = buffer_.data();
    const auto result = BrotliDecoderDecompressStream(state_.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // `available_in` now counts what is left: with 10 bytes offered and 3 left, the first 7 are
    // dropped.
    input_ = input_.subspan(input_.size() - available_in);
    const std::size_t produced = buffer_.size() - available_out;
    produced_ += produced;
    if (result == BROTLI_DECODER_RESULT_ERROR) {
      // The message is complete before `fail` runs, which matters because `fail` frees the state
      // the error code is read from.
      return fail(std::string("damaged compressed data: ") +
                  BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_.get())));
    }
    // Checked before the chunk goes out, so a receiver never gets more than the recorded size.
    if (produced_ > expected_size_) {
      return fail("decompressed data is longer than the recorded " +
                  std::to_string(expected_size_) + " bytes");
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && input_.empty()) {
      return fail("compressed data ends early");
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (!input_.empty()) {
        return fail("compressed data has bytes after its end");
      }
      if (produced_ != expected_size_) {
        return fail("decompressed data is " + std::to_string(produced_) +
                    " bytes, the store records " + std::to_string(expected_size_));
      }
      // The last bytes can arrive together with success: they still go out as a chunk, and the
      // following call answers done.
      final_ = DecodeStatus::done;
      state_.reset();
    }
    if (produced > 0) {
      return {DecodeStatus::chunk, std::span<const std::uint8_t>(buffer_.data(), produced), {}};
    }
    if (final_ == DecodeStatus::done) {
      return {};
    }
  }
}

DecodeStep Decoder::drain(const std::function<bool(std::span<const std::uint8_t>)> &sink) {
  while (true) {
    DecodeStep step = next();
    if (step.status != DecodeStatus::chunk) {
      return step;
    }
    if (!sink(step.bytes)) {
      // Refusing the last chunk also ends in error, replacing a `final_` that was already done.
      return fail("stopped by the receiver");
    }
  }
}

DecodedFile decode_all(const StoreEntry &entry) {
  DecodedFile out;
  // Reserves at most 64 MiB (1 << 26) up front, whatever size the entry records; a larger file
  // grows the vector as it decodes.
  out.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, 1u << 26)));
  Decoder decoder{entry};
  const DecodeStep last = decoder.drain([&](std::span<const std::uint8_t> bytes) {
    out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    return true;
  });
  if (last.status == DecodeStatus::error) {
    out.error = last.error;
  }
  return out;
}

} // namespace quelvar::store
