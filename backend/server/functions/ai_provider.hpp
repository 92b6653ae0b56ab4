// The AI model behind invoke-ai and extract-file-data: an OpenAI-compatible chat-completions
// service named by AI_BASE_URL (e.g. https://api.example.com/v1), AI_API_KEY and AI_MODEL in
// backend.env. Without a base URL the functions refuse; they never invent an answer.
#pragma once

#include "../core/config.hpp"
#include "../core/http_client.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace quelvar::gateway::functions {

inline constexpr const char *kAiNotConfigured = "AI service is not configured";
// A model answer can take long; beyond this the call fails instead of holding a worker.
inline constexpr long kAiTimeoutSeconds = 120;

struct AiSettings {
  std::string base_url; // "" = not configured
  std::string api_key;  // never logged
  std::string model;
  std::string image_model; // AI_IMAGE_MODEL, for generate-image

  static AiSettings from(const Config &config);
  bool configured() const { return !base_url.empty(); }
};

struct AiFailure {
  std::string message;
};

// A POST of `payload` to `endpoint` (e.g. "chat/completions") under the base URL, with the key.
OutgoingRequest ai_request(const AiSettings &settings, std::string_view endpoint,
                           const nlohmann::json &payload);

// Sends `messages` (chat-completions format). With a `response_schema` (a JSON schema object)
// the model is asked for JSON and the parsed object is returned; otherwise the answer text as
// {"response": text}. Blocking: call on a worker thread.
std::variant<nlohmann::json, AiFailure> ask_model(const AiSettings &settings,
                                                  const nlohmann::json &messages,
                                                  const nlohmann::json &response_schema);

} // namespace quelvar::gateway::functions
