// invoke-ai {prompt, file_urls, response_json_schema, add_context_from_internet, inline_image}
// and extract-file-data {file_url, response_json_schema}: questions to the configured model.
// Files are read from this backend's storage only, and only when the caller's row security
// lets them read the object: the gateway never fetches arbitrary addresses for a caller.
#include "../core/request_transaction.hpp"
#include "ai_provider.hpp"
#include "builtin_functions.hpp"

#include "../core/jwt.hpp"
#include "../core/request_transaction.hpp"
#include "../core/run_blocking.hpp"
#include "../storage/object_store.hpp"

#include <optional>
#include <stdexcept>

namespace quelvar::gateway::functions {

namespace {

// Files larger than this are not sent to the model.
constexpr std::size_t kMaxAiFileBytes = 10 * 1024 * 1024;

std::optional<nlohmann::json> inline_part(const nlohmann::json &value);

// One chat content part for a stored file the caller may read: an image or a PDF as inline
// data, text (a saved e-mail included) as text; nothing for another kind of file, a file that is
// not ours, not readable by the caller, or too large.
boost::asio::awaitable<std::optional<nlohmann::json>> file_content(FunctionCall &call,
                                                                   const std::string &url) {
  const auto ref = storage::parse_object_url(url);
  if (!ref)
    co_return std::nullopt;
  const auto mimetype = co_await run_as(
      call.app.db, *call.claims, [&](RequestTransaction &tx) -> std::optional<std::string> {
        const PgResult r =
            tx.exec("select coalesce(metadata->>'mimetype', '') from storage.objects "
                    "where bucket_id = $1 and name = $2",
                    {ref->bucket, ref->name});
        if (!r.ok() || r.rows() == 0)
          return std::nullopt;
        return r.value(0, 0);
      });
  if (!mimetype)
    co_return std::nullopt;
  const storage::ObjectStore store(call.app.config.var_dir / "storage");
  const auto bytes = co_await run_blocking(call.app.db.workers(),
                                           [&] { return store.read(ref->bucket, ref->name); });
  if (!bytes || bytes->size() > kMaxAiFileBytes)
    co_return std::nullopt;
  if (mimetype->rfind("image/", 0) == 0 || *mimetype == "application/pdf")
    co_return inline_part("data:" + *mimetype + ";base64," + base64_encode(*bytes));
  if (mimetype->rfind("text/", 0) == 0 || *mimetype == "application/json" ||
      *mimetype == "message/rfc822") {
    co_return nlohmann::json{{"type", "text"}, {"text", *bytes}};
  }
  co_return std::nullopt; // a kind of file the chat format cannot carry
}

// The chat content part of an inline file: an image as an image part, a PDF as a file part;
// nothing for another kind. `value` is a data URL or an object {base64, media_type}.
std::optional<nlohmann::json> inline_part(const nlohmann::json &value) {
  std::string url;
  std::string type;
  if (value.is_string()) {
    url = value.get<std::string>();
    if (url.rfind("data:", 0) != 0)
      return std::nullopt;
    type = url.substr(5, url.find(';') == std::string::npos ? 0 : url.find(';') - 5);
  } else if (value.is_object() && value.contains("base64") && value["base64"].is_string()) {
    type = value.value("media_type", std::string{});
    url = "data:" + type + ";base64," + value["base64"].get<std::string>();
  } else {
    return std::nullopt;
  }
  if (type.rfind("image/", 0) == 0)
    return nlohmann::json{{"type", "image_url"}, {"image_url", {{"url", url}}}};
  if (type == "application/pdf")
    return nlohmann::json{{"type", "file"},
                          {"file", {{"filename", "receipt.pdf"}, {"file_data", url}}}};
  return std::nullopt;
}

boost::asio::awaitable<FunctionReply> answer(FunctionCall &call, const AiSettings &settings,
                                             const nlohmann::json &content,
                                             const nlohmann::json &schema) {
  const nlohmann::json messages = nlohmann::json::array({{{"role", "user"}, {"content", content}}});
  auto result =
      co_await call.app.outside.run([&] { return ask_model(settings, messages, schema); });
  if (auto *failure = std::get_if<AiFailure>(&result)) {
    co_return function_error(http::status::bad_gateway, failure->message);
  }
  co_return FunctionReply{http::status::ok, std::get<nlohmann::json>(std::move(result))};
}

nlohmann::json schema_of(const nlohmann::json &body) {
  const auto it = body.find("response_json_schema");
  return it != body.end() && it->is_object() ? *it : nlohmann::json::object();
}

boost::asio::awaitable<FunctionReply> invoke_ai(FunctionCall &call) {
  const AiSettings settings = AiSettings::from(call.app.config);
  if (!settings.configured()) {
    co_return function_error(http::status::service_unavailable, kAiNotConfigured);
  }
  const auto prompt = call.body.find("prompt");
  if (prompt == call.body.end() || !prompt->is_string() || prompt->get<std::string>().empty()) {
    co_return function_error(http::status::bad_request, "prompt is required");
  }
  nlohmann::json content = nlohmann::json::array({{{"type", "text"}, {"text", *prompt}}});
  if (const auto urls = call.body.find("file_urls"); urls != call.body.end() && urls->is_array()) {
    for (const auto &url : *urls) {
      if (!url.is_string())
        continue;
      if (auto part = co_await file_content(call, url.get<std::string>()))
        content.push_back(*part);
    }
  }
  // A file the page sends inline: a data URL, or {base64, media_type}.
  if (const auto img = call.body.find("inline_image"); img != call.body.end()) {
    if (auto part = inline_part(*img))
      content.push_back(*part);
  }
  const nlohmann::json schema = schema_of(call.body);
  co_return co_await answer(call, settings, content, schema);
}

boost::asio::awaitable<FunctionReply> extract_file_data(FunctionCall &call) {
  const AiSettings settings = AiSettings::from(call.app.config);
  if (!settings.configured()) {
    co_return function_error(http::status::service_unavailable, kAiNotConfigured);
  }
  const auto url = call.body.find("file_url");
  if (url == call.body.end() || !url->is_string()) {
    co_return function_error(http::status::bad_request, "file_url is required");
  }
  auto part = co_await file_content(call, url->get<std::string>());
  if (!part)
    co_return function_error(http::status::not_found, "File not found");
  const nlohmann::json schema = schema_of(call.body);
  nlohmann::json content = nlohmann::json::array(
      {{{"type", "text"},
        {"text", "Extract the data of the attached file as JSON that follows this schema: " +
                     schema.dump()}},
       *part});
  co_return co_await answer(call, settings, content, schema);
}

} // namespace

void add_invoke_ai(FunctionRegistry &registry) {
  registry.add("invoke-ai", {&invoke_ai, false});
  registry.add("extract-file-data", {&extract_file_data, false});
}

} // namespace quelvar::gateway::functions
