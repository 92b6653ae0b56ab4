#pragma once
// Fetches update manifests and packages over HTTPS only (libcurl).
//
// Policy (a refused address is an error before any connection is made):
//   - the scheme is "https", also for every redirect;
//   - a test CA file may be trusted, and then only for loopback hosts (127.0.0.1, ::1,
//     localhost), with redirects off; every other host is checked against the system's
//     certificate store;
//   - a body larger than the caller's limit ends the transfer with an error.
// Blocking: call from a worker thread, never from the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvar::host::updater {

class FetchError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class HttpsFetcher {
public:
  /// Called once before the first chunk with the announced size (nullopt when absent).
  using OnStart = std::function<void(std::optional<std::uint64_t>)>;
  /// Called once per received chunk with its size in bytes.
  using OnChunk = std::function<void(std::size_t)>;

  /// `loopback_ca_file`: PEM file trusted for loopback hosts only; nullopt in normal use.
  explicit HttpsFetcher(std::optional<std::string> loopback_ca_file = std::nullopt);

  /// Throws FetchError when `url` is not an https address this policy accepts.
  static void check_url(const std::string &url);
  /// True when `url`'s host is a loopback address.
  static bool is_loopback(const std::string &url);

  /// GETs `url` and returns the body. Throws FetchError on a refused address, a network
  /// or TLS failure, an HTTP status of 400 or more, or a body over `max_bytes`.
  std::vector<std::uint8_t> get(const std::string &url, std::uint64_t max_bytes,
                                const OnStart &on_start = {}, const OnChunk &on_chunk = {}) const;

private:
  std::optional<std::string> loopback_ca_file_; ///< immutable after construction
};

} // namespace quelvar::host::updater
