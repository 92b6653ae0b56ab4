// Shared core header: owning handles of libcurl objects (the HTTP client and the SMTP sender).
#pragma once

#include <curl/curl.h>

#include <memory>

namespace quelvar::gateway {

struct CurlDeleter {
  void operator()(CURL *c) const noexcept { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist *l) const noexcept { curl_slist_free_all(l); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, SlistDeleter>;

} // namespace quelvar::gateway
