/*
 * Turns stored settings into calls to a chat-completions service and reduces the reply to one JSON
 * value or one failure message. ask_model builds the payload, has ai_request wrap it with address,
 * key and timeout, sends it, then checks transport, status and reply shape in that order. Nothing
 * is shared between calls, and a failure comes back as a value in the variant.
 */
#include "ai_provider.hpp"
#include "../core/json_input.hpp"

#include "../core/http_client.hpp"

namespace quelvar::gateway::functions {

AiSettings AiSettings::from(const Config &config) {
  return AiSettings{config.get("AI_BASE_URL"), config.get("AI_API_KEY"),
                    config.get("AI_MODEL", "gpt-4o-mini"),
                    config.get("AI_IMAGE_MODEL", "dall-e-3")};
}

OutgoingRequest ai_request(const AiSettings &settings, std::string_view endpoint,
                           const nlohmann::json &payload) {
  OutgoingRequest out;
  // A base ending in `/v1` or `/v1/` gives the same `/v1/chat/completions`; the endpoint must come
  // without a leading slash.
  out.url =
      settings.base_url + (settings.base_url.ends_with('/') ? "" : "/") + std::string(endpoint);
  out.headers.push_back("Content-Type: application/json");
  if (!settings.api_key.empty())
    out.headers.push_back("Authorization: Bearer " + settings.api_key);
  out.body = payload.dump();
  out.timeout_seconds = kAiTimeoutSeconds;
  return out;
}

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
  const OutgoingAnswer sent = send_request(ai_request(settings, "chat/completions", request));
  if (!sent.arrived())
    return AiFailure{"AI request failed: " + sent.failure};
  const long status = sent.status;
  const auto doc = parse_json(sent.body);
  if (status < 200 || status >= 300 || !doc.is_object()) {
    return AiFailure{"AI service answered status " + std::to_string(status)};
  }
  // The order matters: a const nlohmann lookup of an absent key is undefined, so contains() has to
  // pass before the [] that follows it.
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
  // The schema is not enforced here, so a bare array or number also passes and the caller has to
  // test the shape.
  return parsed;
}

} // namespace quelvar::gateway::functions
