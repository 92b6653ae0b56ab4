// The file server functions of the front end's integrations:
//   upload-file        multipart form {file, private} → {file_uri, file_path, file_url, signed_url}
//   create-signed-url  {file_path, expires_in?}       → {signed_url, expires_in}
//   generate-image     {prompt, size?}                → {url, file_url, file_uri, signed_url}
// Files go to the private bucket `uploads` as the caller (its row rules decide), and are handed
// back as the stored address plus a signed one; a generated image is stored the same way, so
// its address never depends on the provider keeping it.
#include "../core/http_client.hpp"
#include "../core/json_input.hpp"
#include "../core/jwt.hpp"
#include "../storage/multipart_form.hpp"
#include "../storage/object_access.hpp"
#include "../storage/object_path.hpp"
#include "../storage/object_store.hpp"
#include "../storage/signed_url_token.hpp"
#include "ai_provider.hpp"
#include "builtin_functions.hpp"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <chrono>
#include <random>

namespace quelvar::gateway::functions {

namespace {

constexpr std::string_view kBucket = "uploads";
constexpr std::int64_t kDefaultSignedSeconds = 300;  // a link shown now
constexpr std::int64_t kUploadSignedSeconds = 3'600; // the link handed back with a new file
constexpr std::size_t kMaxCleanName = 200;
constexpr std::string_view kDefaultImageSize = "1024x1024";
constexpr std::string_view kImageSizes[] = {"256x256", "512x512", "1024x1024", "1792x1024",
                                            "1024x1792"};

// The gateway's public address, as the tokens it issues name it.
std::string public_base(const Config &config) {
  constexpr std::string_view suffix = "/auth/v1";
  // An issuer ending in "/auth/v1" loses those eight characters, and one without that ending is
  // used whole.
  std::string base = config.issuer;
  if (base.ends_with(suffix))
    base.resize(base.size() - suffix.size());
  return base;
}

// This address carries no token or expiry, unlike the one from absolute_signed_url.
std::string stored_url(const Config &config, const std::string &path) {
  return public_base(config) + "/storage/v1/object/authenticated/" + std::string(kBucket) + "/" +
         storage::encode_object_path(path);
}

std::string absolute_signed_url(const AppContext &app, const std::string &path,
                                std::int64_t seconds) {
  // The result of signed_url is joined on directly, so it has to begin with a slash.
  return public_base(app.config) + "/storage/v1" + storage::signed_url(app, kBucket, path, seconds);
}

// A file name safe in a path: printable ASCII only, path and shell characters replaced, white
// space runs as "_", at most kMaxCleanName characters (the rule the front end's uploads use).
std::string clean_name(std::string_view name) {
  std::string out;
  bool in_space = false;
  // "my  bill: 3.pdf" becomes "my_bill-_3.pdf": the two spaces give one "_", the colon a "-", and
  // the space after it starts a new run. Slashes are replaced as well, so a name cannot add a
  // folder. Each byte of a non-ASCII character gives its own "_".
  for (const char ch : name.empty() ? std::string_view("file") : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!in_space)
        out.push_back('_');
      in_space = true;
      continue;
    }
    in_space = false;
    if (c < 0x20 || c > 0x7e)
      out.push_back('_');
    else if (std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos)
      out.push_back('-');
    else
      out.push_back(ch);
  }
  // Everything is ASCII by now, so the cut cannot split a character.
  if (out.size() > kMaxCleanName)
    out.resize(kMaxCleanName);
  return out;
}

// At 1234 ms since the epoch, "bill.pdf" in "receipts" gives "receipts/1234-bill.pdf". The time
// lets the same file name be stored again later under another path.
std::string new_path(std::string_view folder, std::string_view name) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return std::string(folder) + "/" + std::to_string(ms) + "-" + clean_name(name);
}

// Stores the bytes as the caller and answers the file's addresses.
boost::asio::awaitable<FunctionReply> store_and_answer(FunctionCall &call, const std::string &path,
                                                       const std::string &bytes,
                                                       const std::string &content_type) {
  // The path, bytes and type are references used across the co_await, so callers must keep them
  // alive until the reply is ready. Both callers hold them in their own coroutine frames.
  const storage::NewObject object{kBucket, path, bytes, content_type};
  const auto stored = co_await storage::store_object(call.app, *call.claims, object);
  // A PgResult in the variant means the store was refused. SQLSTATE 42501 is PostgreSQL's
  // insufficient privilege, which row rules raise too, and becomes 403. Any other refusal is
  // answered as 400 with the database's message.
  if (const auto *refused = std::get_if<PgResult>(&stored)) {
    const bool denied = refused->sqlstate() == "42501";
    co_return function_error(denied ? http::status::forbidden : http::status::bad_request,
                             denied ? "Not allowed to store this file" : refused->message());
  }
  // The bare path goes out twice, as file_uri and file_path, and create-signed-url accepts it
  // again as file_path once the signed link has run out after an hour.
  const std::string url = stored_url(call.app.config, path);
  co_return FunctionReply{
      http::status::ok,
      {{"file_uri", path},
       {"file_path", path},
       {"file_url", url},
       {"url", url},
       {"signed_url", absolute_signed_url(call.app, path, kUploadSignedSeconds)}}};
}

boost::asio::awaitable<FunctionReply> upload_file(FunctionCall &call) {
  const auto boundary = storage::multipart_boundary(header_value(call.req, "content-type"));
  // A missing boundary and an unreadable form both leave `parts` empty, so they end in the same
  // 400 as a form without a file.
  const auto parts = boundary ? storage::parse_multipart(call.req.body(), *boundary) : std::nullopt;
  // The form's `file` field (or a part that carries a file name); `private` is a flag.
  const storage::FormPart *file = nullptr;
  // The first match wins, and a part named "file" counts even without a file name. `file` points
  // into `parts`, which must therefore stay unchanged until the store is done.
  if (parts)
    for (const auto &p : *parts)
      if (file == nullptr && (p.name == "file" || !p.filename.empty()))
        file = &p;
  if (file == nullptr)
    co_return function_error(http::status::bad_request, "A multipart form with a file is required");
  const std::string path = new_path("receipts", file->filename);
  const std::string type =
      file->content_type.empty() ? "application/octet-stream" : file->content_type;
  co_return co_await store_and_answer(call, path, file->data, type);
}

// A bare path in `uploads`, or a stored or signed address of this backend naming one.
std::optional<std::string> object_path_of(const std::string &text) {
  std::string raw = text;
  // Text that is not recognised as an object address is taken as a path. An address must name this
  // bucket, since the link is later signed for `uploads` whatever the text said. Both kinds then
  // pass the same normalisation.
  if (const auto ref = storage::parse_object_url(text)) {
    if (ref->bucket != kBucket)
      return std::nullopt;
    raw = ref->name;
  }
  auto name = storage::normalise_object_path(raw);
  if (std::holds_alternative<storage::PathError>(name))
    return std::nullopt;
  return std::get<std::string>(std::move(name));
}

boost::asio::awaitable<FunctionReply> create_signed_url(FunctionCall &call) {
  const auto &body = call.body;
  const auto file = body.find("file_path");
  if (file == body.end() || !file->is_string() || file->get<std::string>().empty())
    co_return function_error(http::status::bad_request, "file_path is required");
  std::int64_t seconds = kDefaultSignedSeconds;
  // A null counts as not given and leaves the 300 seconds.
  if (const auto e = body.find("expires_in"); e != body.end() && !e->is_null()) {
    // The range is tested on the double before the cast, because converting a value that does not
    // fit is undefined in C++. 0.5 is refused and 90.7 becomes 90, which is also the number
    // reported back.
    if (!e->is_number() || e->get<double>() < 1 ||
        e->get<double>() > static_cast<double>(storage::kMaxSignedUrlSeconds))
      co_return function_error(http::status::bad_request,
                               "expires_in must be a positive number of seconds");
    seconds = static_cast<std::int64_t>(e->get<double>());
  }
  const auto path = object_path_of(file->get<std::string>());
  if (!path)
    co_return function_error(http::status::bad_request, "Invalid file_path");
  if (call.app.config.storage_signing_key.empty())
    co_return function_error(http::status::internal_server_error,
                             "Storage signing key is not configured");
  const std::vector<std::string> one{*path};
  const std::string bucket(kBucket);
  // The check runs with the caller's claims and must come before signing, as a signed link works
  // for whoever holds it. The list has one path, so the first answer is the one that counts.
  // Whatever makes a path unreadable, the reply is the same 404.
  const auto ok = co_await storage::readable(call.app, *call.claims, bucket, one);
  if (!ok.front())
    co_return function_error(http::status::not_found, "File not found");
  co_return FunctionReply{
      http::status::ok,
      {{"signed_url", absolute_signed_url(call.app, *path, seconds)}, {"expires_in", seconds}}};
}

// The provider's image as bytes: inline base64 data, or fetched from the address it gives.
std::variant<std::string, AiFailure> image_bytes(const nlohmann::json &answer) {
  // This may fetch over the network and block, so it is called from inside the job that
  // generate_image hands to `outside`. Inline data is preferred when the answer holds both forms.
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_array() || data->empty() || !(*data)[0].is_object())
    return AiFailure{"AI service gave no image"};
  const auto &first = (*data)[0];
  if (const auto b64 = first.find("b64_json"); b64 != first.end() && b64->is_string()) {
    std::string text = b64->get<std::string>();
    // The decoder takes the URL-safe alphabet without padding, while providers send standard
    // base64: "ab+/cQ==" becomes "ab-_cQ" first.
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    std::string bytes;
    if (!base64url_decode(text, bytes))
      return AiFailure{"AI service gave an unreadable image"};
    return bytes;
  }
  // Covers a provider that answers with an address although inline data was requested. The bytes
  // are fetched at once and stored here, so the file does not depend on that address later.
  if (const auto url = first.find("url"); url != first.end() && url->is_string()) {
    const OutgoingAnswer fetched = send_request(
        {url->get<std::string>(), {}, std::nullopt, kAiTimeoutSeconds, kMaxOutgoingAnswerBytes});
    if (!fetched.success())
      return AiFailure{"AI image could not be fetched"};
    return fetched.body;
  }
  return AiFailure{"AI service gave no image"};
}

boost::asio::awaitable<FunctionReply> generate_image(FunctionCall &call) {
  const AiSettings settings = AiSettings::from(call.app.config);
  if (!settings.configured())
    co_return function_error(http::status::service_unavailable, kAiNotConfigured);
  const auto prompt = call.body.find("prompt");
  if (prompt == call.body.end() || !prompt->is_string() || prompt->get<std::string>().empty())
    co_return function_error(http::status::bad_request, "prompt is required");
  std::string size(kDefaultImageSize);
  // A size that is not a string is ignored and the default stays, but an unknown string is refused
  // before the provider is asked.
  if (const auto s = call.body.find("size"); s != call.body.end() && s->is_string()) {
    size = s->get<std::string>();
    if (std::find(std::begin(kImageSizes), std::end(kImageSizes), size) == std::end(kImageSizes))
      co_return function_error(http::status::bad_request, "Unsupported image size");
  }
  const nlohmann::json payload{{"model", settings.image_model},
                               {"prompt", prompt->get<std::string>()},
                               {"size", size},
                               {"n", 1},
                               {"response_format", "b64_json"}};
  // The job holds references to `settings` and `payload`. They live in this coroutine's frame,
  // which stays suspended at the co_await until the job has finished.
  auto job = [&settings, &payload]() -> std::variant<std::string, AiFailure> {
    const OutgoingAnswer sent = send_request(ai_request(settings, "images/generations", payload));
    // No answer at all is reported with the transport's failure text. An answer with an error
    // status, or whose body is not a JSON object, is reported by its status, so even a 200 can
    // appear in that message.
    if (!sent.arrived())
      return AiFailure{"AI request failed: " + sent.failure};
    const auto doc = parse_json(sent.body);
    if (!sent.success() || !doc.is_object())
      return AiFailure{"AI service answered status " + std::to_string(sent.status)};
    return image_bytes(doc);
  };
  auto image = co_await call.app.outside.run(job);
  if (const auto *failure = std::get_if<AiFailure>(&image))
    co_return function_error(http::status::bad_gateway, failure->message);
  // The name is the same for each image, so the time in the path tells them apart.
  const std::string path = new_path("generated", "image.png");
  const std::string type = "image/png";
  co_return co_await store_and_answer(call, path, std::get<std::string>(image), type);
}

} // namespace

// The handlers are local to this file, so the registry entries made here are how requests reach
// them.
void add_file_functions(FunctionRegistry &registry) {
  registry.add("upload-file", {&upload_file, false});
  registry.add("create-signed-url", {&create_signed_url, false});
  registry.add("generate-image", {&generate_image, false});
}

} // namespace quelvar::gateway::functions
