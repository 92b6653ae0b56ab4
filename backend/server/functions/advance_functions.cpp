// The advance functions:
//   send-advance-email         {advance_request_id, ...} → {success, queued}: the request's e-mail
//                              with the link to the public form, the rider and attached files
//   upload-advance-attachment  multipart {file, token} → {url, filename, size, content_type}
//   submit-advance-message     {token, message, sender_email, attachments} → {success, id}
//   notify-advance-response    {token} → {success, notified, devices, delivered, note}: a push
//                              message to the tour's team, once per submitted form
//   send-threaded-reply        a thread's reply through the tour's own sender (the outbox)
//   send-advance-message-as-user  the same reply from the user's connected mailbox
//   sync-inbound-emails        {thread_ids} → {synced, reason, error, code}: the mailbox's new
//                              messages of those threads, stored once
// The upload, message and notify functions are called by a venue without an account: the
// link's token is their only key, checked by private.advance_request_for_token (unknown, expired
// or answered links refused, each link's actions throttled). The e-mail trusts the caller only with
// texts it wrote: the recipient, copies, token, show and tour come from the stored request, read as
// the caller.
#include "../auth/secrets.hpp"
#include "../core/json_input.hpp"
#include "../core/request_transaction.hpp"
#include "../core/text.hpp"
#include "../storage/multipart_form.hpp"
#include "../storage/object_access.hpp"
#include "../storage/object_path.hpp"
#include "../storage/object_store.hpp"
#include "builtin_functions.hpp"
#include "email_delivery.hpp"
#include "email_message.hpp"
#include "mailbox_mail.hpp"
#include "mailbox_provider.hpp"
#include "tour_push.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <variant>
#include <vector>

namespace quelvar::gateway::functions {

namespace {

constexpr std::string_view kBucket = "attachments";
// 26,214,400 bytes. The test is "greater than", so a file of exactly this size passes. The refusal
// text in upload_advance_attachment spells out 25 MB and has to change with it.
constexpr std::size_t kMaxVenueFileBytes = 25u << 20;      // what the form promises per file
// 20,971,520 bytes, compared in attach_files with the running sum of the files' raw sizes, before
// any encoding for the mail.
constexpr std::size_t kMaxMailAttachmentBytes = 20u << 20; // all files of one e-mail together
// Compared with std::string::size(), so it counts bytes: a two-byte UTF-8 letter such as "é"
// counts twice.
constexpr std::size_t kMaxMessageChars = 20'000;
// submit_advance_message writes this number out in its refusal text, so change both together.
constexpr std::size_t kMaxMessageAttachments = 20;
// This and the next limit travel to private.advance_request_for_token with the action's name. The
// database does the counting and answers with a "rate_limited: " error, which request_for_token
// turns into status 429.
constexpr int kUploadsPerHour = 40;
constexpr int kMessagesPerHour = 20;

// Both views point at string literals, so a copied FileKind stays valid without the table.
// Extensions have to be written in lower case, because kind_of lowers the name's extension before
// it compares.
struct FileKind {
  std::string_view extension;
  std::string_view content_type;
};
// What a venue may upload, and how attached files are typed in the e-mail.
constexpr std::array<FileKind, 15> kFileKinds{{
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"heic", "image/heic"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"csv", "text/csv"},
    {"txt", "text/plain"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
}};

// Looks at what follows the last dot, without regard to case: "rider.final.PDF" is a pdf, while
// "README" and "file." have no kind. Callers treat a missing kind differently: an upload is
// refused, a mail attachment is sent as application/octet-stream.
std::optional<FileKind> kind_of(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  std::string ext(filename.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const FileKind &k : kFileKinds)
    if (k.extension == ext)
      return k;
  return std::nullopt;
}

// A missing key and a value of another type both read as "", so callers need a single test for
// empty. A number such as 5 under the key gives "" as well, not "5".
std::string text_of(const nlohmann::json &body, const char *key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The gateway's public address, as the tokens it issues name it.
std::string public_base(const Config &config) {
  // The suffix is eight characters long, and they are cut from the end of an issuer that has it.
  // An issuer without it is used unchanged.
  constexpr std::string_view suffix = "/auth/v1";
  std::string base = config.issuer;
  if (base.ends_with(suffix))
    base.resize(base.size() - suffix.size());
  return base;
}

// A file name for a path and a mail header: printable ASCII without path, quote or header
// characters, at most 120 characters.
std::string plain_name(std::string_view name) {
  std::string out;
  for (const char ch : name) {
    // Each input byte gives one output byte, so a space becomes "_" and a two-byte UTF-8 letter
    // becomes "__": "Ré 1.pdf" ends up as "R___1.pdf". Dots pass, which keeps the extension
    // readable for kind_of.
    const auto c = static_cast<unsigned char>(ch);
    out.push_back(c < 0x21 || c > 0x7e ||
                          std::string_view("<>:\"/\\|?*;,'").find(ch) != std::string_view::npos
                      ? '_'
                      : ch);
  }
  // As a path segment an empty name would name nothing, and "." and ".." would be read as steps in
  // the path.
  if (out.empty() || out == "." || out == "..")
    out = "file";
  if (out.size() > 120)
    out.erase(0, out.size() - 120); // keep the extension
  return out;
}

// Walks the input once, so the "&" of an entity it has just written is never escaped again. A
// single quote passes unchanged, so an attribute filled with the result has to stand in double
// quotes, as the href attributes built below do. Text that has been through here must not go
// through a second time.
std::string html_escape(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

// tour_id is empty when the stored request names no tour, because the query coalesces null to ''.
struct TokenRequest {
  std::string id, tour_id;
};

// The request a venue's token names, or the refusal as a function answer.
boost::asio::awaitable<std::variant<TokenRequest, FunctionReply>>
request_for_token(AppContext &app, const std::string &token, const char *action, int hourly) {
  // Converted to text once, since the parameters are passed as strings; the query casts it back
  // with $3::integer.
  const std::string limit = std::to_string(hourly);
  const PgResult r = co_await run_on(app.service, [&](PgConn &conn) {
    return conn.exec("select id, coalesce(tour_id, '') "
                     "from private.advance_request_for_token($1, $2, $3::integer)",
                     {token, action, limit});
  });
  // Only exactly one row counts as accepted. An error, and also a successful query without a row,
  // falls through to the reading of the message below.
  if (r.ok() && r.rows() == 1)
    co_return TokenRequest{r.value(0, 0), r.value(0, 1)};
  const std::string message = r.message();
  // Refusals arrive as database errors whose text holds a known prefix. The prefix is searched for
  // anywhere, since the driver may put a severity in front, and the text is cut at the first line
  // break, where details can follow. So "ERROR:  expired: The link has ended" plus a context line
  // gives status 410 with "The link has ended". No prefix found gives nullopt.
  const auto reason = [&](const char *prefix, http::status status) -> std::optional<FunctionReply> {
    const auto at = message.find(prefix);
    if (at == std::string::npos)
      return std::nullopt;
    std::string text = message.substr(at + std::string_view(prefix).size());
    if (const auto nl = text.find('\n'); nl != std::string::npos)
      text.resize(nl);
    return function_error(status, text);
  };
  for (const auto &[prefix, status] :
       {std::pair{"invalid_token: ", http::status::not_found},
        std::pair{"expired: ", http::status::gone},
        std::pair{"already_submitted: ", http::status::conflict},
        std::pair{"rate_limited: ", http::status::too_many_requests}})
    if (auto refused = reason(prefix, status))
      co_return *refused;
  // Reached when none of the four prefixes occurs, which means a failure of the query and not a
  // refusal of the link; it is thrown so that it is not reported to the venue as one.
  throw std::runtime_error("advance token check failed: " + message);
}

// Checks that need only the form itself (parts present, size, type) come first, and the token goes
// to the database after them. A form refused for its content therefore never reaches the call that
// carries the hourly limit. Nothing is stored before the token is accepted.
boost::asio::awaitable<FunctionReply> upload_advance_attachment(FunctionCall &call) {
  const auto boundary = storage::multipart_boundary(header_value(call.req, "content-type"));
  // A request without a boundary and a body that cannot be split both leave parts empty, and end
  // in the same refusal as a form without a file.
  const auto parts = boundary ? storage::parse_multipart(call.req.body(), *boundary) : std::nullopt;
  // Points into parts, so parts has to stay alive and unchanged until the object is stored.
  const storage::FormPart *file = nullptr;
  std::string token;
  if (parts)
    for (const auto &p : *parts) {
      // The first part that is named "file" or carries a file name is taken as the file, and later
      // ones do not replace it. For the token the last part of that name counts.
      if (file == nullptr && (p.name == "file" || !p.filename.empty()))
        file = &p;
      else if (p.name == "token")
        token = p.data;
    }
  if (file == nullptr || token.empty())
    co_return function_error(http::status::bad_request, "A file and the form's token are required");
  if (file->data.empty())
    co_return function_error(http::status::bad_request, "The file is empty");
  if (file->data.size() > kMaxVenueFileBytes)
    co_return function_error(http::status::payload_too_large, "File exceeds the 25 MB limit");
  // The kind is taken from the cleaned name, the same one that goes into the path and the answer,
  // so the type and the stored name cannot disagree.
  const std::string filename = plain_name(file->filename);
  const auto kind = kind_of(filename);
  if (!kind)
    co_return function_error(http::status::unsupported_media_type,
                             "This type of file cannot be uploaded (PDFs, images, documents, "
                             "spreadsheets and presentations only)");

  auto checked = co_await request_for_token(call.app, token, "upload", kUploadsPerHour);
  if (auto *refused = std::get_if<FunctionReply>(&checked))
    co_return std::move(*refused);
  const auto &request = std::get<TokenRequest>(checked);

  // The request's id is the folder that submit_advance_message later demands of an upload. The
  // random part keeps two uploads of the same file name apart.
  const std::string path =
      "advance-responses/" + request.id + "/" + random_token(12) + "-" + filename;
  // The venue has no account and therefore no claims of its own, so the object is stored under the
  // service role. What entitles the upload is the token check above, which also supplied the
  // request id in the path.
  Claims service;
  service.role = "service_role";
  const storage::NewObject object{kBucket, path, file->data, std::string(kind->content_type)};
  const auto stored = co_await storage::store_object(call.app, service, object);
  if (const auto *failed = std::get_if<PgResult>(&stored))
    throw std::runtime_error("storing an advance attachment failed: " + failed->message());
  co_return FunctionReply{
      http::status::ok,
      {{"url", public_base(call.app.config) + "/storage/v1/object/public/" + std::string(kBucket) +
                   "/" + storage::encode_object_path(path)},
       {"filename", filename},
       {"size", file->data.size()},
       {"content_type", kind->content_type},
       {"path", path}}};
}

// Accepts the two schemes in lower case only. Relative paths and other schemes fail, which matters
// because the accepted URLs are written into href attributes or stored for the team to open.
bool http_url(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

// Takes a venue's message in three steps: check the body alone, check the token, then check each
// attachment against the request the token named. The last step has to wait, since the folder an
// upload must lie in contains that request's id. One bad attachment refuses the whole message, and
// nothing has been stored by then.
boost::asio::awaitable<FunctionReply> submit_advance_message(FunctionCall &call) {
  const std::string token = text_of(call.body, "token");
  const std::string message = text_of(call.body, "message");
  const std::string sender = text_of(call.body, "sender_email");
  if (message.size() > kMaxMessageChars)
    co_return function_error(http::status::bad_request, "The message is too long");
  // The sender is optional: an empty one passes here and is stored as null through nullif in the
  // insert.
  if (!sender.empty() && !valid_email_address(sender))
    co_return function_error(http::status::bad_request, "The sender's address is not valid");
  nlohmann::json files = nlohmann::json::array();
  // A missing key and an explicit null both mean "no attachments"; another type or more than the
  // allowed number is refused.
  if (const auto a = call.body.find("attachments"); a != call.body.end() && !a->is_null()) {
    if (!a->is_array() || a->size() > kMaxMessageAttachments)
      co_return function_error(http::status::bad_request, "At most 20 attachments are accepted");
    files = *a;
  }
  // A message of blanks alone is accepted when at least one file comes with it.
  if (message.find_first_not_of(" \t\r\n") == std::string::npos && files.empty())
    co_return function_error(http::status::bad_request, "A message or an attachment is required");

  auto checked = co_await request_for_token(call.app, token, "message", kMessagesPerHour);
  if (auto *refused = std::get_if<FunctionReply>(&checked))
    co_return std::move(*refused);
  const auto &request = std::get<TokenRequest>(checked);

  // Files are the venue's own uploads for this request, or links it pasted (http/https only).
  const std::string own_folder = "advance-responses/" + request.id + "/";
  nlohmann::json kept = nlohmann::json::array();
  for (const auto &f : files) {
    if (!f.is_object())
      co_return function_error(http::status::bad_request, "Invalid attachment");
    const std::string url = text_of(f, "url");
    const bool link = text_of(f, "source") == "link";
    const auto ref = storage::parse_object_url(url);
    // The URL has to be http or https in both cases. Unless it is declared a link, it must also
    // lie in this bucket under own_folder. The folder's closing slash matters: without it, request
    // "ab" would also match the files of request "abc".
    if (!http_url(url) ||
        (!link && (!ref || ref->bucket != kBucket || !ref->name.starts_with(own_folder))))
      co_return function_error(http::status::bad_request,
                               "An attachment is neither an upload of this form nor a web link");
    // The entry is built anew from known keys, so whatever else the form sent is dropped. The name
    // is cut to 200 bytes, and size is kept only when it is a number.
    nlohmann::json entry{{"filename", text_of(f, "filename").substr(0, 200)}, {"url", url}};
    if (const auto s = f.find("size"); s != f.end() && s->is_number())
      entry["size"] = *s;
    if (link)
      entry["source"] = "link";
    kept.push_back(std::move(entry));
  }
  const std::string attachments = kept.dump();
  const PgResult r = co_await run_on(call.app.service, [&](PgConn &conn) {
    return conn.exec("insert into public.advance_messages "
                     "(advance_request_id, message, sender_email, sender_type, attachments) "
                     "values ($1, $2, nullif($3, ''), 'venue', $4::jsonb) returning id",
                     {request.id, message, sender, attachments});
  });
  if (!r.ok())
    throw std::runtime_error("storing an advance message failed: " + r.message());
  co_return FunctionReply{http::status::ok, {{"success", true}, {"id", r.value(0, 0)}}};
}

// The tour's team hears of a submitted form once: a push message to everyone who accepted a
// place on the tour, opening the show's conversation. Calling again sends nothing new.
boost::asio::awaitable<FunctionReply> notify_advance_response(FunctionCall &call) {
  // The token is checked under the action name "open", unlike the upload and message functions,
  // with 60 passed as the hourly limit.
  const std::string token = text_of(call.body, "token");
  auto checked = co_await request_for_token(call.app, token, "open", 60);
  if (auto *refused = std::get_if<FunctionReply>(&checked))
    co_return std::move(*refused);
  const auto &request = std::get<TokenRequest>(checked);
  // The defaults matter: when the query fails or finds no row, an empty Answered comes back,
  // answered is false, and the caller gets "not been submitted" with no push sent.
  struct Answered {
    bool answered = false, notified = false;
    std::string venue_id, venue_name, show_date, category, sender;
  };
  const Answered a = co_await run_on(call.app.service, [&](PgConn &conn) {
    // "Notified" is worked out from stored broadcasts of the tour whose data holds this request's
    // id under advance_request_id. The data sent further down carries that same key, so the two
    // names have to change together, or a repeated call would no longer recognise the earlier
    // push.
    const PgResult r = conn.exec(
        "select exists (select 1 from public.advance_responses where advance_request_id = r.id), "
        "exists (select 1 from public.push_broadcasts b where b.tour_id = r.tour_id "
        "and b.data ->> 'advance_request_id' = r.id), coalesce(r.venue_id, ''), "
        "coalesce(r.venue_name, ''), coalesce(r.show_date, ''), coalesce(r.category, ''), "
        "coalesce(nullif(r.created_by, ''), 'advance-form') "
        "from public.advance_requests r where r.id = $1",
        {request.id});
    if (!r.ok() || r.rows() != 1)
      return Answered{};
    return Answered{r.value(0, 0) == "t", r.value(0, 1) == "t", r.value(0, 2), r.value(0, 3),
                    r.value(0, 4),        r.value(0, 5),        r.value(0, 6)};
  });
  if (!a.answered)
    co_return function_error(http::status::conflict, "This form has not been submitted");
  // A repeated call still succeeds, but its answer has no devices or delivered counts because
  // nothing was sent.
  if (a.notified)
    co_return FunctionReply{http::status::ok, {{"success", true}, {"notified", true}}};

  // "Production advance", or just "Advance" for a free thread.
  std::string label = "Advance";
  // Category "production" gives "Production advance". An empty category, or one that starts with
  // "custom_", keeps the plain "Advance".
  if (!a.category.empty() && !a.category.starts_with("custom_")) {
    label = a.category + " advance";
    label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  }
  const std::string show = a.venue_name.empty() ? std::string("A show") : a.venue_name;
  // For venue "Arena" and category "production" this reads "Arena (<date>): the production advance
  // form was submitted." The date is cut to its first ten characters, which drops a time of day,
  // and without a date the brackets go too.
  const std::string body = show +
                           (a.show_date.empty() ? "" : " (" + a.show_date.substr(0, 10) + ")") +
                           ": the " + lower_ascii(label) + " form was submitted.";
  // The ids and the category are percent-encoded, so an "&" or "=" inside one cannot split the
  // query into other parameters.
  const nlohmann::json data{{"url", "/advance?tourId=" + percent_encode(request.tour_id) +
                                        "&venueId=" + percent_encode(a.venue_id) +
                                        "&category=" + percent_encode(a.category)},
                            {"advance_request_id", request.id}};
  // Named, not temporaries: GCC 12 destroys temporaries of a co_await's full expression twice.
  const std::string nobody;
  const std::string title = label + " submitted";
  const TourPush pushed =
      co_await push_to_tour(call.app, request.tour_id, a.sender, nobody, title, body, data);
  nlohmann::json reply{{"success", true},
                       {"notified", true},
                       {"devices", pushed.devices},
                       {"delivered", pushed.delivered}};
  if (!pushed.note.empty())
    reply["note"] = pushed.note;
  co_return FunctionReply{http::status::ok, std::move(reply)};
}

// ─── send-advance-email ─────────────────────────────────────────────────────────────────────

struct StoredRequest {
  // send_advance_email fills this struct by position, so the members have to stay in the order of
  // its select list, followed by writable, attach_rider and rider_pdf. Two swapped strings would
  // still compile.
  std::string recipient, cc_json, token, tour_id, venue_name, show_date, category, template_id;
  bool writable = false;
  // The template's rider choice, and the chosen pack's stored PDF ("" when none).
  bool attach_rider = false;
  std::string rider_pdf;
};

// Takes a list stored as JSON text. Anything but an array gives no addresses, and an entry that is
// not a valid address is left out without failing the rest, so one bad copy address does not stop
// the mail.
std::vector<std::string> addresses_of(const std::string &json_text) {
  std::vector<std::string> out;
  const nlohmann::json list = parse_json(json_text);
  if (list.is_array())
    for (const auto &a : list)
      if (a.is_string() && valid_email_address(a.get<std::string>()))
        out.push_back(a.get<std::string>());
  return out;
}

// The cast is needed because toupper is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
std::string capitalised(std::string s) {
  if (!s.empty())
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The url may name a stored file or a page on the web; attach_files decides which it is.
struct FileRef {
  std::string name, url;
};

// The caller's stored files become attachments of `message` (read as the caller, so a file it
// cannot open is refused); web links that are not stored files are listed in `links` as HTML.
boost::asio::awaitable<std::optional<FunctionReply>> attach_files(FunctionCall &call,
                                                                  const std::vector<FileRef> &refs,
                                                                  EmailMessage &message,
                                                                  std::string &links) {
  // A returned reply is a refusal and nullopt means that all went well, so callers test the result
  // directly. On a refusal, message may already hold the files handled before it and has to be
  // dropped.
  std::size_t total = 0;
  for (const FileRef &ref : refs) {
    const auto object = storage::parse_object_url(ref.url);
    // Three cases: a stored object is attached, an http or https URL goes into links, and anything
    // else is passed over. The link text is escaped here, so callers insert links as it stands.
    if (!object) {
      if (http_url(ref.url))
        links +=
            "<li><a href=\"" + html_escape(ref.url) + "\">" + html_escape(ref.name) + "</a></li>";
      continue;
    }
    // A one-element list, so the answer for this file is ok.front(). It is a named local because
    // temporaries inside a co_await expression are a problem with GCC 12, as noted at the push
    // call above.
    const std::vector<std::string> one{object->name};
    const auto ok = co_await storage::readable(call.app, *call.claims, object->bucket, one);
    // The bytes are read only after the caller's right to the object is confirmed. A file the
    // caller may not open and one that does not exist end in the same refusal.
    const auto bytes =
        ok.front() ? storage::store_of(call.app).read(object->bucket, object->name) : std::nullopt;
    if (!bytes)
      co_return function_error(http::status::bad_request,
                               "Attachment not found or not readable: " + ref.name);
    // Added up file by file, and tested before the current one is attached: with files of 12 MB
    // and 9 MB the first passes and the second is refused at 21 MB.
    total += bytes->size();
    if (total > kMaxMailAttachmentBytes)
      co_return function_error(http::status::payload_too_large,
                               "The attachments exceed 20 MB together");
    std::string filename = plain_name(ref.name);
    const auto kind = kind_of(filename);
    message.attachments.push_back(
        {filename, kind ? std::string(kind->content_type) : "application/octet-stream", *bytes});
  }
  co_return std::nullopt;
}

// The name comes from "filename", else "name", else the word "Attachment", so a link always has
// some text to show. Entries that are not objects are skipped, and a list of another type gives no
// files.
std::vector<FileRef> file_refs(const nlohmann::json &list) {
  std::vector<FileRef> refs;
  if (list.is_array())
    for (const auto &f : list)
      if (f.is_object()) {
        std::string name = text_of(f, "filename");
        if (name.empty())
          name = text_of(f, "name");
        refs.push_back({name.empty() ? std::string("Attachment") : name, text_of(f, "url")});
      }
  return refs;
}

// Reads the request as the caller, gathers the files, composes the mail, delivers it and then
// marks the request. Each refusal comes before delivery, so a refused call sends nothing. The body
// supplies wording, a template choice and file URLs; the recipient, the copies and the link's
// token come from the stored row.
boost::asio::awaitable<FunctionReply> send_advance_email(FunctionCall &call) {
  const nlohmann::json &body = call.body;
  const std::string request_id = text_of(body, "advance_request_id");
  if (request_id.empty())
    co_return function_error(http::status::bad_request, "advance_request_id is required");
  const std::string template_id = text_of(body, "template_id");

  auto read = [&](RequestTransaction &tx) -> std::optional<StoredRequest> {
    // The template id from the page wins over the stored one. The right to write is asked in the
    // same query, so it concerns the very row that was read.
    const PgResult r =
        tx.exec("select recipient_email, coalesce(cc_emails, ''), coalesce(token, ''), "
                "coalesce(tour_id, ''), coalesce(venue_name, ''), coalesce(show_date, ''), "
                "coalesce(category, ''), coalesce(nullif($2, ''), template_id, ''), "
                "private.can_write_tour(tour_id) from public.advance_requests where id = $1",
                {request_id, template_id});
    if (!r.ok())
      throw std::runtime_error("reading the advance request failed: " + r.message());
    // A request that does not exist and one that row rules hide from the caller look the same
    // here, and both end in 404. The 403 below is for a request the caller can see but not write.
    if (r.rows() == 0)
      return std::nullopt;
    StoredRequest s{r.value(0, 0),
                    r.value(0, 1),
                    r.value(0, 2),
                    r.value(0, 3),
                    r.value(0, 4),
                    r.value(0, 5),
                    r.value(0, 6),
                    r.value(0, 7),
                    r.value(0, 8) == "t",
                    false,
                    ""};
    // The template has to belong to the request's tour, so an id from the page that names another
    // tour's template finds nothing. Then, as on a failed read, attach_rider stays false and the
    // mail goes without the template's rider.
    const PgResult t = tx.exec("select coalesce(t.attach_rider, false), coalesce(p.pdf_url, '') "
                               "from public.advance_form_templates t "
                               "left join public.rider_packs p on p.id = t.rider_id "
                               "where t.id = $1 and t.tour_id = $2",
                               {s.template_id, s.tour_id});
    if (t.ok() && t.rows() == 1) {
      s.attach_rider = t.value(0, 0) == "t";
      s.rider_pdf = t.value(0, 1);
    }
    return s;
  };
  const auto stored = co_await run_as(call.app.db, *call.claims, read);
  if (!stored)
    co_return function_error(http::status::not_found, "Advance request not found");
  if (!stored->writable)
    co_return function_error(http::status::forbidden, "Not allowed to send advances for this tour");
  if (!valid_email_address(stored->recipient))
    co_return function_error(http::status::bad_request, "The request's recipient is not valid");

  // Files: the rider (the page's PDF, else the template's chosen pack's stored PDF, and only
  // when the template or the page asks for one), then the attachments.
  std::vector<FileRef> refs;
  std::string rider = text_of(body, "rider_attachment_url");
  if (rider.empty() && stored->attach_rider)
    rider = stored->rider_pdf;
  if (!rider.empty()) {
    // The stored file's own name ("<artist>_Rider_<ms>.pdf"), else a plain one.
    const auto object = storage::parse_object_url(rider);
    // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps
    // round to 0, so the whole name is kept.
    std::string name = object ? object->name.substr(object->name.rfind('/') + 1) : "";
    // The text up to the first dash goes if "_Rider_" comes after it: "17-Band_Rider_5.pdf"
    // becomes "Band_Rider_5.pdf", while "Band_Rider_a-b.pdf" stays whole. A name without "_Rider_"
    // gives npos, which is greater than any position, so "17-plan.pdf" becomes "plan.pdf" too.
    if (const auto dash = name.find('-'); dash != std::string::npos && name.find("_Rider_") > dash)
      name.erase(0, dash + 1); // the upload's time prefix
    refs.push_back({name.empty() ? std::string("Rider.pdf") : name, rider});
  }
  // Added after the rider, so the rider is the first file of the mail and the first to count
  // towards the size limit.
  if (const auto a = body.find("attachment_urls"); a != body.end())
    for (FileRef &ref : file_refs(*a))
      refs.push_back(std::move(ref));

  EmailMessage message;
  message.to = stored->recipient;
  message.cc = addresses_of(stored->cc_json);
  std::string links; // files that are not ours to fetch go as links
  if (auto refused = co_await attach_files(call, refs, message, links))
    co_return std::move(*refused);

  const std::string category = capitalised(stored->category);
  std::string subject = text_of(body, "email_subject");
  if (subject.empty())
    subject = category + " Advance Form";
  // The subject becomes a mail header, where a line break would end the line and begin another
  // header.
  subject.erase(
      std::remove_if(subject.begin(), subject.end(), [](char c) { return c == '\r' || c == '\n'; }),
      subject.end());
  message.subject = subject.substr(0, kMaxSubjectBytes);
  // The sender's name goes into a header as well. Besides line breaks it loses double quotes,
  // which would end a quoted display name early.
  std::string from = text_of(body, "sender_name");
  from.erase(std::remove_if(from.begin(), from.end(),
                            [](char c) { return c == '\r' || c == '\n' || c == '"'; }),
             from.end());
  message.from_name = from.substr(0, 200);

  // The token comes from the stored request, so the link opens the form of the request the mail is
  // about, whatever the body says.
  const std::string link = call.app.config.site_url + "/advance-form?token=" + stored->token;
  const std::string show =
      stored->venue_name + (stored->show_date.empty() ? "" : " — ") + stored->show_date;
  const std::string tour = text_of(body, "tour_name");
  // email_body, email_signoff and links are inserted as HTML: the first two are the caller's own
  // markup, and attach_files has already escaped what it put into links. The category, show, tour
  // and link are plain text and are escaped here. A new plain value has to be escaped in the same
  // way.
  message.html = "<div>" + text_of(body, "email_body") + "</div><p>Please complete the " +
                 html_escape(category) + " advance form for <strong>" + html_escape(show) +
                 "</strong>" + (tour.empty() ? "" : " (" + html_escape(tour) + ")") +
                 ":</p><p><a href=\"" + html_escape(link) + "\">Open the advance form</a></p>" +
                 (links.empty() ? "" : "<p>Documents:</p><ul>" + links + "</ul>") + "<div>" +
                 text_of(body, "email_signoff") + "</div>";
  // The plain-text version carries the same request and link without escaping, since entities
  // would show up literally there.
  message.text = "Please complete the " + category + " advance form for " + show +
                 (tour.empty() ? "" : " (" + tour + ")") + ":\n" + link + "\n";
  const EmailDelivery sent = co_await deliver_email(call.app, message, "send-advance-email");
  if (!sent.error.empty())
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + sent.error);
  // The page tells a venue that was e-mailed from one whose link still waits in the outbox. The
  // mail is on its way whatever this mark does, so a failed mark never turns the send into a
  // failure: the request then reads as sent, as before the mark existed.
  co_await run_on(call.app.service, [&](PgConn &conn) {
    return conn
        .exec("update public.advance_requests set email_queued = $2::boolean where id = $1",
              {request_id, sent.queued ? "true" : "false"})
        .ok();
  });
  // attached counts the files inside the mail; those listed as links are not part of the number.
  co_return FunctionReply{
      http::status::ok,
      {{"success", true}, {"queued", sent.queued}, {"attached", message.attachments.size()}}};
}

// ─── Conversations ──────────────────────────────────────────────────────────────────────────

std::string json_text_list(const std::vector<std::string> &items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto &i : items)
    list.push_back(i);
  return list.dump();
}

// UTC with milliseconds in a fixed width, so two such texts compare in time order. tm counts years
// from 1900 and months from 0, hence the additions. gmtime_r fills a local tm, whereas gmtime
// would share one buffer between the threads that run these jobs.
std::string now_iso() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// An empty thread_id means that the request has no thread yet: store_outbound then creates one.
// The recipient is the thread's own, or the request's when the thread has none.
struct ThreadTarget {
  std::string thread_id, request_id, tour_id, recipient, subject;
  bool writable = false;
};

// A reply of an advance thread, checked and composed: its thread (the request's first when the
// caller names none), the e-mail, and the files it carries.
struct PreparedReply {
  ThreadTarget target;
  EmailMessage message;
  std::vector<FileRef> refs;
};

// Reads and checks a reply's body as the caller: the thread must be one the caller may write to;
// the recipient is the thread's, never the caller's text. The answer is a refusal when not.
boost::asio::awaitable<std::variant<PreparedReply, FunctionReply>>
prepare_reply(FunctionCall &call) {
  // Shared by both reply functions, so they apply the same checks. What the body alone can show is
  // tested before the database is asked; after that come existence, the right to write and the
  // recipient, and the files are fetched last.
  const nlohmann::json &body = call.body;
  const std::string thread_id = text_of(body, "thread_id");
  const std::string request_id = text_of(body, "advance_request_id");
  const std::string html = text_of(body, "message_body");
  if (html.empty())
    co_return function_error(http::status::bad_request, "message_body is required");
  if (html.size() > kMaxEmailBodyBytes)
    co_return function_error(http::status::payload_too_large, "The message is too long");
  if (thread_id.empty() && request_id.empty())
    co_return function_error(http::status::bad_request,
                             "thread_id or advance_request_id is required");

  auto find = [&](RequestTransaction &tx) -> std::optional<ThreadTarget> {
    // A given thread_id decides alone, and request_id is then ignored. Without one, the request's
    // oldest thread is taken. The left join keeps the request's row when it has no thread at all,
    // so a first reply still finds its tour and recipient.
    const PgResult r =
        tx.exec("select t.id, r.id, r.tour_id, coalesce(t.recipient_email, r.recipient_email), "
                "coalesce(t.subject, ''), private.can_write_tour(r.tour_id) "
                "from public.advance_requests r left join public.advance_email_threads t "
                "on t.advance_request_id = r.id "
                "where (nullif($1, '') is not null and t.id = $1) "
                "or (nullif($1, '') is null and r.id = $2) order by t.created_at limit 1",
                {thread_id, request_id});
    if (!r.ok())
      throw std::runtime_error("reading the advance thread failed: " + r.message());
    if (r.rows() == 0)
      return std::nullopt;
    return ThreadTarget{r.value(0, 0), r.value(0, 1), r.value(0, 2),
                        r.value(0, 3), r.value(0, 4), r.value(0, 5) == "t"};
  };
  auto target = co_await run_as(call.app.db, *call.claims, find);
  if (!target)
    co_return function_error(http::status::not_found, "Advance thread not found");
  if (!target->writable)
    co_return function_error(http::status::forbidden, "Not allowed to write to this tour's venues");
  if (!valid_email_address(target->recipient))
    co_return function_error(http::status::bad_request, "The thread's recipient is not valid");

  // A body without "attachments" gives an empty list, and an explicit null gives no files either,
  // because file_refs accepts only arrays.
  PreparedReply reply{*target, {}, file_refs(body.value("attachments", nlohmann::json::array()))};
  // A reference into reply, so everything set through it is part of what is returned.
  EmailMessage &message = reply.message;
  message.to = target->recipient;
  // Invalid addresses are left out, and so is the recipient itself, who would otherwise be named
  // twice. That comparison is exact, including case.
  if (const auto c = body.find("cc_emails"); c != body.end() && c->is_array())
    for (const auto &a : *c)
      if (a.is_string() && valid_email_address(a.get<std::string>()) &&
          a.get<std::string>() != message.to)
        message.cc.push_back(a.get<std::string>());
  // The body's subject wins, then the thread's, then a fixed text, so a reply never goes out
  // without one unless line breaks were all it held.
  std::string subject = text_of(body, "subject");
  if (subject.empty())
    subject = target->subject.empty() ? "Advance Form" : target->subject;
  subject.erase(
      std::remove_if(subject.begin(), subject.end(), [](char c) { return c == '\r' || c == '\n'; }),
      subject.end());
  message.subject = subject.substr(0, kMaxSubjectBytes);
  std::string from = text_of(body, "sender_name");
  from.erase(std::remove_if(from.begin(), from.end(),
                            [](char c) { return c == '\r' || c == '\n' || c == '"'; }),
             from.end());
  message.from_name = from.substr(0, 200);
  std::string links;
  if (auto refused = co_await attach_files(call, reply.refs, message, links))
    co_return std::move(*refused);
  message.html = html + (links.empty() ? "" : "<ul>" + links + "</ul>");
  co_return reply;
}

struct StoredOutbound {
  std::string thread_id, message_id;
};

// Keeps a sent reply on its thread (made for the request when it has none yet), sent by
// `sender`.
boost::asio::awaitable<StoredOutbound>
store_outbound(FunctionCall &call, const PreparedReply &reply, const std::string &sender) {
  // Records every file the reply named by name and URL, whether it was attached or only linked.
  // The bytes are not copied into the message row.
  nlohmann::json files = nlohmann::json::array();
  for (const FileRef &ref : reply.refs)
    files.push_back({{"filename", ref.name}, {"url", ref.url}});
  const std::string files_text = files.dump();
  const EmailMessage &message = reply.message;
  const std::string to_list = json_text_list({message.to});
  const std::string cc_list = json_text_list(message.cc);
  const std::string at = now_iso();
  // Runs as the caller, so row rules apply to both inserts. A new thread and its first message
  // share one transaction with a single commit at the end, so a thread is not kept without the
  // message it was made for.
  auto keep = [&](RequestTransaction &tx) -> StoredOutbound {
    std::string thread = reply.target.thread_id;
    if (thread.empty()) {
      // Tour, venue, category and recipient are copied from the stored request by the select. If
      // the caller cannot see that request, the select yields nothing, no row is returned and the
      // check below throws.
      const PgResult t = tx.exec(
          "insert into public.advance_email_threads (tour_id, venue_id, advance_request_id, "
          "category, subject, recipient_email, created_by) select tour_id, venue_id, id, category, "
          "$2, recipient_email, $3 from public.advance_requests where id = $1 returning id",
          {reply.target.request_id, message.subject, call.claims->sub});
      if (!t.ok() || t.rows() != 1)
        throw std::runtime_error("creating the advance thread failed: " + t.message());
      thread = t.value(0, 0);
    }
    // $3 fills both sender_email and from_email. to_email holds the one address as plain text,
    // while to_emails and cc_emails hold JSON lists. The parameters are counted by position, so a
    // new column needs its place in all three lists.
    const PgResult m = tx.exec(
        "insert into public.advance_email_messages (thread_id, advance_request_id, direction, "
        "sender_email, from_email, to_email, to_emails, cc_emails, subject, body, attachments, "
        "sent_at, created_by) values ($1, $2, 'outbound', $3, $3, $4, $5, $6, $7, $8, $9::jsonb, "
        "$10, $11) returning id",
        {thread, reply.target.request_id, sender, message.to, to_list, cc_list, message.subject,
         message.html, files_text, at, call.claims->sub});
    if (!m.ok())
      throw std::runtime_error("storing the advance message failed: " + m.message());
    const PgResult done = tx.commit();
    if (!done.ok())
      throw std::runtime_error("storing the advance message failed: " + done.message());
    return {thread, m.value(0, 0)};
  };
  const StoredOutbound stored = co_await run_as(call.app.db, *call.claims, keep);
  co_return stored;
}

// send-threaded-reply: the tour's own sender mails the venue and keeps the outbound message on
// the thread.
boost::asio::awaitable<FunctionReply> send_threaded_reply(FunctionCall &call) {
  auto prepared = co_await prepare_reply(call);
  if (auto *refused = std::get_if<FunctionReply>(&prepared))
    co_return std::move(*refused);
  const auto &reply = std::get<PreparedReply>(prepared);
  // The mail goes first and the message is stored after it, so a send that fails leaves no
  // outbound message on the thread.
  const EmailDelivery sent = co_await deliver_email(call.app, reply.message, "send-threaded-reply");
  if (!sent.error.empty())
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + sent.error);
  const StoredOutbound stored = co_await store_outbound(call, reply, call.claims->email);
  co_return FunctionReply{
      http::status::ok,
      {{"success", true}, {"message_id", stored.message_id}, {"queued", sent.queued}}};
}

// A user without a connected mailbox gets 409, something they can settle themselves; other reasons
// count as trouble with the provider and give 502. The reason also goes into "code", so the page
// can tell the cases apart without reading the text.
FunctionReply mailbox_refused(const MailboxRefusal &why) {
  FunctionReply r = function_error(why.reason == "no_connection" ? http::status::conflict
                                                                 : http::status::bad_gateway,
                                   why.error);
  r.body["code"] = why.reason;
  return r;
}

// A boundary no message text contains: random hex.
std::string mime_boundary() { return "=_quelvar_" + random_token(24); }

// send-advance-message-as-user: the same reply sent from the user's own connected mailbox, into
// the provider thread that carries this advance thread in that mailbox (a new one at first).
boost::asio::awaitable<FunctionReply> send_advance_message_as_user(FunctionCall &call) {
  // Same order as send_threaded_reply, with two additions: the provider's thread for this user is
  // looked up before sending, and the ids the provider returned are kept afterwards.
  // sync_inbound_emails relies on those ids, to find the thread again and to skip the message sent
  // here.
  auto prepared = co_await prepare_reply(call);
  if (auto *refused = std::get_if<FunctionReply>(&prepared))
    co_return std::move(*refused);
  const auto &reply = std::get<PreparedReply>(prepared);
  const auto mailbox = co_await connected_mailbox(call.app, call.claims->sub);
  if (const auto *refusal = std::get_if<MailboxRefusal>(&mailbox))
    co_return mailbox_refused(*refusal);
  const auto &box = std::get<ConnectedMailbox>(mailbox);

  struct Linked {
    std::string provider_thread, last_message;
  };
  const std::string thread_id = reply.target.thread_id;
  // A first reply has an empty thread_id and matches no row. That case, like a failed read, gives
  // an empty Linked, and the mail starts a new provider thread.
  const Linked linked = co_await run_on(call.app.service, [&](PgConn &conn) {
    const PgResult r =
        conn.exec("select provider_thread_id, coalesce(last_message_id, '') "
                  "from private.advance_mailbox_threads where thread_id = $1 and user_id = $2 "
                  "and provider = $3",
                  {thread_id, box.user_id, box.provider});
    return r.ok() && r.rows() == 1 ? Linked{r.value(0, 0), r.value(0, 1)} : Linked{};
  });

  // last_message is the id that sync_inbound_emails stored from the last mail it read in this
  // thread; it is empty until a sync has found one.
  const std::string raw = mailbox_raw_message({box.address, reply.message.from_name}, reply.message,
                                              linked.last_message, mime_boundary());
  const ProviderCall sent = co_await mailbox_send(call.app, box, raw, linked.provider_thread);
  if (!sent.error.empty())
    co_return function_error(http::status::bad_gateway, "Email sending failed: " + sent.error);
  const std::string provider_message = text_of(sent.body, "id");
  // When the provider's answer names no thread, the one already linked is kept, so the upsert
  // below does not lose it.
  std::string provider_thread = text_of(sent.body, "threadId");
  if (provider_thread.empty())
    provider_thread = linked.provider_thread;

  // The mailbox's own address is recorded as the sender; the account's e-mail stands in when the
  // connection holds no address.
  const std::string sender = box.address.empty() ? call.claims->email : box.address;
  const StoredOutbound stored = co_await store_outbound(call, reply, sender);
  // The provider's ids stay on the server (the service login; the caller may write this thread).
  co_await run_on(call.app.service, [&](PgConn &conn) {
    // Uses stored.thread_id and not the target's, because store_outbound may just have created the
    // thread. There is one row per thread and user, so two members of a team can each carry the
    // same thread in their own mailbox; a later send replaces that user's provider and thread id.
    if (!provider_thread.empty())
      conn.exec("insert into private.advance_mailbox_threads (thread_id, user_id, provider, "
                "provider_thread_id) values ($1, $2, $3, $4) on conflict (thread_id, user_id) do "
                "update set provider = excluded.provider, provider_thread_id = "
                "excluded.provider_thread_id, updated_at = now()",
                {stored.thread_id, box.user_id, box.provider, provider_thread});
    // This row makes the next sync skip the message: its own insert of the same id meets the
    // conflict and returns nothing, so the reply is not stored a second time as a pulled mail.
    if (!provider_message.empty())
      conn.exec("insert into private.advance_mailbox_messages (thread_id, provider, "
                "provider_message_id) values ($1, $2, $3) on conflict do nothing",
                {stored.thread_id, box.provider, provider_message});
    return 0;
  });
  co_return FunctionReply{http::status::ok,
                          {{"success", true},
                           {"message_id", stored.message_id},
                           {"thread_id", stored.thread_id},
                           {"from", sender}}};
}

// Limits how many threads one call may ask the provider for, one request each. String ids beyond
// the 200th are ignored, not refused.
constexpr std::size_t kMaxSyncThreads = 200;

// Same format as now_iso: 1500 gives second 1 and milliseconds 500, so the text ends in
// "00:00:01.500Z". The value must not be negative, or the remainder would be negative too; the
// caller passes only values above 0.
std::string iso_of_ms(long long ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

// sync-inbound-emails {thread_ids}: pulls the messages of the caller's mailbox threads that carry
// these advance threads and stores the new ones (a message is stored once per thread).
boost::asio::awaitable<FunctionReply> sync_inbound_emails(FunctionCall &call) {
  // A sync that could not run is still answered with status 200, with synced 0 and the reason in
  // the body, so the page has to look at "reason" and not at the status.
  auto quiet = [](const std::string &reason, const std::string &error) {
    return FunctionReply{http::status::ok,
                         {{"synced", 0}, {"reason", reason}, {"error", error}, {"code", nullptr}}};
  };
  std::vector<std::string> asked;
  if (const auto ids = call.body.find("thread_ids"); ids != call.body.end() && ids->is_array())
    for (const auto &id : *ids)
      if (id.is_string() && asked.size() < kMaxSyncThreads)
        asked.push_back(id.get<std::string>());

  // Looked up even for an empty list, so a call without threads still tells the page whether the
  // mailbox is usable: a refusal gives its reason, a working connection "ok".
  const auto mailbox = co_await connected_mailbox(call.app, call.claims->sub);
  if (const auto *refusal = std::get_if<MailboxRefusal>(&mailbox)) {
    if (refusal->reason == "connection_query_error")
      co_return FunctionReply{http::status::ok,
                              {{"synced", 0},
                               {"reason", refusal->reason},
                               {"error", refusal->error},
                               {"code", nullptr}}};
    co_return quiet(refusal->reason, refusal->error);
  }
  const auto &box = std::get<ConnectedMailbox>(mailbox);
  if (asked.empty())
    co_return quiet("ok", "");

  // Only threads the caller may see (row rules, as the caller), then their provider threads in
  // the caller's own mailbox.
  const std::string ids_json = json_text_list(asked);
  // Ids that the row rules hide from the caller are missing from the result without an error. The
  // next query runs on the service login, where those rules cannot be counted on, so it has to
  // start from this filtered list and not from asked.
  const std::vector<std::string> visible =
      co_await run_as(call.app.db, *call.claims, [&](RequestTransaction &tx) {
        const PgResult r = tx.exec("select t.id from public.advance_email_threads t where t.id in "
                                   "(select jsonb_array_elements_text($1::jsonb))",
                                   {ids_json});
        if (!r.ok())
          throw std::runtime_error("reading advance threads failed: " + r.message());
        std::vector<std::string> out;
        for (int i = 0; i < r.rows(); ++i)
          out.push_back(r.value(i, 0));
        return out;
      });
  struct Link {
    std::string thread_id, request_id, provider_thread;
  };
  const std::string visible_json = json_text_list(visible);
  // Limited to the caller's own user id and current provider, since another team member's link to
  // the same thread belongs to a different mailbox. A visible thread without a link in this
  // mailbox is left out.
  const std::vector<Link> links = co_await run_on(call.app.service, [&](PgConn &conn) {
    const PgResult r = conn.exec(
        "select m.thread_id, coalesce(t.advance_request_id, ''), m.provider_thread_id "
        "from private.advance_mailbox_threads m join public.advance_email_threads t "
        "on t.id = m.thread_id where m.user_id = $1 and m.provider = $2 and m.thread_id in "
        "(select jsonb_array_elements_text($3::jsonb))",
        {box.user_id, box.provider, visible_json});
    std::vector<Link> out;
    if (r.ok())
      for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.value(i, 0), r.value(i, 1), r.value(i, 2)});
    return out;
  });

  int synced = 0;
  std::string failure;
  // A thread the provider cannot deliver is skipped and its error remembered, so the remaining
  // threads are still read. The last such error is the one that may be reported at the end.
  for (const Link &link : links) {
    const ProviderCall read = co_await mailbox_thread(call.app, box, link.provider_thread);
    if (!read.error.empty()) {
      failure = read.error;
      continue;
    }
    const std::vector<MailboxMessage> mails = read_mailbox_thread(read.body);
    synced += co_await run_on(call.app.service, [&](PgConn &conn) {
      int added = 0;
      for (const MailboxMessage &mail : mails) {
        // The insert doubles as the test for "new": if the id is already there, "on conflict do
        // nothing" returns no row and the mail is skipped. Two syncs at the same time therefore
        // cannot both claim a message, which a select followed by an insert would allow.
        const PgResult seen =
            conn.exec("insert into private.advance_mailbox_messages (thread_id, provider, "
                      "provider_message_id) values ($1, $2, $3) on conflict do nothing returning 1",
                      {link.thread_id, box.provider, mail.id});
        if (!seen.ok() || seen.rows() == 0)
          continue; // stored before (or sent from here)
        // A mail the user wrote in another mail program also turns up in the thread and is stored
        // as outbound. Only the mailbox address is lowered here, so mail.from has to be in lower
        // case to match.
        const bool mine = !box.address.empty() && mail.from == lower_ascii(box.address);
        // $4 fills both sender_email and from_email. A mail without a usable time gets the current
        // one, and the attachments column receives an empty list.
        const PgResult stored = conn.exec(
            "insert into public.advance_email_messages (thread_id, advance_request_id, "
            "direction, sender_email, from_email, to_email, to_emails, cc_emails, subject, body, "
            "attachments, sent_at) values ($1, nullif($2, ''), $3, $4, $4, $5, $6, $7, $8, $9, "
            "'[]'::jsonb, $10)",
            {link.thread_id, link.request_id, mine ? "outbound" : "inbound", mail.from,
             mail.to.empty() ? std::string() : mail.to.front(), json_text_list(mail.to),
             json_text_list(mail.cc), mail.subject, mail.text,
             mail.sent_ms > 0 ? iso_of_ms(mail.sent_ms) : now_iso()});
        if (!stored.ok())
          throw std::runtime_error("storing a pulled message failed: " + stored.message());
        ++added;
      }
      // Stands outside the loop, so the id is refreshed even if no mail was new. It takes the last
      // entry of the list; send_advance_message_as_user hands it to the raw message of the next
      // reply.
      if (!mails.empty() && !mails.back().message_id.empty())
        conn.exec("update private.advance_mailbox_threads set last_message_id = $3, updated_at "
                  "= now() where thread_id = $1 and user_id = $2",
                  {link.thread_id, box.user_id, mails.back().message_id});
      return added;
    });
  }
  co_await run_on(call.app.service, [&](PgConn &conn) {
    // The time is written in the same text format as now_iso. The update also runs when some
    // threads failed, so last_sync tells when a sync last ran, not that every thread was read.
    conn.exec("update public.email_connections set last_sync = to_char(now() at time zone 'utc', "
              "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') where user_id = $1 and provider = $2",
              {box.user_id, box.provider});
    return 0;
  });
  // An error is reported only if nothing at all was stored. With three threads, one failing and
  // the others bringing two mails, the answer is reason "ok" with synced 2.
  if (!failure.empty() && synced == 0)
    co_return FunctionReply{
        http::status::ok,
        {{"synced", 0}, {"reason", "provider_error"}, {"error", failure}, {"code", nullptr}}};
  co_return FunctionReply{
      http::status::ok,
      {{"synced", synced}, {"reason", "ok"}, {"error", nullptr}, {"code", nullptr}}};
}

// ─── copy-response-to-quelvar ───────────────────────────────────────────────────────────────

// Which answer goes into which venue-detail field (first listed label that is answered wins).
constexpr std::array<std::pair<const char *, const char *>, 10> kAnswerFields{{
    {"Venue Address", "address"},
    {"Venue Contact Phone", "phone"},
    {"Venue Contact Email", "email"},
    {"Stage Dimensions", "stage_dimensions"},
    {"Stage Dimensions (W x D x H)", "stage_dimensions"},
    {"Power Available", "power_info"},
    {"Curfew", "curfew"},
    {"Parking Available?", "parking_info"},
    {"Production Manager Phone", "production_office_phone"},
    {"Additional Notes", "notes"},
}};

// Times the general form asks for, as schedule items of the day (title and item type).
struct ScheduleAnswer {
  // The label has to equal the form's question exactly, since answers are looked up by it. The
  // title is what a new item is called, and also what an existing one is recognised by, without
  // regard to case.
  const char *label;
  const char *title;
  const char *type;
};
constexpr std::array<ScheduleAnswer, 4> kScheduleAnswers{{
    {"Quelvar Time", "Quelvar", "quelvar"},
    {"Sound Check Time", "Soundcheck", "soundcheck"},
    {"Doors Open Time", "Doors", "doors"},
    {"Stage Time", "Headline", "headline"},
}};

// The people the forms name ("<prefix> Name", "… Email", "… Phone"), with their role on the day.
struct ContactAnswer {
  // Joined with " Name", " Email" and " Phone" to find the answers. "Venue Contact Email" is also
  // listed in kAnswerFields, so that one answer fills both the venue details and a contact.
  const char *prefix;
  const char *role;
};
constexpr std::array<ContactAnswer, 3> kContactAnswers{{
    {"Venue Contact", "Venue Contact"},
    {"Production Manager", "Production Manager"},
    {"Hospitality Contact", "Hospitality"},
}};

// Longer answers and the day-sheet note section they belong in.
constexpr std::array<std::pair<const char *, const char *>, 11> kNoteAnswers{{
    {"PA System Details", "production"},
    {"Lighting Rig Details", "production"},
    {"Production Notes", "production"},
    {"Backline Available", "stage"},
    {"Dressing Room Details", "green_room"},
    {"Catering Details", "catering"},
    {"Catering Provided", "catering"},
    {"Crew Catering Provided?", "catering"},
    {"VIP/Press Area Available?", "guest_tickets"},
    {"Security Arrangements", "general"},
    {"Hospitality Notes", "general"},
}};

constexpr const char *kGuestAllocation = "Guest List Allocation";

// Thrown by the run helper when the database refuses a write and caught at the end of the same
// block, where it becomes the function's answer. Being a type of its own, it does not mix with the
// runtime_error used for failures that are not the caller's.
struct CopyRefused {
  http::status status;
  std::string message;
};

std::string trimmed(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Used on both sides of a comparison, so that titles, names and addresses match whatever their
// case.
std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// For rows built by the database, where a column may be null. json's value() with a string default
// throws on a null that is present, whereas this gives "".
std::string text_or_empty(const nlohmann::json &row, const char *key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "Sound Check Time" → "sound_check_time": how a question is named in the overwrite question.
std::string field_key(std::string_view label) {
  // A run of other characters becomes a single underscore, with none at either end: "Stage
  // Dimensions (W x D x H)" gives "stage_dimensions_w_x_d_x_h".
  std::string key;
  for (const char c : label)
    if (std::isalnum(static_cast<unsigned char>(c)))
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!key.empty() && key.back() != '_')
      key += '_';
  while (!key.empty() && key.back() == '_')
    key.pop_back();
  return key;
}

// A venue's written time as "HH:MM": "21:00", "9.30", "7pm", "7:30 p.m."; anything else none.
std::optional<std::string> clock_time(const std::string &text) {
  // Static, so the pattern is compiled once. The hour has at most two digits and the minutes
  // exactly two, so the std::stoi calls below cannot overflow.
  static const std::regex pattern(R"(^(\d{1,2})(?:[:.h](\d{2}))?\s*(am|pm|a\.m\.|p\.m\.)?$)",
                                  std::regex::icase);
  std::smatch m;
  const std::string t = trimmed(text);
  // Minutes or an am/pm mark must be present: a bare "7" could mean morning or evening and is not
  // guessed.
  if (!std::regex_match(t, m, pattern) || (!m[2].matched && !m[3].matched))
    return std::nullopt;
  int hour = std::stoi(m[1].str());
  const int minute = m[2].matched ? std::stoi(m[2].str()) : 0;
  if (m[3].matched) {
    if (hour < 1 || hour > 12)
      return std::nullopt;
    // hour % 12 turns 12 into 0 before the afternoon's 12 is added: "12am" gives 00:00, "12pm"
    // 12:00 and "7pm" 19:00. The mark's first letter is enough to tell "pm" and "p.m." from the
    // morning forms.
    hour = hour % 12 + (std::tolower(static_cast<unsigned char>(m[3].str()[0])) == 'p' ? 12 : 0);
  }
  if (hour > 23 || minute > 59)
    return std::nullopt;
  char out[32];
  std::snprintf(out, sizeof out, "%02d:%02d", hour, minute);
  return std::string(out);
}

// Works in up to three calls. If the day is unclear the answer lists the tour's dates, and the
// page calls again with manual_day_id. If values would be replaced, the answer lists them, and the
// page calls again with confirm_overwrite. Both answers return before the first write, and each
// call works everything out afresh from the stored response.
boost::asio::awaitable<FunctionReply> copy_response_to_quelvar(FunctionCall &call) {
  const std::string response_id = text_of(call.body, "response_id");
  const std::string manual_day = text_of(call.body, "manual_day_id");
  const bool overwrite = call.body.value("confirm_overwrite", false) == true;
  if (response_id.empty())
    co_return function_error(http::status::bad_request, "response_id is required");

  // Runs as the caller in one transaction: reads, then the questions, then the writes, and a
  // commit only at the end. The early returns come before that commit.
  auto copy = [&](RequestTransaction &tx) -> FunctionReply {
    const PgResult r = tx.exec(
        "select s.response_data, q.tour_id, coalesce(q.venue_id, ''), coalesce(q.show_date, ''), "
        "private.can_write_tour(q.tour_id) from public.advance_responses s "
        "join public.advance_requests q on q.id = s.advance_request_id where s.id = $1",
        {response_id});
    if (!r.ok())
      throw std::runtime_error("reading the response failed: " + r.message());
    if (r.rows() == 0)
      return function_error(http::status::not_found, "Response not found");
    if (r.value(0, 4) != "t")
      return function_error(http::status::forbidden, "Not allowed to edit this tour's day sheets");
    const std::string tour_id = r.value(0, 1);
    const nlohmann::json answers = parse_json(r.value(0, 0));

    // The day: the one chosen, else the request's show, else the tour's only date on that day.
    std::string day = manual_day.empty() ? r.value(0, 2) : manual_day;
    // day is an id of tour_dates, and the inserts below write it to both venue_id and
    // tour_date_id. Checking it together with the tour keeps a day of another tour from being
    // filled.
    const PgResult d =
        tx.exec("select id from public.tour_dates where id = $1 and tour_id = $2", {day, tour_id});
    if (!d.ok() || d.rows() == 0) {
      // A day the user picked is refused when it does not fit, and never replaced by a guess; only
      // the request's own day falls back to a search by date.
      if (!manual_day.empty())
        return function_error(http::status::bad_request, "That day is not a date of this tour");
      const PgResult same =
          tx.exec("select id from public.tour_dates where tour_id = $1 and date = $2",
                  {tour_id, r.value(0, 3)});
      // Exactly one date is required. With two shows on the same day the choice would be a guess,
      // so the page is asked instead.
      if (same.ok() && same.rows() == 1)
        day = same.value(0, 0);
      else {
        const PgResult all = tx.exec(
            "select coalesce(json_agg(json_build_object('id', id, 'venue_name', name, 'city', "
            "city, 'date', date) order by date), '[]') from public.tour_dates where tour_id = $1",
            {tour_id});
        return FunctionReply{
            http::status::ok,
            {{"needs_manual_selection", true}, {"available_days", parse_json(all.value(0, 0))}}};
      }
    }

    // Holds two sorts of keys: columns of the venue details, and question keys such as
    // "doors_open_time" for times and the guest cap. The page is shown all of them, while the
    // details patch later picks out only the columns.
    nlohmann::json updates = nlohmann::json::object();
    nlohmann::json found = nlohmann::json::array();
    std::map<std::string, std::string> said; // label → answered text
    std::vector<std::pair<std::string, std::vector<std::string>>> uploads; // label → files
    if (answers.is_object())
      for (const auto &[label, value] : answers.items()) {
        found.push_back(label);
        // A list is the answer to an upload question: it becomes a task further down and never
        // reaches said. Entries without a url are dropped, and a question left with no files makes
        // no task.
        if (value.is_array()) {
          std::vector<std::string> files;
          for (const auto &f : value)
            if (f.is_object() && f.contains("url"))
              files.push_back(f.value("filename", std::string("file")) + " — " +
                              f.value("url", std::string()));
          if (!files.empty())
            uploads.emplace_back(label, std::move(files));
          continue;
        }
        // Booleans, nulls and objects are not copied, though their label is still reported in
        // found. A number is taken as its JSON text, so 3 becomes "3".
        if (!value.is_string() && !value.is_number())
          continue;
        const std::string text =
            trimmed(value.is_string() ? value.get<std::string>() : value.dump());
        if (text.empty())
          continue;
        said[label] = text;
        // The field is set only once. answers.items() runs in key order, so "Stage Dimensions"
        // comes before "Stage Dimensions (W x D x H)" and its text is the one kept.
        for (const auto &[question, field] : kAnswerFields)
          if (label == question && !updates.contains(field))
            updates[field] = text;
      }
    // An unanswered question reads as "", which the steps below take as nothing to copy.
    const auto answer = [&](const std::string &label) -> std::string {
      const auto it = said.find(label);
      return it == said.end() ? std::string() : it->second;
    };

    // The oldest details row of the day. Whether there is one decides between update and insert
    // further down.
    const PgResult existing =
        tx.exec("select id, to_jsonb(v) from public.quelvar_venue_details v where venue_id = $1 "
                "order by created_at limit 1",
                {day});
    // Five subqueries in one select without a from clause, so exactly one row comes back even for
    // an empty day. The four lists are then "[]", but the guest limit is null, which is why it
    // alone is tested with is_null below.
    const PgResult held = tx.exec(
        "select (select coalesce(json_agg(json_build_object('id', id, 'title', title, "
        "'start_time', start_time)), '[]') from public.quelvar_schedule_items where venue_id = "
        "$1), (select coalesce(json_agg(json_build_object('id', id, 'name', name, 'email', "
        "email, 'phone', phone, 'role', role)), '[]') from public.quelvar_contacts where "
        "venue_id = $1), (select coalesce(json_agg(content), '[]') from public.quelvar_notes "
        "where venue_id = $1), (select coalesce(json_agg(title), '[]') from public.quelvar_tasks "
        "where venue_id = $1), (select json_build_object('id', id, 'max_guests', max_guests) "
        "from public.guest_list_limits where venue_id = $1 order by created_at limit 1)",
        {day});
    if (!existing.ok() || !held.ok())
      throw std::runtime_error("reading the day failed: " + existing.message() + held.message());
    const nlohmann::json current =
        existing.rows() ? parse_json(existing.value(0, 1)) : nlohmann::json::object();
    const nlohmann::json items = parse_json(held.value(0, 0));
    const nlohmann::json people = parse_json(held.value(0, 1));
    const nlohmann::json notes = parse_json(held.value(0, 2));
    const nlohmann::json tasks = parse_json(held.value(0, 3));
    const nlohmann::json limit =
        held.is_null(0, 4) ? nlohmann::json() : parse_json(held.value(0, 4));

    nlohmann::json clashes = nlohmann::json::object();
    // Only a non-empty text that differs from the answer needs a question. An empty column is
    // filled and an equal value is written again without asking.
    for (const auto &[field, value] : updates.items()) {
      const auto it = current.find(field);
      if (it != current.end() && it->is_string() && !it->get<std::string>().empty() && *it != value)
        clashes[field] = {{"current", *it}, {"new", value}};
    }

    // Times become schedule items; one already there under that title is moved, after asking.
    struct Timed {
      const ScheduleAnswer *what;
      std::string time;
      // Three meanings: empty means insert a new item, "same" means that the item already has this
      // time and nothing is to be done, and anything else is the id of the item to move.
      std::string existing_id;
    };
    std::vector<Timed> timed;
    for (const ScheduleAnswer &s : kScheduleAnswers) {
      // An answer that is not a clear time, such as "after dinner", is left out of the schedule
      // instead of being stored as text.
      const auto time = clock_time(answer(s.label));
      if (!time)
        continue;
      Timed t{&s, *time, {}};
      for (const auto &item : items)
        if (lowered(item.value("title", std::string())) == lowered(s.title)) {
          t.existing_id = item.value("id", std::string());
          // An item whose start_time is null or empty is filled without asking, as no value is
          // lost.
          const std::string was = text_or_empty(item, "start_time");
          if (was == *time)
            t.existing_id = "same";
          else if (!was.empty())
            clashes[field_key(s.label)] = {{"current", was}, {"new", *time}};
          break;
        }
      // An item that already has the right time is left out of both updates and the list of
      // writes, so copying the same response again does not touch it.
      if (t.existing_id != "same") {
        updates[field_key(s.label)] = *time;
        timed.push_back(std::move(t));
      }
    }

    // The guest cap of the day.
    int guests = -1; // none
    // Digits only and at most five of them, so the largest value is 99999 and std::stoi cannot
    // throw. An answer such as "50 people" is ignored.
    if (const std::string g = answer(kGuestAllocation);
        !g.empty() && g.size() < 6 && g.find_first_not_of("0123456789") == std::string::npos)
      guests = std::stoi(g);

    // If the day already has this cap, guests goes back to "none", which skips the question and
    // the write alike. is_object comes first because value() throws on the null that stands for a
    // day without a limit.
    if (guests >= 0 && limit.is_object() && limit.value("max_guests", nlohmann::json()) == guests)
      guests = -1;
    if (guests >= 0) {
      updates[field_key(kGuestAllocation)] = std::to_string(guests);
      if (limit.is_object() && limit["max_guests"].is_number())
        clashes[field_key(kGuestAllocation)] = {{"current", limit["max_guests"].dump()},
                                                {"new", std::to_string(guests)}};
    }

    // The last point before anything is written. All clashes are reported together, so the user
    // decides once, and the day found above goes along with them.
    if (!clashes.empty() && !overwrite)
      return FunctionReply{http::status::ok,
                           {{"needs_confirmation", true},
                            {"existing_values", clashes},
                            {"updates", updates},
                            {"quelvar_day_id", day}}};

    std::size_t written = 0;
    const std::string at = now_iso();
    const std::string &me = call.claims->sub;
    // Every write goes through here, so that each is counted and a refusal ends the whole block.
    // SQLSTATE 42501 (insufficient privilege) becomes 403, any other error 400. affected() is
    // text, and an empty one counts as 0.
    const auto run = [&](const char *sql, const std::vector<PgParam> &params) {
      const PgResult w = tx.exec(sql, params);
      if (!w.ok())
        throw CopyRefused{w.sqlstate() == "42501" ? http::status::forbidden
                                                  : http::status::bad_request,
                          w.message()};
      written += static_cast<std::size_t>(std::max(0, std::atoi(w.affected().c_str())));
    };
    try {
      std::size_t detail_fields = 0;
      if (!updates.empty()) {
        // Takes only real columns from updates. When the form held nothing but times or a guest
        // cap the patch stays empty and the details row is not touched.
        nlohmann::json patch = nlohmann::json::object();
        for (const auto &[question, field] : kAnswerFields)
          if (updates.contains(field))
            patch[field] = updates[field];
        detail_fields = patch.size();
        // In the update, fields missing from the patch come out of jsonb_populate_record as null,
        // and coalesce keeps the stored value for them. The two statements number their parameters
        // differently ($1 is the row's id in the update, the tour in the insert), so the condition
        // that picks the SQL and the one that picks the parameters must stay the same.
        if (detail_fields)
          run(existing.rows()
                  ? "update public.quelvar_venue_details v set (address, phone, email, "
                    "stage_dimensions, power_info, curfew, parking_info, "
                    "production_office_phone, notes, updated_at) = (select "
                    "coalesce(p.address, v.address), coalesce(p.phone, v.phone), "
                    "coalesce(p.email, v.email), coalesce(p.stage_dimensions, "
                    "v.stage_dimensions), coalesce(p.power_info, v.power_info), "
                    "coalesce(p.curfew, v.curfew), coalesce(p.parking_info, v.parking_info), "
                    "coalesce(p.production_office_phone, v.production_office_phone), "
                    "coalesce(p.notes, v.notes), $3 from jsonb_populate_record("
                    "null::public.quelvar_venue_details, $2::jsonb) p) where v.id = $1"
                  : "insert into public.quelvar_venue_details (tour_id, venue_id, "
                    "tour_date_id, address, phone, email, stage_dimensions, power_info, "
                    "curfew, parking_info, production_office_phone, notes, created_by) "
                    "select $1, $2, $2, p.address, p.phone, p.email, p.stage_dimensions, "
                    "p.power_info, p.curfew, p.parking_info, p.production_office_phone, "
                    "p.notes, $4 from jsonb_populate_record("
                    "null::public.quelvar_venue_details, $3::jsonb) p",
              existing.rows() ? std::vector<PgParam>{existing.value(0, 0), patch.dump(), at}
                              : std::vector<PgParam>{tour_id, day, patch.dump(), me});
        // The count names fields here, rows elsewhere.
        if (detail_fields)
          written += detail_fields - 1;
      }
      for (const Timed &t : timed)
        if (t.existing_id.empty())
          run("insert into public.quelvar_schedule_items (tour_id, venue_id, tour_date_id, "
              "title, activity, start_time, time, item_type, created_by) values ($1, $2, $2, "
              "$3, $3, $4, $4, $5, $6)",
              {tour_id, day, t.what->title, t.time, t.what->type, me});
        else
          run("update public.quelvar_schedule_items set start_time = $2, time = $2, "
              "updated_at = $3 where id = $1",
              {t.existing_id, t.time, at});

      // The people the forms name become contacts; one already there only gains what it lacks.
      for (const ContactAnswer &c : kContactAnswers) {
        const std::string prefix = c.prefix;
        const std::string name = answer(prefix + " Name"), email = answer(prefix + " Email"),
                          phone = answer(prefix + " Phone");
        // A phone number alone does not say who the person is, so it makes no contact.
        if (name.empty() && email.empty())
          continue;
        std::string match;
        // Either the address or the name is enough to recognise a person, and the first match in
        // the list is taken.
        for (const auto &p : people)
          if ((!email.empty() && lowered(text_or_empty(p, "email")) == lowered(email)) ||
              (!name.empty() && lowered(text_or_empty(p, "name")) == lowered(name))) {
            match = p.value("id", std::string());
            break;
          }
        // The update's where clause asks for a column that is empty and an answer that can fill
        // it, or an empty role. A contact that gains nothing is therefore not touched and does not
        // add to written. An existing value is never replaced, so contacts need no confirmation.
        if (match.empty())
          run("insert into public.quelvar_contacts (tour_id, venue_id, tour_date_id, name, "
              "role, phone, email, created_by) values ($1, $2, $2, nullif($3, ''), $4, "
              "nullif($5, ''), nullif($6, ''), $7)",
              {tour_id, day, name, c.role, phone, email, me});
        else
          run("update public.quelvar_contacts set name = coalesce(nullif(name, ''), "
              "nullif($2, '')), email = coalesce(nullif(email, ''), nullif($3, '')), phone = "
              "coalesce(nullif(phone, ''), nullif($4, '')), role = coalesce(nullif(role, ''), "
              "$5), updated_at = $6 where id = $1 and (coalesce(name, '') = '' and $2 <> '' or "
              "coalesce(email, '') = '' and $3 <> '' or coalesce(phone, '') = '' and $4 <> '' "
              "or coalesce(role, '') = '')",
              {match, name, email, phone, c.role, at});
      }

      // Longer answers become notes of their section, once.
      for (const auto &[label, section] : kNoteAnswers) {
        const std::string text = answer(label);
        if (text.empty())
          continue;
        // The label is part of the text, so the note explains itself and two questions with the
        // same answer stay apart. The whole text is compared with the day's notes: an unchanged
        // answer is skipped, while a changed one adds a further note.
        const std::string content = std::string(label) + ": " + text;
        if (std::find(notes.begin(), notes.end(), nlohmann::json(content)) != notes.end())
          continue;
        run("insert into public.quelvar_notes (tour_id, venue_id, tour_date_id, section, "
            "content, status, created_by) values ($1, $2, $2, $3, $4, 'approved', $5)",
            {tour_id, day, section, content, me});
      }

      if (guests >= 0)
        run(limit.is_object()
                ? "update public.guest_list_limits set max_guests = $2::integer, updated_at = $3 "
                  "where id = $1"
                : "insert into public.guest_list_limits (tour_id, venue_id, tour_date_id, "
                  "max_guests, created_by) values ($1, $3, $3, $2::integer, $4)",
            limit.is_object()
                ? std::vector<PgParam>{limit.value("id", std::string()), std::to_string(guests), at}
                : std::vector<PgParam>{tour_id, std::to_string(guests), day, me});

      // Files the venue sent are someone's to read: a task per upload question.
      for (const auto &[label, files] : uploads) {
        // The title is what recognises an earlier task, so copying again does not add a second one
        // for the same question.
        const std::string title = "Review " + label + " from the venue";
        if (std::find(tasks.begin(), tasks.end(), nlohmann::json(title)) != tasks.end())
          continue;
        std::string description;
        for (const std::string &f : files)
          description += (description.empty() ? "" : "\n") + f;
        run("insert into public.quelvar_tasks (tour_id, venue_id, tour_date_id, title, "
            "description, status, is_completed, created_by) values ($1, $2, $2, $3, $4, "
            "'pending', false, $5)",
            {tour_id, day, title, description, me});
      }
    } catch (const CopyRefused &refused) {
      // Leaves before the commit below, so the writes made earlier in the block are not committed
      // by this function either.
      return function_error(refused.status, refused.message);
    }
    // Copying a response whose values are all in place writes nothing, and then there is nothing
    // to commit; the answer is still a success, with updated_fields at 0.
    if (written) {
      const PgResult done = tx.commit();
      if (!done.ok())
        throw std::runtime_error("saving the day failed: " + done.message());
    }
    return FunctionReply{http::status::ok,
                         {{"success", true},
                          {"venue_id", day},
                          {"tour_id", tour_id},
                          {"updated_fields", written},
                          {"debug", {{"form_fields_found", found}, {"answers_data", answers}}}}};
  };
  co_return co_await run_as(call.app.db, *call.claims, copy);
}

} // namespace

// The flag is true for the three functions a venue calls with the link's token, none of which
// reads call.claims. The others use the caller's claims for their queries and are registered with
// false, so a new function that reads call.claims belongs with them.
void add_advance_functions(FunctionRegistry &registry) {
  registry.add("send-advance-email", {&send_advance_email, false});
  registry.add("upload-advance-attachment", {&upload_advance_attachment, true});
  registry.add("submit-advance-message", {&submit_advance_message, true});
  registry.add("notify-advance-response", {&notify_advance_response, true});
  registry.add("send-threaded-reply", {&send_threaded_reply, false});
  registry.add("send-advance-message-as-user", {&send_advance_message_as_user, false});
  registry.add("sync-inbound-emails", {&sync_inbound_emails, false});
  registry.add("copy-response-to-quelvar", {&copy_response_to_quelvar, false});
}

} // namespace quelvar::gateway::functions
