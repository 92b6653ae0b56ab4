/*
 * Makes one blocking HTTP exchange with libcurl and gathers the answer in memory, checking its
 * size as each block arrives. Transport failures come back as text in the answer.
 */
#include "http_client.hpp"

#include "curl_handles.hpp"

namespace quelvar::gateway {

namespace {

struct Sink {
  std::string *out;
  std::size_t limit;
};

std::size_t collect(char *data, std::size_t size, std::size_t count, void *user) {
  auto *sink = static_cast<Sink *>(user);
  // With a limit of 10 and 8 bytes held, 2 more fit but 3 are refused; what was gathered before
  // stays in the body.
  if (sink->out->size() + size * count > sink->limit)
    return 0; // aborts the transfer
  sink->out->append(data, size * count);
  return size * count;
}

} // namespace

OutgoingAnswer send_request(const OutgoingRequest &request) {
  OutgoingAnswer answer;
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    answer.failure = "request could not be prepared";
    return answer;
  }
  curl_slist *headers = nullptr;
  for (const auto &h : request.headers)
    headers = curl_slist_append(headers, h.c_str());
  CurlList header_list(headers);
  Sink sink{&answer.body, request.max_answer_bytes};
  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  if (request.body) {
    // libcurl keeps this pointer without copying, so the request must stay alive until the
    // transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body->size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeout_seconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    answer.failure = curl_easy_strerror(rc);
    return answer;
  }
  // A 404 also gets here: curl reports success for any complete HTTP answer unless told otherwise.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

} // namespace quelvar::gateway
