/*
 * Downloads one address into memory with libcurl, refusing non-https schemes and oversized bodies.
 * get() checks the address, sets up a fresh easy handle and blocks in curl_easy_perform, which
 * hands the received data to on_write. That callback and get() share a Transfer on get()'s stack:
 * the callback records why it stopped, and get() turns the record into a FetchError once curl has
 * returned. Exceptions therefore never unwind through libcurl's C frames.
 */
#include "host/services/updater/https_fetcher.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quelvar::host::updater {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kLowSpeedBytesPerSecond = 1;
// A transfer is dropped when it stays below 1 byte per second for 60 seconds. There is no limit on
// total time, so a slow download that keeps moving may finish.
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 5;

struct CurlDeleter {
  void operator()(CURL *c) const noexcept { curl_easy_cleanup(c); }
};
struct CurlUrlDeleter {
  void operator()(CURLU *u) const noexcept { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char *p) const noexcept { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// Fetchers may be constructed on several threads, so the process-wide libcurl setup goes through
// call_once; later constructions skip it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

// Uses libcurl's own parser, so the checks here and the transfer read an address the same way.
// With flags 0 no scheme is guessed: "example.com/x" is refused, not completed.
UrlParts parse_url(const std::string &url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw FetchError("invalid update address: " + url);
  }
  char *scheme = nullptr;
  char *host = nullptr;
  curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
  // Takes ownership at once, so the string is released with curl_free even if a later step throws.
  // A part that could not be read stays null and is caught below.
  CurlText s(scheme);
  curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
  CurlText h(host);
  if (!s || !h) {
    throw FetchError("invalid update address: " + url);
  }
  return {s.get(), h.get()};
}

/// The transfer's state, shared with libcurl's write callback (worker thread only).
struct Transfer {
  CURL *curl = nullptr;
  std::uint64_t max_bytes = 0;
  const HttpsFetcher::OnStart *on_start = nullptr;
  const HttpsFetcher::OnChunk *on_chunk = nullptr;
  bool started = false;
  // Lets get() tell a refused size from an ordinary write error, since curl reports both alike.
  bool too_large = false;
  std::string callback_error; ///< an exception from a callback, re-thrown after curl
  std::vector<std::uint8_t> body;

  void start() {
    // Runs for every chunk and once more after the transfer; the flag limits the announcement to
    // one.
    if (started) {
      return;
    }
    started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // The length stays -1 when the server sends none, so the sign is tested before the unsigned
    // cast. An announced oversize stops here, before a byte is stored.
    if (length >= 0 && static_cast<std::uint64_t>(length) > max_bytes) {
      too_large = true;
      return;
    }
    if (*on_start) {
      (*on_start)(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
};

std::size_t on_write(char *data, std::size_t size, std::size_t count, void *user) noexcept {
  auto *t = static_cast<Transfer *>(user);
  const std::size_t n = size * count;
  try {
    t->start();
    // Counts real bytes too, because the announced length may be absent. With a limit of 100 and
    // 90 stored, a chunk of 20 makes 110 and is refused whole.
    if (t->too_large || t->body.size() + n > t->max_bytes) {
      t->too_large = true;
      return 0; // ends the transfer with a write error
    }
    t->body.insert(t->body.end(), data, data + n);
    if (*t->on_chunk) {
      (*t->on_chunk)(n);
    }
    return n;
  } catch (const std::exception &e) {
    // Keeps the text for get() to throw later; returning 0 makes curl stop.
    t->callback_error = e.what();
    return 0;
  }
}

} // namespace

HttpsFetcher::HttpsFetcher(std::optional<std::string> loopback_ca_file)
    : loopback_ca_file_(std::move(loopback_ca_file)) {
  global_init();
}

bool HttpsFetcher::is_loopback(const std::string &url) {
  const std::string host = parse_url(url).host;
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

void HttpsFetcher::check_url(const std::string &url) {
  if (parse_url(url).scheme != "https") {
    throw FetchError("refused update address (only https is allowed): " + url);
  }
}

std::vector<std::uint8_t> HttpsFetcher::get(const std::string &url, std::uint64_t max_bytes,
                                            const OnStart &on_start,
                                            const OnChunk &on_chunk) const {
  check_url(url);
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    throw FetchError("the HTTP client could not be created");
  }
  Transfer t;
  t.curl = curl.get();
  t.max_bytes = max_bytes;
  t.on_start = &on_start;
  t.on_chunk = &on_chunk;
  char error[CURL_ERROR_SIZE] = {};
  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // check_url saw just the first address; these two options make libcurl hold redirect targets to
  // https as well.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Makes a status of 400 or more a curl error; otherwise the server's error page would be
  // returned as the body.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quelvarsuite-updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (loopback_ca_file_ && is_loopback(url)) {
    // The test CA must never vouch for a host elsewhere, so no redirects either.
    curl_easy_setopt(c, CURLOPT_CAINFO, loopback_ca_file_->c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  const CURLcode rc = curl_easy_perform(c);
  // Both this case and too_large also leave a write error in rc, so they are tested first to
  // report the real cause.
  if (!t.callback_error.empty()) {
    throw FetchError(t.callback_error);
  }
  if (t.too_large) {
    throw FetchError("the download from " + url + " is larger than " + std::to_string(max_bytes) +
                     " bytes");
  }
  if (rc != CURLE_OK) {
    // curl does not fill the buffer for every failure; the generic text for the code stands in
    // when it is empty.
    throw FetchError("cannot download " + url + ": " +
                     (error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc)));
  }
  t.start(); // an empty body still announces its start
  return std::move(t.body);
}

} // namespace quelvar::host::updater
