#include "gtk_shell.hpp"

#include <iostream>
#include <stdexcept>
#include <thread>

#include "host/config/grants.hpp"
#include "host/config/scopes.hpp"
#include "host/services/system_launcher.hpp"
#include "main_thread.hpp"
#include "page_origin.hpp"

namespace quelvar::shell {

namespace {

std::unique_ptr<DialogAnswers> dialog_answers(const ShellOptions &options) {
  if (!options.automation || !options.dialog_answers) {
    return nullptr; // scripted answers exist only for automated runs
  }
  return std::make_unique<DialogAnswers>(*options.dialog_answers);
}

bool is_web_address(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://");
}

} // namespace

void GtkShell::on_load_changed(WebKitLoadEvent event) {
  const char *uri = webkit_web_view_get_uri(view_.get());
  if (event == WEBKIT_LOAD_COMMITTED) {
    shown_.committed(uri); // from now on, calls are this page's
  }
  const auto origin = origin_of(uri);
  if (origin == host::kAppOrigin || (options_.dev_origin && origin == options_.dev_origin)) {
    return;
  }
  const std::string address = uri != nullptr ? uri : "";
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED) {
    // The main view shows only the program's own pages. A web address goes to the system's
    // browser under the shell's address rule; anything else is dropped.
    webkit_web_view_stop_loading(view_.get());
    if (is_web_address(address) && host::shell_address_allowed(address)) {
      std::thread([address] {
        try {
          host::SystemLauncher().open_uri(address);
        } catch (const std::exception &e) {
          std::cerr << "[Host] could not hand " << address << " to the browser: " << e.what()
                    << '\n';
        }
      }).detach();
    } else {
      std::cerr << "[Host] refused to show " << address.substr(0, 200) << " in the window\n";
    }
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // Should a foreign page ever commit (a load that could not be stopped), it is replaced
    // by the start page at once; it never gets the bridge, so it cannot call the host.
    webkit_web_view_load_uri(view_.get(), start_url_.c_str());
  }
}

std::unique_ptr<Shell> make_shell(ShellOptions options) {
  return std::make_unique<GtkShell>(std::move(options));
}

GtkShell::GtkShell(ShellOptions options)
    : options_(std::move(options)), ui_(dialog_answers(options_)) {}

GtkShell::~GtkShell() {
  if (window_ != nullptr) {
    gtk_widget_destroy(window_);
  }
}

GObjectPtr<WebKitWebContext> GtkShell::make_web_context() {
  // A persistent data manager: the default one forgets localStorage and IndexedDB.
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", options_.web_data_dir.c_str(), "base-cache-directory",
      options_.web_cache_dir.c_str(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext *, WebKitAutomationSession *s, gpointer self) {
                       static_cast<GtkShell *>(self)->on_automation_started(s);
                     }),
                     this);
  }
  return context;
}

void GtkShell::on_automation_started(WebKitAutomationSession *session) {
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, context_->identity.product_name.c_str());
  webkit_application_info_set_version(info, 1, 2, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the one existing view; it never gets a window of its own.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession *, gpointer self) -> WebKitWebView * {
                     return static_cast<GtkShell *>(self)->view_.get();
                   }),
                   this);
}

GObjectPtr<WebKitUserContentManager>
GtkShell::make_content_manager(const std::vector<std::string> &start_scripts) {
  auto manager = adopt(webkit_user_content_manager_new());
  // Only the program's own pages get the bridge, so the invoke key never reaches a page
  // of another origin, even if the window were navigated away.
  const std::string own_pages = std::string(SchemeHandler::kScheme) + "://localhost/*";
  // WebKit's address patterns carry no port: the view itself shows only the development
  // server's port (see on_load_changed), and the host checks the origin with its port.
  std::string dev_pages = options_.dev_origin.value_or("");
  if (const auto colon = dev_pages.rfind(':'); colon != std::string::npos && colon > 5) {
    dev_pages.resize(colon);
  }
  dev_pages += "/*";
  const char *allow[] = {own_pages.c_str(), options_.dev_origin ? dev_pages.c_str() : nullptr,
                         nullptr};
  for (const auto &source : start_scripts) {
    WebKitUserScript *script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager.get(), script);
    webkit_user_script_unref(script);
  }
  // The message channel's handler lives in the bridge's own world (MessageChannel), so
  // only this relay, in the top frame of the program's pages, can post to it.
  if (!options_.channel_relay_script.empty()) {
    WebKitUserScript *relay = webkit_user_script_new_for_world(
        options_.channel_relay_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, MessageChannel::kWorldName, allow, nullptr);
    webkit_user_content_manager_add_script(manager.get(), relay);
    webkit_user_script_unref(relay);
  }
  return manager;
}

GtkWidget *GtkShell::make_window(const host::WindowSettings &s) {
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
  GdkGeometry hints{};
  hints.min_width = s.min_width;
  hints.min_height = s.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (s.centered) {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), s.decorated);
  gtk_window_set_deletable(GTK_WINDOW(window), s.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), s.always_on_top);
  if (s.icon_rgba && s.icon_rgba->size() == 32 * 32 * 4) {
    GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_data(s.icon_rgba->data(), GDK_COLORSPACE_RGB,
                                                        TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window), icon.get());
  }
  if (s.maximized) {
    gtk_window_maximize(GTK_WINDOW(window));
  }
  if (s.fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(window));
  }
  return window;
}

void GtkShell::run(const host::ApplicationContext &context,
                   const std::vector<std::string> &start_scripts,
                   host::HostDispatcher &dispatcher) {
  if (!gtk_init_check(nullptr, nullptr)) {
    throw std::runtime_error("cannot open the display");
  }
  context_ = &context;
  web_context_ = make_web_context();
  if (context.store == nullptr) {
    throw std::runtime_error("the application context has no front-end store");
  }
  scheme_ = std::make_unique<SchemeHandler>(*context.store, dispatcher, shown_,
                                            context.front_end.content_security_policy,
                                            options_.dev_origin);
  scheme_->install(web_context_.get());

  auto manager = make_content_manager(start_scripts);
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), context.window.dev_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  // "is-controlled-by-automation" can only be set at construction.
  view_ = retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                   manager.get(), "settings", settings.get(), "is-controlled-by-automation",
                   options_.automation ? TRUE : FALSE, nullptr)));
  channel_ = std::make_unique<MessageChannel>(dispatcher);
  channel_->install(manager.get(), shown_);

  window_ = make_window(context.window);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_.get()));
  ui_.attach(GTK_WINDOW(window_), view_.get());

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer self) {
                     auto *shell = static_cast<GtkShell *>(self);
                     shell->window_ = nullptr;
                     shell->ui_.attach(nullptr, nullptr);
                     shell->quit();
                   }),
                   this);
  // window.close() from the page, and WebDriver's session end.
  g_signal_connect(view_.get(), "close", G_CALLBACK(+[](WebKitWebView *, gpointer self) {
                     auto *shell = static_cast<GtkShell *>(self);
                     if (shell->window_ != nullptr) {
                       gtk_widget_destroy(shell->window_);
                     }
                   }),
                   this);

  start_url_ = options_.page_url.value_or("app://localhost/" + context.window.start_page);
  g_signal_connect(view_.get(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer self) {
                     static_cast<GtkShell *>(self)->on_load_changed(event);
                   }),
                   this);
  webkit_web_view_load_uri(view_.get(), start_url_.c_str());
  if (context.window.visible) {
    gtk_widget_show_all(window_);
  }
  if (context.window.focused) {
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  }
  running_ = true;
  gtk_main();
  running_ = false;
}

void GtkShell::quit() noexcept {
  // Callable from any thread (a relaunch may be requested from a service's worker).
  run_on_main([this] {
    if (running_) {
      running_ = false;
      gtk_main_quit();
    }
  });
}

} // namespace quelvar::shell
