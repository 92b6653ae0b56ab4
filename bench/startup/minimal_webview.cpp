// Baseline for the start-up benchmark: the least a WebKitGTK program does to show a
// static page in a window, drivable by WebKitWebDriver (--automation) like the real one.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

// The inline script stands in the head, so window.firstScript gets its time, in milliseconds from
// the page's time origin, before the body is parsed.
constexpr const char *kPage = "<!doctype html><html><head><title>Baseline</title>"
                              "<script>window.firstScript = performance.now();</script></head>"
                              "<body><p>static page</p></body></html>";

// Global because the signal handlers below are lambdas turned into plain function pointers by the
// unary +, which cannot capture anything.
WebKitWebView *g_view = nullptr; // main thread only

} // namespace

int main(int argc, char **argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
  }
  // The flag is looked for before this call because gtk_init may take options it knows out of
  // argv.
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(
        context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext *, WebKitAutomationSession *session, gpointer) {
          WebKitApplicationInfo *info = webkit_application_info_new();
          webkit_application_info_set_name(info, "Baseline");
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          // g_view is still null when this handler is connected. That works because the handler
          // reads it when the signal fires, and the view is made before the main loop starts.
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession *, gpointer) { return g_view; }),
                           nullptr);
        }),
        nullptr);
  }
  // Both properties can only be set at construction, hence g_object_new with a property list.
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", automation, nullptr));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Closing from the page side takes the same way out as closing the window: "close" destroys the
  // window, its "destroy" signal calls gtk_main_quit, and gtk_main returns.
  g_signal_connect(
      g_view, "close",
      G_CALLBACK(+[](WebKitWebView *, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
  webkit_web_view_load_html(g_view, kPage, "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
