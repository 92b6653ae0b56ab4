/*
 * Answers requests to the custom scheme, either with a file streamed from the store or with the
 * result of a host call. on_request checks the host and picks the path. A call gathers its headers
 * and body in a PendingCall, which passes from one asynchronous read to the next and then to the
 * dispatcher; the reply returns to the main thread before WebKit is touched. The handler itself is
 * handed to WebKit as a bare pointer, so it must outlive the context it is installed on.
 */
#include "scheme_handler.hpp"

#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "decode_stream.hpp"
#include "gobject_ptr.hpp"
#include "host/store/content_type.hpp"
#include "main_thread.hpp"
#include "page_origin.hpp"

namespace quelvar::shell {

namespace {

constexpr std::string_view kCallPrefix = "/__host/";

// Ends the request as a failed load with no status or body, unlike finish_call, which gives the
// page a reply it can read.
void fail(WebKitURISchemeRequest *request, GQuark domain, int code, const std::string &message) {
  GErrorPtr error(g_error_new_literal(domain, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// set_http_headers replaces the whole map, so Content-Type goes into it as well.
void finish(WebKitURISchemeRequest *request, GInputStream *body, gint64 length, unsigned status,
            const std::string &content_type, const char *host_response,
            const std::string &reader_origin = {}, const std::string &policy = {}) {
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  // Files pass null here and stay cacheable; a call's reply belongs to that one call, so it must
  // not be stored.
  if (host_response != nullptr) {
    soup_message_headers_replace(headers, "Host-Response", host_response);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  }
  if (!policy.empty()) {
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
  }
  // Set only for a cross-origin reader. Such a page needs the first header to read the reply at
  // all and the second to see Host-Response, which browsers hide from it by default.
  if (!reader_origin.empty()) {
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", reader_origin.c_str());
    soup_message_headers_replace(headers, "Access-Control-Expose-Headers",
                                 "Host-Response, Content-Type");
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_call(WebKitURISchemeRequest *request, const host::WireReply &reply,
                 const std::string &reader_origin = {}) {
  // g_bytes_new copies the body, so the stream stays valid after the reply is gone.
  GBytes *bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GObjectPtr<GInputStream> body(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  finish(request, body.get(), static_cast<gint64>(reply.body.size()), reply.status,
         reply.content_type, reply.response.c_str(), reader_origin);
}

std::string lower(const char *text) {
  std::string out(text);
  for (auto &c : out) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The request's host must be "localhost": app://elsewhere/ serves nothing.
bool is_app_origin_request(WebKitURISchemeRequest *request) {
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  GErrorPtr error;
  GError *raw = nullptr;
  GUri *parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &raw);
  error.reset(raw);
  if (parsed == nullptr) {
    return false;
  }
  const char *host = g_uri_get_host(parsed);
  const bool ok = host != nullptr && std::strcmp(host, "localhost") == 0;
  g_uri_unref(parsed);
  return ok;
}

// One host call while its body is read.
struct PendingCall {
  // Our own reference; it keeps the request alive between the callbacks until it is answered.
  GObjectPtr<WebKitURISchemeRequest> request;
  std::string reader_origin;       ///< the development page's origin when it made the call
  GObjectPtr<GInputStream> source; ///< the request body while it is read
  host::IncomingCall call;
  host::HostDispatcher *dispatcher = nullptr;
};

void dispatch(std::unique_ptr<PendingCall> pending) {
  // The request moves out of the PendingCall, which is destroyed when this function returns,
  // possibly before the answer comes. It becomes shared because the callbacks that capture it must
  // be copyable.
  auto request = std::shared_ptr<WebKitURISchemeRequest>(
      pending->request.release(), [](WebKitURISchemeRequest *r) { g_object_unref(r); });
  pending->dispatcher->dispatch(std::move(pending->call),
                                [request, reader = pending->reader_origin](host::WireReply reply) {
                                  // Services may answer from their own threads; WebKit is touched
                                  // only on the main one.
                                  run_on_main([request, reader, reply = std::move(reply)] {
                                    finish_call(request.get(), reply, reader);
                                  });
                                });
}

// A body is read in large pieces: a call may carry megabytes (a batch of rows), and each
// read is one turn of the main loop, so small reads made the hop itself the slow part.
constexpr gsize kBodyReadChunk = 1 << 20;

// Takes the PendingCall back from the user data, appends one chunk, then either releases it to the
// next read or dispatches the call. A body of 2.5 MiB takes at least three reads with data and a
// last, empty one.
void on_body_read(GObject *source, GAsyncResult *result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall *>(data));
  GError *raw = nullptr;
  GBytes *chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw);
  GErrorPtr error(raw);
  // Returning here destroys the PendingCall, which drops the request and the stream once the
  // refusal is sent.
  if (error || chunk == nullptr) {
    finish_call(pending->request.get(),
                host::WireReply::refused(
                    "Refused " + pending->call.command +
                    ": request body unreadable: " + (error ? error_text(error.get()) : "no data")));
    return;
  }
  gsize size = 0;
  const auto *bytes = static_cast<const std::uint8_t *>(g_bytes_get_data(chunk, &size));
  pending->call.body.insert(pending->call.body.end(), bytes, bytes + size);
  g_bytes_unref(chunk);
  // Only an empty chunk marks the end of the stream; a read shorter than kBodyReadChunk does not.
  if (size > 0) {
    // Fetched before the call below, because arguments are evaluated in no fixed order and pending
    // is null once released.
    GInputStream *stream = pending->source.get();
    g_input_stream_read_bytes_async(stream, kBodyReadChunk, G_PRIORITY_DEFAULT, nullptr,
                                    &on_body_read, pending.release());
    return;
  }
  g_input_stream_close(pending->source.get(), nullptr, nullptr);
  pending->source.reset();
  // An exception must not unwind through GLib, whose C code called this function.
  try {
    dispatch(std::move(pending));
  } catch (const std::exception &e) {
    std::cerr << "[Host] call dispatch failed: " << e.what() << '\n';
  }
}

} // namespace

void SchemeHandler::install(WebKitWebContext *context) {
  webkit_web_context_register_uri_scheme(context, kScheme, &SchemeHandler::on_request, this,
                                         nullptr);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  // Secure keeps the scheme's content from being blocked as mixed content; CORS-enabled lets a
  // page of another origin, such as the development server's, send requests here.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

void SchemeHandler::on_request(WebKitURISchemeRequest *request, gpointer data) noexcept {
  auto *self = static_cast<SchemeHandler *>(data);
  try {
    const char *path = webkit_uri_scheme_request_get_path(request);
    // Comes before the choice of path, so that neither files nor calls are served under another
    // host.
    if (!is_app_origin_request(request)) {
      fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "only app://localhost/ is served");
      return;
    }
    // The trailing slash is part of the prefix: "/__host/save" is a call, while "/__host" is
    // looked up as a file.
    if (path != nullptr && std::string_view(path).starts_with(kCallPrefix)) {
      self->serve_call(request, path);
    } else {
      self->serve_file(request, path == nullptr ? "/" : path);
    }
  } catch (const std::exception &e) {
    fail(request, G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
  }
}

void SchemeHandler::serve_file(WebKitURISchemeRequest *request, const char *path) {
  auto entry = store_.resolve(path);
  if (!entry) {
    fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the start page is missing from the store");
    return;
  }
  GObjectPtr<GInputStream> body(decode_stream_new(*entry));
  // The length describes the decoded stream, so entry->size has to count decoded bytes. The policy
  // goes out with every file, whatever its type, and no reader origin is given.
  finish(request, body.get(), static_cast<gint64>(entry->size), 200,
         std::string(store::content_type_for(entry->path)), nullptr, {}, policy_);
}

void SchemeHandler::serve_call(WebKitURISchemeRequest *request, const char *path) {
  auto pending = std::make_unique<PendingCall>();
  // WebKit's request must outlast this callback, since both the body reads and the answer may come
  // later.
  pending->request = retain(request);
  pending->dispatcher = &dispatcher_;
  // What follows the prefix is the command: "/__host/save" gives "save".
  pending->call.command = std::string(path + kCallPrefix.size());
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers != nullptr) {
    // Lowercase keys let the lookups below match however the page spelled the names. When a name
    // is repeated, the last value replaces the earlier ones.
    soup_message_headers_foreach(
        headers,
        +[](const char *name, const char *value, gpointer map) {
          (*static_cast<std::map<std::string, std::string> *>(map))[lower(name)] = value;
        },
        &pending->call.headers);
  }
  auto &h = pending->call.headers;
  if (auto it = h.find("origin"); it != h.end()) {
    pending->call.origin = it->second;
    // Any other origin still reaches the dispatcher in call.origin, but its reply carries no
    // permission to read it.
    if (dev_origin_ && it->second == *dev_origin_) {
      pending->reader_origin = it->second;
    }
  } else {
    // WebKit omits Origin on same-origin requests to a custom scheme; a cross-origin
    // request always carries it. Without it, the caller is the page the view shows.
    pending->call.origin = shown_.origin();
  }
  if (auto it = h.find("host-invoke-key"); it != h.end()) {
    // Copied before the erase, which invalidates the iterator.
    pending->call.key = it->second;
    h.erase(it); // the key goes no further than the check
  }
  if (auto it = h.find("content-type"); it != h.end()) {
    pending->call.content_type = it->second;
  }
  const char *method = webkit_uri_scheme_request_get_http_method(request);
  // Checked after the path is parsed, so that the refusal can name the command. The PendingCall is
  // simply dropped.
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    finish_call(request, host::WireReply::refused("Refused " + pending->call.command +
                                                  ": host calls must be POST requests"));
    return;
  }
  GInputStream *body = webkit_uri_scheme_request_get_http_body(request); // transfer full
  // A request without a body is dispatched at once, with call.body empty.
  if (body == nullptr) {
    dispatch(std::move(pending));
    return;
  }
  // Takes over the reference the getter handed out, so the stream lives as long as the
  // PendingCall.
  pending->source.reset(body);
  // From here on_body_read owns the PendingCall through the user data; nothing below may touch it.
  g_input_stream_read_bytes_async(body, kBodyReadChunk, G_PRIORITY_DEFAULT, nullptr, &on_body_read,
                                  pending.release());
}

} // namespace quelvar::shell
