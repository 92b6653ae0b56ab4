// Floor for the memory benchmark: the least a WebKitGTK program does to hold the program's own
// front end in a window. It serves the files of a built front end from a folder under the app
// scheme (as the program serves them from its executable), opens one page of it, and prints
// "ready" once an element matching a selector is on that page.
//   minimal_page <folder> <page path, e.g. /index.html#/landing> <selector>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

std::string g_root;     // the served folder
std::string g_selector; // what the page shows once drawn
bool g_ready = false;   // main thread only

void serve(WebKitURISchemeRequest *request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // A page's own address (no file name extension) is the single page's document.
  if (path.find('.') == std::string::npos)
    path = "/index.html";
  std::string file = g_root + path;
  gchar *bytes = nullptr;
  gsize size = 0;
  if (file.find("..") != std::string::npos ||
      !g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char *type = g_str_has_suffix(file.c_str(), ".js")     ? "text/javascript"
                     : g_str_has_suffix(file.c_str(), ".html") ? "text/html"
                     : g_str_has_suffix(file.c_str(), ".css")  ? "text/css"
                     : g_str_has_suffix(file.c_str(), ".svg")  ? "image/svg+xml"
                                                               : "application/octet-stream";
  GInputStream *stream =
      g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
  g_object_unref(stream);
}

// Asks the page whether the selector matches; asks again a moment later until it does.
gboolean check(gpointer view) {
  std::string script =
      "document.querySelector(" + std::string("'") + g_selector + "'" + ") !== null";
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject *source, GAsyncResult *result, gpointer) {
        JSCValue *value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value != nullptr && jsc_value_to_boolean(value) && !g_ready) {
          g_ready = true;
          g_print("ready\n");
          fflush(stdout);
        }
        if (value != nullptr)
          g_object_unref(value);
      },
      nullptr);
  return g_ready ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    g_printerr("usage: %s <folder> <page path> <selector>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  g_selector = argv[3];
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  WebKitWebView *view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, (std::string("app://localhost") + argv[2]).c_str());
  gtk_widget_show_all(window);
  g_timeout_add(200, check, view);
  gtk_main();
  g_object_unref(context);
  return 0;
}
