#pragma once
// The Linux shell: one GTK window holding one WebKitGTK web view. Main thread only.
//
// Lifecycle: constructed (no GTK state) -> run(): GTK started, web context, content
// manager, view and window built, page loaded, loop running -> window destroyed: loop
// ends, run() returns. There is one run per process.

#include <memory>

#include "gobject_ptr.hpp"
#include "gtk_desktop_ui.hpp"
#include "message_channel.hpp"
#include "scheme_handler.hpp"
#include "shell.hpp"

namespace quelvar::shell {

class GtkShell : public Shell {
public:
  explicit GtkShell(ShellOptions options);
  ~GtkShell() override;

  host::DesktopUi &ui() noexcept override { return ui_; }
  void run(const host::ApplicationContext &context, const std::vector<std::string> &start_scripts,
           host::HostDispatcher &dispatcher) override;
  void quit() noexcept override;

private:
  GObjectPtr<WebKitWebContext> make_web_context();
  GObjectPtr<WebKitUserContentManager>
  make_content_manager(const std::vector<std::string> &start_scripts);
  GtkWidget *make_window(const host::WindowSettings &settings);
  void on_automation_started(WebKitAutomationSession *session);
  /// Keeps every page of another origin out of the view (see run()).
  void on_load_changed(WebKitLoadEvent event);

  ShellOptions options_; ///< immutable after construction
  GtkDesktopUi ui_;      ///< lives as long as the shell
  const host::ApplicationContext *context_ = nullptr;
  ShownPage shown_;                         ///< outlives the scheme handler and the channel
  std::unique_ptr<SchemeHandler> scheme_;   ///< outlives the web context
  std::unique_ptr<MessageChannel> channel_; ///< outlives the content manager
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitWebView> view_; ///< our reference; the window holds another
  GtkWidget *window_ = nullptr;    ///< owned by GTK; null once destroyed
  std::string start_url_;          ///< the page the view loads first; set by run()
  bool running_ = false;
};

} // namespace quelvar::shell
