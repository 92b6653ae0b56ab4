#pragma once

#include <optional>
#include <string>

#include "shown_page.hpp"
// Answers every request of the web view for app://localhost/: page files from the
// embedded store, and host calls at app://localhost/__host/<Service>.<operation>.
// Main thread only; service answers arriving on other threads are marshalled back.

#include <webkit2/webkit2.h>

#include "host/bridge/host_dispatcher.hpp"
#include "host/store/embedded_store.hpp"

namespace quelvar::shell {

class SchemeHandler {
public:
  static constexpr const char *kScheme = "app";

  /// `store` lives for the whole process; `dispatcher` outlives the web context.
  /// `dev_origin`: in a development run, the development server's origin, whose page calls
  /// the host from another origin and so may read the replies; none otherwise.
  /// `shown` names the page the view shows; it must outlive this object.
  /// `policy`: the content-security policy served with every page file (none when empty).
  SchemeHandler(const store::EmbeddedStore &store, host::HostDispatcher &dispatcher,
                const ShownPage &shown, std::string policy,
                std::optional<std::string> dev_origin = std::nullopt) noexcept
      : store_(store), dispatcher_(dispatcher), shown_(shown), policy_(std::move(policy)),
        dev_origin_(std::move(dev_origin)) {}
  SchemeHandler(const SchemeHandler &) = delete;
  SchemeHandler &operator=(const SchemeHandler &) = delete;

  /// Registers the scheme on `context`; this object must outlive it.
  void install(WebKitWebContext *context);

private:
  static void on_request(WebKitURISchemeRequest *request, gpointer self) noexcept;
  void serve_file(WebKitURISchemeRequest *request, const char *path);
  void serve_call(WebKitURISchemeRequest *request, const char *path);

  const store::EmbeddedStore &store_;
  host::HostDispatcher &dispatcher_;
  const ShownPage &shown_;
  const std::string policy_;
  const std::optional<std::string> dev_origin_;
};

} // namespace quelvar::shell
