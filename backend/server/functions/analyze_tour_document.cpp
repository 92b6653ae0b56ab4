// analyze-tour-document {file_url}: reads a tour routing document (image, PDF, CSV or text) that
// the caller uploaded to this backend's storage and asks the configured AI model for its venue
// list, answered as {"venues": [...]} with the fields of analyze_tour_document.hpp (D2).
#include "analyze_tour_document.hpp"
#include "../core/text.hpp"

#include "ai_provider.hpp"
#include "builtin_functions.hpp"

#include "../core/jwt.hpp"
#include "../core/request_transaction.hpp"
#include "../core/run_blocking.hpp"
#include "../storage/bucket_catalog.hpp"
#include "../storage/object_path.hpp"
#include "../storage/object_store.hpp"
#include "../storage/signed_url_token.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quelvar::gateway::functions {

namespace {

// Documents larger than this are not sent to the model.
constexpr std::size_t kMaxDocumentBytes = 10 * 1024 * 1024;
// Longest text kept from one field of the model's answer.
constexpr std::size_t kMaxFieldChars = 2000;
// What follows this prefix in a path is the bucket, a slash and the object name.
constexpr std::string_view kSignedPathPrefix = "/storage/v1/object/sign/";

// The size test comes first because std::equal reads as many characters from b as a has. The casts
// matter too: std::tolower is undefined for negative char values, which bytes of non-ASCII text
// can be.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The part of an absolute http(s) URL after "scheme://", or nothing for another scheme.
std::optional<std::string_view> after_scheme(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size() && iequals(url.substr(0, scheme.size()), scheme))
      return url.substr(scheme.size());
  }
  return std::nullopt;
}

// True for an empty string, so callers test the length as well.
bool all_letters(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// Null, numbers and other non-strings become "", which lets callers treat a missing field and an
// unusable one alike.
std::string text_of(const nlohmann::json &v) {
  if (!v.is_string())
    return {};
  std::string s(trim(v.get<std::string>(), kWhitespace));
  if (s.size() > kMaxFieldChars)
    s.resize(kMaxFieldChars);
  return s;
}

// A non-negative amount: a JSON number, or a number written as text ("£1,200.50", "15%").
double amount_of(const nlohmann::json &v) {
  double value = 0;
  if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    // Keeping just digits, dots and minus signs drops currency marks and thousands commas:
    // "£1,200.50" becomes "1200.50" and reads as 1200.5.
    std::string digits;
    for (char c : v.get<std::string>())
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-')
        digits += c;
    char *end = nullptr;
    value = digits.empty() ? 0 : std::strtod(digits.c_str(), &end);
    // Text left over after the number means it was not a single amount. "100-200" stops at the
    // second minus sign and gives 0, not 100. When no digits were kept, end is still null and
    // value is already 0.
    if (end != nullptr && *end != '\0')
      value = 0;
  }
  // Negative amounts become 0, and so does a digit string too long for a double, which strtod
  // turns into infinity.
  return std::isfinite(value) && value > 0 ? value : 0;
}

// Percentages are capped, not rejected: "15%" gives 15 and 250 gives 100.
double rate_of(const nlohmann::json &v) { return std::min(amount_of(v), 100.0); }

nlohmann::json country_of(const nlohmann::json &v) {
  std::string s = upper_ascii(text_of(v));
  if (s == "UK")
    return "GB"; // the common name for the United Kingdom's code
  // Tests the shape alone, not a list of real codes: "de" becomes "DE", while "Germany" becomes
  // null.
  return s.size() == 2 && all_letters(s) ? nlohmann::json(s) : nlohmann::json(nullptr);
}

nlohmann::json currency_of(const nlohmann::json &v) {
  const std::string s = upper_ascii(text_of(v));
  // The signs are matched whole before the three-letter test, which they would fail. A mixed form
  // such as "A$" matches neither and ends as null.
  if (s == "£")
    return "GBP";
  if (s == "€")
    return "EUR";
  if (s == "$")
    return "USD";
  return s.size() == 3 && all_letters(s) ? nlohmann::json(s) : nlohmann::json(nullptr);
}

// "YYYY-MM-DD" of a real calendar day (a time after the date is dropped), else null.
nlohmann::json date_of(const nlohmann::json &v) {
  const std::string s = text_of(v);
  if (s.size() < 10 || (s.size() > 10 && s[10] != 'T' && s[10] != ' '))
    return nullptr;
  // Checking every position first means the std::stoi calls below get plain digits and cannot
  // throw. "5 May 2024" also has ten characters but fails at its second one.
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : !std::isdigit(static_cast<unsigned char>(s[i])))
      return nullptr;
  }
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must precede the table lookup, since month - 1 is the index.
  if (month < 1 || month > 12)
    return nullptr;
  // For 2024-02-29 the year divides by 4 and not by 100, so last is 29 and the date stands. 2100
  // divides by 100 but not by 400, so last is 28 and 2100-02-29 gives null.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > last)
    return nullptr;
  return s.substr(0, 10);
}

} // namespace

std::string authority_of(std::string_view url) {
  const auto rest = after_scheme(url);
  if (!rest)
    return {};
  const auto end = rest->find_first_of("/?#");
  return std::string(rest->substr(0, end));
}

// Takes the URL apart from the left: scheme, authority, path, bucket, name, then token. Any part
// that does not fit ends in nullopt without saying which. The token's signature is not checked
// here; the caller must pass the result to verify_object_token before using it.
std::optional<SignedObjectLink>
parse_own_signed_url(std::string_view url, const std::vector<std::string> &own_authorities) {
  const auto rest = after_scheme(url);
  if (!rest)
    return std::nullopt;
  const auto path_at = rest->find_first_of("/?#");
  if (path_at == std::string_view::npos || (*rest)[path_at] != '/')
    return std::nullopt;
  // Own addresses are compared as text, ignoring case but including the port, so "host" and
  // "host:443" count as different.
  const std::string_view authority = rest->substr(0, path_at);
  // D1: only the gateway's own addresses; user-info ("a@b") never names ours.
  if (authority.empty() || authority.find('@') != std::string_view::npos ||
      std::none_of(own_authorities.begin(), own_authorities.end(),
                   [&](const std::string &own) { return !own.empty() && iequals(own, authority); }))
    return std::nullopt;
  std::string_view path = rest->substr(path_at);
  std::string_view query;
  // The fragment goes first because a '?' after '#' belongs to it. In "/a#b?token=x" no query is
  // left, so the link is refused for lack of a token.
  if (const auto hash = path.find('#'); hash != std::string_view::npos)
    path = path.substr(0, hash);
  if (const auto q = path.find('?'); q != std::string_view::npos) {
    query = path.substr(q + 1);
    path = path.substr(0, q);
  }
  if (path.substr(0, kSignedPathPrefix.size()) != kSignedPathPrefix)
    return std::nullopt;
  path.remove_prefix(kSignedPathPrefix.size());
  // Only the first slash separates: "tours/2024/may.pdf" is bucket "tours" and name
  // "2024/may.pdf".
  const auto slash = path.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const auto bucket = storage::find_bucket(path.substr(0, slash));
  if (!bucket)
    return std::nullopt;
  // Decoding comes before normalising so that percent-encoded slashes and dots are judged as the
  // characters they stand for. The resulting name is the one used for the token check, the row
  // lookup and the file read.
  auto name = storage::normalise_object_path(url_decode(path.substr(slash + 1), false));
  if (std::holds_alternative<storage::PathError>(name))
    return std::nullopt;
  // If the query repeats the key, the last value wins, even when it is empty.
  std::string token;
  for (const auto &p : parse_query(query))
    if (p.key == "token")
      token = p.value;
  if (token.empty())
    return std::nullopt;
  return SignedObjectLink{std::string(bucket->id), std::get<std::string>(std::move(name)),
                          std::move(token)};
}

// Accepts {"venues": [...]} or a bare array, as the model's reply is not checked against the
// schema before it gets here. Any other shape gives an empty array, not an error.
nlohmann::json normalise_venues(const nlohmann::json &answer) {
  const nlohmann::json *list = &answer;
  if (answer.is_object()) {
    const auto it = answer.find("venues");
    list = it == answer.end() ? nullptr : &*it;
  }
  nlohmann::json venues = nlohmann::json::array();
  if (list == nullptr || !list->is_array())
    return venues;
  // Static, so that the lambda can return a reference to it; an absent key then takes the same
  // path as an explicit null.
  static const nlohmann::json kMissing = nullptr;
  for (const auto &entry : *list) {
    if (!entry.is_object())
      continue;
    const auto field = [&](const char *key) -> const nlohmann::json & {
      const auto it = entry.find(key);
      return it == entry.end() ? kMissing : *it;
    };
    // Each entry leaves with the full set of keys whatever the model left out: texts fall back to
    // "", amounts and rates to 0, and country, date and currency to null.
    nlohmann::json venue{{"venue_name", text_of(field("venue_name"))},
                         {"city", text_of(field("city"))},
                         {"country", country_of(field("country"))},
                         {"date", date_of(field("date"))},
                         {"gross_fee", amount_of(field("gross_fee"))},
                         {"potential_walkout", amount_of(field("potential_walkout"))},
                         {"currency", currency_of(field("currency"))},
                         {"agent_commission_rate", rate_of(field("agent_commission_rate"))},
                         {"withholding_tax_rate", rate_of(field("withholding_tax_rate"))},
                         {"buyout_amount", amount_of(field("buyout_amount"))},
                         {"deal_notes", text_of(field("deal_notes"))}};
    // An entry needs a name, a city or a valid date to be kept; a fee or notes alone do not
    // identify a show.
    if (venue["venue_name"] == "" && venue["city"] == "" && venue["date"].is_null())
      continue;
    venues.push_back(std::move(venue));
    // Tested after the push, so the limit counts kept venues and skipped entries do not use it up.
    if (venues.size() == kMaxDocumentVenues)
      break;
  }
  return venues;
}

namespace {

// The JSON schema the model is asked to follow.
nlohmann::json venue_schema() {
  // Null is allowed because kInstructions asks for it where the document is silent. The property
  // names below must match those in kInstructions and normalise_venues; a field renamed in one
  // place would come out as its fallback value.
  const auto text = nlohmann::json{{"type", {"string", "null"}}};
  const auto number = nlohmann::json{{"type", {"number", "null"}}};
  nlohmann::json item{{"type", "object"},
                      {"properties",
                       {{"venue_name", text},
                        {"city", text},
                        {"country", text},
                        {"date", text},
                        {"gross_fee", number},
                        {"potential_walkout", number},
                        {"currency", text},
                        {"agent_commission_rate", number},
                        {"withholding_tax_rate", number},
                        {"buyout_amount", number},
                        {"deal_notes", text}}}};
  return {{"type", "object"},
          {"properties", {{"venues", {{"type", "array"}, {"items", item}}}}},
          {"required", {"venues"}}};
}

// The formats asked for are the ones the normalisers accept, so a change here, such as another
// date order, would turn good answers into nulls.
constexpr const char *kInstructions =
    "This is a tour routing document. List every show in it as JSON {\"venues\": [...]}, one "
    "entry per show with: venue_name; city; country as an ISO 3166-1 alpha-2 code; date as "
    "YYYY-MM-DD; gross_fee (the guaranteed fee); potential_walkout (the most the show can pay "
    "including any walk-out or door share); currency as an ISO 4217 code; "
    "agent_commission_rate and withholding_tax_rate as percentages; buyout_amount (paid on top "
    "of the fee); deal_notes (anything else about the deal). Use null for what the document "
    "does not say.";

// The chat content part of a stored document, or nothing for a kind the model cannot read.
std::optional<nlohmann::json> document_part(const std::string &name, const std::string &mimetype,
                                            const std::string &bytes) {
  // rfind with position 0 is a starts-with test. The bytes travel inside the request as a data
  // URL, so the AI service does not have to fetch anything from this backend's storage.
  if (mimetype.rfind("image/", 0) == 0) {
    return nlohmann::json{
        {"type", "image_url"},
        {"image_url", {{"url", "data:" + mimetype + ";base64," + base64_encode(bytes)}}}};
  }
  if (mimetype == "application/pdf") {
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept; "2024/may.pdf" gives
    // "may.pdf".
    const std::string filename = name.substr(name.find_last_of('/') + 1);
    return nlohmann::json{{"type", "file"},
                          {"file",
                           {{"filename", filename},
                            {"file_data", "data:application/pdf;base64," + base64_encode(bytes)}}}};
  }
  if (mimetype.rfind("text/", 0) == 0 || mimetype == "application/json") {
    return nlohmann::json{{"type", "text"}, {"text", bytes}};
  }
  // An object stored without a mimetype arrives here as "" and is refused like any unknown kind.
  return std::nullopt;
}

// The host[:port] values this gateway is reached at: the one the caller used and the public one.
std::vector<std::string> own_authorities(const FunctionCall &call) {
  // An issuer that is not an http(s) URL yields "", which parse_own_signed_url skips instead of
  // matching.
  return {header_value(call.req, "host"), authority_of(call.app.config.issuer)};
}

// Refusals run from cheap to costly: caller, body, link, token, database row, settings, file, and
// last the model call. The lambdas capture locals by reference, which holds because each is
// awaited here while the coroutine frame keeps those locals alive.
boost::asio::awaitable<FunctionReply> analyze_tour_document(FunctionCall &call) {
  if (call.claims == nullptr || !call.claims->is_user()) {
    co_return function_error(http::status::unauthorized, "Not authenticated");
  }
  const auto url = call.body.find("file_url");
  if (url == call.body.end() || !url->is_string() || url->get<std::string>().empty()) {
    co_return function_error(http::status::bad_request, "file_url is required");
  }
  const auto link = parse_own_signed_url(url->get<std::string>(), own_authorities(call));
  if (!link) {
    co_return function_error(http::status::bad_request,
                             "file_url must be a signed file address of this backend");
  }
  // The token is checked against the bucket and name taken from the path, so both must be in the
  // form parse_own_signed_url returned.
  const auto check = storage::verify_object_token(link->token, link->bucket, link->name, unix_now(),
                                                  call.app.config.storage_signing_key);
  if (check.status != storage::TokenStatus::ok) {
    co_return function_error(http::status::forbidden,
                             std::string(storage::token_status_message(check.status)));
  }
  // The signature shows the address was issued; the caller's own row rules decide the read.
  const auto read_type = [&](RequestTransaction &tx) -> std::optional<std::string> {
    // The coalesce keeps two cases apart: a row without a mimetype gives "", while no row gives
    // nullopt. A failed query also gives nullopt and is reported as not found.
    const PgResult r = tx.exec("select coalesce(metadata->>'mimetype', '') from storage.objects "
                               "where bucket_id = $1 and name = $2",
                               {link->bucket, link->name});
    if (!r.ok() || r.rows() == 0)
      return std::nullopt;
    return r.value(0, 0);
  };
  // A row hidden by the caller's rules looks the same as a missing one, so the 404 does not reveal
  // that the file exists.
  const auto mimetype = co_await run_as(call.app.db, *call.claims, read_type);
  if (!mimetype)
    co_return function_error(http::status::not_found, "File not found");
  const AiSettings settings = AiSettings::from(call.app.config);
  // ask_model makes this check too, but asking here saves the file read and answers 503, where its
  // failure would become a 502.
  if (!settings.configured()) {
    co_return function_error(http::status::service_unavailable, kAiNotConfigured);
  }
  const storage::ObjectStore store(call.app.config.var_dir / "storage");
  const auto read_bytes = [&] { return store.read(link->bucket, link->name); };
  const auto bytes = co_await run_blocking(call.app.db.workers(), read_bytes);
  if (!bytes)
    co_return function_error(http::status::not_found, "File not found");
  // The limit applies to the stored bytes, and exactly 10 MiB still passes. Base64 adds a third,
  // so such an image or PDF takes about 13.3 MiB in the request.
  if (bytes->size() > kMaxDocumentBytes)
    co_return function_error(http::status::payload_too_large, "The document is too large");
  const auto part = document_part(link->name, *mimetype, *bytes);
  if (!part) {
    co_return function_error(http::status::unsupported_media_type,
                             "This kind of document cannot be read: " + *mimetype);
  }
  // One user message with two parts, the instructions and then the document. nlohmann decides from
  // a brace list's contents whether it is an object or an array, so array() states the kind
  // wanted.
  const nlohmann::json messages = nlohmann::json::array(
      {{{"role", "user"},
        {"content", nlohmann::json::array({{{"type", "text"}, {"text", kInstructions}}, *part})}}});
  const nlohmann::json schema = venue_schema();
  const auto ask = [&] { return ask_model(settings, messages, schema); };
  // ask_model blocks until the service answers or the timeout passes, so it is handed to `outside`
  // and not called directly in the coroutine.
  auto result = co_await call.app.outside.run(ask);
  if (auto *failure = std::get_if<AiFailure>(&result)) {
    co_return function_error(http::status::bad_gateway, failure->message);
  }
  // An answer without usable venues is still a 200, with an empty list.
  co_return FunctionReply{http::status::ok,
                          {{"venues", normalise_venues(std::get<nlohmann::json>(result))}}};
}

} // namespace

// The handler has internal linkage, so other source files reach it through this registration and
// not by name.
void add_analyze_tour_document(FunctionRegistry &registry) {
  registry.add("analyze-tour-document", {&analyze_tour_document, false});
}

} // namespace quelvar::gateway::functions
