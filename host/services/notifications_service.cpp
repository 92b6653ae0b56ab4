/*
 * Answers the page's notification calls through libnotify, reducing permission questions to
 * whether a notification server replies. The service's call method sorts operations by name and
 * queues the libnotify work on worker_, so the calling thread does not wait for D-Bus. Both
 * helpers initialise libnotify on first use, and since they run on that single worker, the test
 * and the init cannot race. Unsupported names and a missing title are answered at once, without
 * reaching the worker.
 */
#include "host/services/notifications_service.hpp"

#include <libnotify/notify.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/services/call_args.hpp"
#include "host/services/post_reply.hpp"

namespace quelvar::host {
namespace {

constexpr const char *kAppName = "Quelvar Suite";

// unique_ptr runs its deleter only on a non-null pointer, so g_error_free is not handed null when
// no error was set.
struct GErrorDeleter {
  void operator()(GError *e) const noexcept { g_error_free(e); }
};
struct GObjectDeleter {
  void operator()(gpointer o) const noexcept { g_object_unref(o); }
};
struct GFreeDeleter {
  void operator()(gchar *p) const noexcept { g_free(p); }
};

/// Worker thread only.
bool server_reachable() {
  if (!notify_is_initted() && !notify_init(kAppName)) {
    return false;
  }
  // These start as null because g_free accepts null: the four calls below are then valid whether
  // or not the server filled the strings in.
  gchar *name = nullptr;
  gchar *vendor = nullptr;
  gchar *version = nullptr;
  gchar *spec = nullptr;
  const bool ok = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return ok;
}

/// Worker thread only. Throws with the reason when the server did not take it.
void show(const std::string &title, const std::string &body) {
  if (!notify_is_initted() && !notify_init(kAppName)) {
    throw std::runtime_error("HostNotifications.notify: notifications are not available");
  }
  // Owns the new notification's reference, so it is released on the throwing path too. An empty
  // body is passed as null, meaning no body text.
  std::unique_ptr<NotifyNotification, GObjectDeleter> n(
      notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr));
  GError *raw = nullptr;
  if (!notify_notification_show(n.get(), &raw)) {
    // Takes ownership of the error before throwing; its message is copied into the exception's
    // string before the error is freed.
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    throw std::runtime_error(std::string("HostNotifications.notify: no notification server: ") +
                             (error ? error->message : "unknown failure"));
  }
}

} // namespace

NotificationsService::NotificationsService() : worker_("qv-notify") {}

void NotificationsService::call(HostCall call, Responder respond) {
  const std::string &op = call.operation;
  if (op == "is_permission_granted" || op == "request_permission") {
    // The comparison is evaluated here, so the task carries a plain bool and not op, which refers
    // into call and would dangle once this method returns.
    worker_.post([granted_bool = op == "is_permission_granted", respond = std::move(respond)] {
      const bool reachable = server_reachable();
      respond(granted_bool ? HostReply::value(reachable)
                           : HostReply::value(reachable ? "granted" : "default"));
    });
    return;
  }
  if (op != "notify") {
    static const char *const kGranted[] = {"batch",
                                           "cancel",
                                           "check_permissions",
                                           "create_channel",
                                           "delete_channel",
                                           "get_active",
                                           "get_pending",
                                           "list_channels",
                                           "permission_state",
                                           "register_action_types",
                                           "register_listener",
                                           "remove_active",
                                           "show"};
    for (const char *g : kGranted) {
      if (op == g) {
        respond(not_available(call));
        return;
      }
    }
    respond(unknown_operation(call));
    return;
  }
  try {
    // Arguments may come wrapped, {"options":{"title":"Hi"}}, or flat, {"title":"Hi"}; anything
    // but an object under "options" falls back to the flat form.
    const auto it = call.args.find("options");
    const nlohmann::json &options = it != call.args.end() && it->is_object() ? *it : call.args;
    // contains must come first: operator[] on a const json object is undefined for a missing key.
    if (!options.contains("title") || !options["title"].is_string()) {
      throw std::invalid_argument("HostNotifications.notify: a title is required");
    }
    std::string title = options["title"].get<std::string>();
    const auto b = options.find("body");
    std::string body = b != options.end() && b->is_string() ? b->get<std::string>() : "";
    post_reply(worker_, std::move(respond), [title = std::move(title), body = std::move(body)] {
      show(title, body);
      return HostReply::nothing();
    });
  } catch (const std::exception &e) {
    respond(HostReply::error(e.what()));
  }
}

} // namespace quelvar::host
