// Serving cost of the embedded store against plain one-shot Brotli decoding.

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/store/decoder.hpp"
#include "host/store/embedded_store.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using quelvar::store::StoreEntry;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Lookup by path and streaming decode of every file, as the shell serves them.
double run_store(const quelvar::store::EmbeddedStore &store, const std::vector<std::string> &paths,
                 std::uint64_t &checksum) {
  // The clock covers the path lookup, the decoder's construction and the decoding. The one-shot
  // side has no lookup, so that cost counts against the store.
  const auto start = Clock::now();
  for (const auto &path : paths) {
    const auto entry = store.find(path);
    if (!entry) {
      std::fprintf(stderr, "bench_store: %s not found\n", path.c_str());
      std::exit(1);
    }
    quelvar::store::Decoder decoder{*entry};
    const auto last = decoder.drain([&](std::span<const std::uint8_t> bytes) {
      // Reading the length and last byte makes the loop use the decoded data: a chunk of 3 bytes
      // ending in 10 adds 13. This adds a last byte per chunk while run_one_shot adds one per
      // file, so the two sums can differ for the same content.
      checksum += bytes.size() + bytes.back();
      return true;
    });
    if (last.status != quelvar::store::DecodeStatus::done) {
      std::fprintf(stderr, "bench_store: %s: %s\n", path.c_str(), last.error.c_str());
      std::exit(1);
    }
  }
  return ms_since(start);
}

/// One-shot libbrotli decoding of the same compressed bytes into a pre-sized buffer.
double run_one_shot(const std::vector<StoreEntry> &entries, std::vector<std::uint8_t> &buffer,
                    std::uint64_t &checksum) {
  const auto start = Clock::now();
  for (const auto &entry : entries) {
    // In and out parameter: it goes in as the room available and comes back as the number of bytes
    // written. The buffer must hold at least entry.size bytes, which main ensures by sizing it for
    // the largest entry.
    std::size_t size = entry.size;
    if (BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(), &size,
                                buffer.data()) != BROTLI_DECODER_RESULT_SUCCESS) {
      std::fprintf(stderr, "bench_store: one-shot decoding of %.*s failed\n",
                   static_cast<int>(entry.path.size()), entry.path.data());
      std::exit(1);
    }
    // An empty file has no last byte, so only its size of 0 is added.
    checksum += size + (size > 0 ? buffer[size - 1] : 0);
  }
  return ms_since(start);
}

} // namespace

int main(int argc, char **argv) {
  int runs = 20;
  if (argc == 3 && std::string(argv[1]) == "--runs") {
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so "--runs abc" and
    // "--runs -5" both do one run. The divisions by the totals below thus have at least one run
    // behind them.
    runs = std::max(1, std::atoi(argv[2]));
  }
  const auto &store = quelvar::store::default_store();
  std::vector<std::string> paths;
  std::vector<StoreEntry> entries;
  std::uint64_t plain = 0;
  std::uint64_t compressed = 0;
  // Paths and entries are gathered here, outside the timed functions, so neither side pays for
  // building these lists.
  for (std::size_t slot = 0; slot < store.size(); ++slot) {
    const auto entry = store.entry_at(slot);
    paths.emplace_back(entry.path);
    entries.push_back(entry);
    plain += entry.size;
    compressed += entry.compressed.size();
  }
  std::uint64_t largest = 0;
  for (const auto &e : entries)
    largest = std::max(largest, e.size);
  // The extra byte keeps the buffer non-empty, with a real data pointer, when the store has no
  // files or only empty ones.
  std::vector<std::uint8_t> buffer(largest + 1);

  std::printf("bench_store: %zu files, %llu bytes compressed, %llu decompressed, %d runs\n",
              entries.size(), static_cast<unsigned long long>(compressed),
              static_cast<unsigned long long>(plain), runs);
  { // one untimed warm-up of both, so run 1 does not pay for first-touch page faults
    std::uint64_t ignored = 0;
    run_store(store, paths, ignored);
    run_one_shot(entries, buffer, ignored);
  }
  std::printf("%5s %12s %12s %8s\n", "run", "store ms", "one-shot ms", "ratio");
  double store_total = 0;
  double one_shot_total = 0;
  std::uint64_t store_sum = 0;
  std::uint64_t one_shot_sum = 0;
  for (int run = 0; run < runs; ++run) {
    double s = 0;
    double o = 0;
    // Even run indexes start with the store and odd ones with one-shot. The default 20 runs give
    // each side 10 first turns; an odd count gives the store one more.
    if (run % 2 == 0) { // alternate so neither side always meets a cold cache
      s = run_store(store, paths, store_sum);
      o = run_one_shot(entries, buffer, one_shot_sum);
    } else {
      o = run_one_shot(entries, buffer, one_shot_sum);
      s = run_store(store, paths, store_sum);
    }
    store_total += s;
    one_shot_total += o;
    std::printf("%5d %12.3f %12.3f %8.3f\n", run + 1, s, o, s / o);
  }
  // The ratio of the two totals, not the mean of the per-run ratios, so slow runs weigh more.
  std::printf("total %12.3f %12.3f %8.3f  (store / one-shot; below 1 is faster)\n", store_total,
              one_shot_total, store_total / one_shot_total);
  // Bytes divided by 1e3 and then by milliseconds gives millions of bytes per second. With
  // 5,000,000 bytes, 20 runs and 500 ms in total: 1e8 / 1e3 / 500 = 200 MB/s.
  std::printf("throughput: store %.1f MB/s, one-shot %.1f MB/s (decompressed bytes)\n",
              static_cast<double>(plain) * runs / 1e3 / store_total,
              static_cast<double>(plain) * runs / 1e3 / one_shot_total);
  return 0;
}
