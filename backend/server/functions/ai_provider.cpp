#include "ai_provider.hpp"
#include "../core/json_input.hpp"

#ifdef QUELVAR_HAVE_CURL
#include <curl/curl.h>
#endif

#include <memory>

namespace quelvar::gateway::functions {

AiSettings AiSettings::from(const Config &config) {
  return AiSettings{config.get("AI_BASE_URL"), config.get("AI_API_KEY"),
                    config.get("AI_MODEL", "gpt-4o-mini")};
}

#ifdef QUELVAR_HAVE_CURL
namespace {

// Largest model answer read back.
constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

struct CurlDeleter {
  void operator()(CURL *c) const noexcept { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist *l) const noexcept { curl_slist_free_all(l); }
};

std::size_t collect(char *data, std::size_t size, std::size_t count, void *user) {
  auto *out = static_cast<std::string *>(user);
  if (out->size() + size * count > kMaxAnswerBytes)
    return 0; // aborts the transfer
  out->append(data, size * count);
  return size * count;
}

} // namespace

std::variant<nlohmann::json, AiFailure> ask_model(const AiSettings &settings,
                                                  const nlohmann::json &messages,
                                                  const nlohmann::json &response_schema) {
  if (!settings.configured())
    return AiFailure{kAiNotConfigured};
  nlohmann::json request{{"model", settings.model}, {"messages", messages}};
  const bool wants_json = response_schema.is_object() && !response_schema.empty();
  if (wants_json) {
    request["response_format"] = {
        {"type", "json_schema"},
        {"json_schema", {{"name", "response"}, {"schema", response_schema}}}};
  }
  const std::string payload = request.dump();
  const std::string url =
      settings.base_url + (settings.base_url.ends_with('/') ? "" : "/") + "chat/completions";
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl)
    return AiFailure{"AI request could not be prepared"};
  curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
  const std::string auth = "Authorization: Bearer " + settings.api_key;
  if (!settings.api_key.empty())
    headers = curl_slist_append(headers, auth.c_str());
  std::unique_ptr<curl_slist, SlistDeleter> header_list(headers);
  std::string answer;
  CURL *c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kAiTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK)
    return AiFailure{std::string("AI request failed: ") + curl_easy_strerror(rc)};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  const auto doc = parse_json(answer);
  if (status < 200 || status >= 300 || !doc.is_object()) {
    return AiFailure{"AI service answered status " + std::to_string(status)};
  }
  const auto choices = doc.find("choices");
  if (choices == doc.end() || !choices->is_array() || choices->empty() ||
      !(*choices)[0].contains("message") || !(*choices)[0]["message"].contains("content") ||
      !(*choices)[0]["message"]["content"].is_string()) {
    return AiFailure{"AI service gave no answer"};
  }
  const std::string text = (*choices)[0]["message"]["content"].get<std::string>();
  if (!wants_json)
    return nlohmann::json{{"response", text}};
  auto parsed = parse_json(text);
  if (parsed.is_discarded())
    return AiFailure{"AI service answer was not valid JSON"};
  return parsed;
}
#else
std::variant<nlohmann::json, AiFailure> ask_model(const AiSettings &settings,
                                                  const nlohmann::json &, const nlohmann::json &) {
  if (!settings.configured())
    return AiFailure{kAiNotConfigured};
  return AiFailure{"AI service is not available in this build (libcurl not linked)"};
}
#endif

} // namespace quelvar::gateway::functions
