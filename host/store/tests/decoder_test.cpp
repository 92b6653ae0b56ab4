// Streaming decoding of real Brotli streams made by the packer's compressor: bounded
// chunks, byte-exact output, and damaged streams ending in an error, never a crash.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/store/decoder.hpp"
#include "host/store/packer/store_image_builder.hpp"

using quelvar::store::Decoder;
using quelvar::store::DecodeStatus;
using quelvar::store::StoreEntry;
using quelvar::store::packer::brotli_compress;

namespace {

/// ~400 KB mixing text (compresses well) and noise (does not), so the stream spans several
/// meta-blocks and the output outruns any single chunk.
std::vector<std::uint8_t> sample_file() {
  // The standard fixes mt19937's output for a given seed, and plain modulo is used instead of a
  // library distribution, whose results may differ between implementations. The sample is
  // therefore the same everywhere.
  std::mt19937 random{42};
  std::vector<std::uint8_t> bytes;
  const std::string words[] = {"tour ", "venue ", "budget ", "rider ", "merch ", "\n"};
  // The last append may overshoot: a noise round adds 512 bytes, so the size ends between 400,000
  // and 400,511.
  while (bytes.size() < 400'000) {
    if (random() % 4 == 0) {
      for (int i = 0; i < 512; ++i)
        bytes.push_back(static_cast<std::uint8_t>(random()));
    } else {
      const auto &w = words[random() % 6];
      bytes.insert(bytes.end(), w.begin(), w.end());
    }
  }
  return bytes;
}

// The entry only views the compressed bytes, so the vector passed in must outlive the entry and
// any decoder reading from it.
StoreEntry entry_for(const std::vector<std::uint8_t> &compressed, std::uint64_t size) {
  return {"/sample.bin", compressed, size};
}

TEST(Decoder, YieldsBoundedChunksThatRebuildTheFile) {
  const auto plain = sample_file();
  const auto compressed = brotli_compress(plain, 5);
  // Sizes run from a single byte, through an odd 7 that fits no natural boundary, up to 1 MiB,
  // which is larger than the whole sample.
  for (const std::size_t chunk_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                       Decoder::kDefaultChunkSize, std::size_t{1} << 20}) {
    Decoder decoder{entry_for(compressed, plain.size()), chunk_size};
    std::vector<std::uint8_t> rebuilt;
    std::size_t chunks = 0;
    while (true) {
      const auto step = decoder.next();
      if (step.status != DecodeStatus::chunk) {
        ASSERT_EQ(step.status, DecodeStatus::done) << step.error;
        break;
      }
      ASSERT_FALSE(step.bytes.empty());
      ASSERT_LE(step.bytes.size(), chunk_size);
      rebuilt.insert(rebuilt.end(), step.bytes.begin(), step.bytes.end());
      ++chunks;
    }
    EXPECT_EQ(rebuilt, plain) << "chunk size " << chunk_size;
    // The minimum is the size divided by the chunk size, rounded up: 400,000 bytes in chunks of
    // 4096 need at least 98. More are allowed, since a chunk may be shorter than the limit.
    EXPECT_GE(chunks, (plain.size() + chunk_size - 1) / chunk_size);
    EXPECT_EQ(decoder.next().status, DecodeStatus::done) << "done stays done";
  }
}

// Even an empty file compresses to a stream of at least one byte. That separates this case, which
// must succeed, from the zero-byte stream in the damage test, which must fail.
TEST(Decoder, EmptyFileIsDoneAtOnce) {
  const auto compressed = brotli_compress({}, 11);
  Decoder decoder{entry_for(compressed, 0)};
  EXPECT_EQ(decoder.next().status, DecodeStatus::done);
  EXPECT_TRUE(quelvar::store::decode_all(entry_for(compressed, 0)).ok());
}

// Each case pairs a stream with a recorded size and a fragment of the expected message. The last
// two use the intact stream with a size off by one, so the decoder must check the length as well
// as the compressed data.
TEST(Decoder, DamagedStreamsStopWithAnError) {
  const auto plain = sample_file();
  const auto good = brotli_compress(plain, 5);
  struct Case {
    const char *name;
    std::vector<std::uint8_t> compressed;
    std::uint64_t size;
    const char *message;
  };
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage(2048, 0xff);
  std::vector<std::uint8_t> reserved_bit = good;
  reserved_bit[0] = 0x11; // WBITS code with the reserved large-window value: invalid
  const Case cases[] = {
      {"cut in half", truncated, plain.size(), "ends early"},
      {"nothing at all", {}, plain.size(), "ends early"},
      {"bytes after the end", trailing, plain.size(), "after its end"},
      {"not brotli", garbage, plain.size(), "damaged compressed data"},
      {"invalid header", reserved_bit, plain.size(), "damaged compressed data"},
      {"shorter than recorded", good, plain.size() + 1, "records"},
      {"longer than recorded", good, plain.size() - 1, "longer than the recorded"},
  };
  for (const auto &c : cases) {
    Decoder decoder{entry_for(c.compressed, c.size), 4096};
    std::uint64_t produced = 0;
    auto step = decoder.next();
    // Damage may surface only after some valid output, so chunks before the error are accepted and
    // counted; their total must still stay within the recorded size.
    while (step.status == DecodeStatus::chunk) {
      produced += step.bytes.size();
      step = decoder.next();
    }
    EXPECT_EQ(step.status, DecodeStatus::error) << c.name;
    EXPECT_NE(step.error.find(c.message), std::string::npos) << c.name << ": " << step.error;
    EXPECT_LE(produced, c.size) << c.name << ": never more than the recorded length";
    EXPECT_EQ(decoder.next().status, DecodeStatus::error) << c.name << ": error stays";
    EXPECT_FALSE(quelvar::store::decode_all(entry_for(c.compressed, c.size)).ok()) << c.name;
  }
}

TEST(Decoder, ReceiverCanStopTheStream) {
  const auto plain = sample_file();
  const auto compressed = brotli_compress(plain, 1);
  Decoder decoder{entry_for(compressed, plain.size()), 1000};
  int calls = 0;
  // The receiver returns true for calls 1 and 2 and false for call 3, which must end the drain. At
  // 1000 bytes a chunk at most, the sample is far from finished by then, so the stop can only come
  // from the receiver.
  const auto last = decoder.drain([&](std::span<const std::uint8_t>) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(last.status, DecodeStatus::error);
  EXPECT_EQ(last.error, "stopped by the receiver");
}

} // namespace
