/*
 * Turns a page call into a reply. dispatch first runs admit, which yields either a refusal text,
 * answered at once, or a HostCall stripped of key and origin. An admitted call goes to the service
 * that find picks by name, together with a responder that guards the caller's callback. Because
 * admit may move the body out of its argument, a call should be admitted only once.
 */
#include "host_dispatcher.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "host/config/grants.hpp"
#include "host/services/json_depth.hpp"

namespace quelvar::host {

namespace {

constexpr std::size_t kMaxNameInMessage = 120;

// The command as it may appear in a message: bounded and printable, since it comes
// from the page.
std::string printable(std::string_view text) {
  // Works byte by byte: a line break becomes one '?', and a two-byte UTF-8 letter becomes two.
  std::string out;
  for (char c : text.substr(0, kMaxNameInMessage)) {
    out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  return out;
}

// Fixed ASCII ranges keep the result independent of the locale. Refusing the empty string is what
// turns away ".open" and "HostFiles.".
bool is_name(std::string_view s) {
  if (s.empty()) {
    return false;
  }
  for (char c : s) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

} // namespace

HostDispatcher::HostDispatcher(InvokeKey key, std::vector<std::unique_ptr<Service>> services,
                               GrantCheck grant, std::vector<std::string> page_origins)
    : key_(std::move(key)), services_(std::move(services)), grant_(std::move(grant)),
      page_origins_(std::move(page_origins)) {}

std::vector<std::string> HostDispatcher::service_names() const {
  std::vector<std::string> names;
  for (const auto &s : services_) {
    names.emplace_back(s->name());
  }
  return names;
}

Service *HostDispatcher::find(std::string_view name) const noexcept {
  // If two services share a name, the one registered first gets the calls.
  for (const auto &s : services_) {
    if (s->name() == name) {
      return s.get();
    }
  }
  return nullptr;
}

std::variant<HostCall, std::string> HostDispatcher::admit(IncomingCall &in) const {
  const std::string shown = printable(in.command);
  // Invariant 1: key, then origin, then grant.
  if (!key_.matches(in.key)) {
    return "Refused " + shown + ": invalid invoke key";
  }
  if (!in.origin) {
    return "Refused " + shown + ": the caller's origin is unknown";
  }
  // Compared as whole strings, so another scheme or port is another origin.
  if (std::find(page_origins_.begin(), page_origins_.end(), *in.origin) == page_origins_.end()) {
    return "Refused " + shown + ": origin " + printable(*in.origin) + " has no host rights";
  }
  // Splits at the first dot. In "A.b.c" the operation would be "b.c", which is_name refuses for
  // its dot. The npos test must come first, since npos + 1 wraps to 0. The grant check below
  // therefore sees only names of letters, digits and underscores.
  const auto dot = in.command.find('.');
  if (dot == std::string::npos || !is_name(std::string_view(in.command).substr(0, dot)) ||
      !is_name(std::string_view(in.command).substr(dot + 1))) {
    return "Refused " + shown + ": not a command (expected <Service>.<operation>)";
  }
  HostCall call;
  call.service = in.command.substr(0, dot);
  call.operation = in.command.substr(dot + 1);
  // Every page origin of this run holds the app page's grants.
  if (!grant_(kMainWindow, kAppOrigin, call.service, call.operation)) {
    return "Refused " + shown + ": not allowed on window " + std::string(kMainWindow);
  }
  // A prefix test, so a content type with parameters after it still counts as raw. Raw bytes skip
  // the depth check and the parser, and call.args keeps its default.
  if (in.content_type.starts_with("application/octet-stream")) {
    call.raw = std::move(in.body);
  } else if (!in.body.empty()) {
    const std::string_view text(reinterpret_cast<const char *>(in.body.data()), in.body.size());
    if (!json_depth_within(text)) {
      return "Refused " + shown + ": arguments nested deeper than " +
             std::to_string(kMaxJsonDepth) + " levels";
    }
    // The final false makes the parser return a discarded value on bad input instead of throwing.
    // A JSON null passes but is not stored, so it acts like an empty body.
    auto args = nlohmann::json::parse(in.body.begin(), in.body.end(), nullptr, false);
    if (args.is_discarded() || !(args.is_object() || args.is_null())) {
      return "Refused " + shown + ": arguments are not a JSON object";
    }
    if (args.is_object()) {
      call.args = std::move(args);
    }
  }
  call.headers = in.headers;
  return call;
}

void HostDispatcher::dispatch(IncomingCall in, Done done) {
  auto admitted = admit(in);
  if (auto *refusal = std::get_if<std::string>(&admitted)) {
    done(WireReply::refused(*refusal));
    return;
  }
  HostCall call = std::move(std::get<HostCall>(admitted));
  Service *service = find(call.service);
  // Built before the call is moved into the service, because the catch blocks below still need the
  // name.
  const std::string command = call.service + "." + call.operation;
  if (service == nullptr) {
    done(WireReply::from(
        HostReply::error(command + ": service " + call.service + " is not available")));
    return;
  }
  // Invariant 3: the first answer wins; later ones are dropped.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // The service may keep or copy the responder beyond this function, so its copies share one flag
  // and one callback. exchange sets the flag and reads its old value in one step, so two threads
  // answering together cannot both get through.
  auto shared_done = std::make_shared<Done>(std::move(done));
  Responder respond = [answered, shared_done](HostReply reply) {
    if (!answered->exchange(true)) {
      (*shared_done)(WireReply::from(reply));
    }
  };
  try {
    // If a service has already answered and then throws, the error sent from the catch block is
    // dropped by the flag.
    service->call(std::move(call), respond);
  } catch (const std::exception &e) {
    respond(HostReply::error(command + ": " + e.what()));
  } catch (...) {
    respond(HostReply::error(command + ": unexpected failure"));
  }
}

} // namespace quelvar::host
