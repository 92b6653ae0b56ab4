/*
 * Shows the host's message, confirm and save dialogs with GTK, and passes data to the page by
 * running a script in its web view. With scripted answers present, the dialog methods build no
 * widget and answer from the script before they return. Otherwise they show the dialog and return
 * at once, and connect_response later calls the handler and destroys the dialog. attach() supplies
 * the window and view that the other methods use.
 */
#include "gtk_desktop_ui.hpp"

#include <filesystem>
#include <iostream>

#include "gobject_ptr.hpp"
#include "main_thread.hpp"

namespace quelvar::shell {

namespace {

// An unknown or empty kind falls back to the information icon.
GtkMessageType message_type(const std::string &kind) {
  if (kind == "warning") {
    return GTK_MESSAGE_WARNING;
  }
  if (kind == "error") {
    return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

template <typename F> void connect_response(GtkWidget *dialog, F on_response) {
  // The closure owns the handler; GLib frees it with the connection.
  auto boxed = std::make_unique<F>(std::move(on_response));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog *d, gint response, gpointer data) {
        // The handler is called from GLib's C code, which a C++ exception must not pass through.
        try {
          (*static_cast<F *>(data))(response);
        } catch (const std::exception &e) {
          std::cerr << "[Host] dialog handler failed: " << e.what() << '\n';
        }
        // Comes after the handler, because the save handler still reads from its chooser. Any
        // response closes the dialog, whether from a button or from closing the window.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      boxed.release(),
      +[](gpointer data, GClosure *) { std::unique_ptr<F>(static_cast<F *>(data)); },
      G_CONNECT_DEFAULT);
}

} // namespace

GtkDesktopUi::GtkDesktopUi(std::unique_ptr<DialogAnswers> answers) : answers_(std::move(answers)) {}

// Takes no reference to either object; the pointers are merely stored.
void GtkDesktopUi::attach(GtkWindow *window, WebKitWebView *view) noexcept {
  window_ = window;
  view_ = view;
}

void GtkDesktopUi::show_message(const std::string &title, const std::string &message,
                                const std::string &kind) {
  if (answers_) {
    answers_->record(
        {{"dialog", "message"}, {"title", title}, {"message", message}, {"kind", kind}});
    return;
  }
  // The text goes through "%s" so that a percent sign in it, as in "100%", is shown and not read
  // as a format.
  GtkWidget *dialog =
      gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(kind),
                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Quelvar Suite" : title.c_str());
  connect_response(dialog, [](gint) {});
  gtk_widget_show(dialog); // not run modally: alert() returns at once
}

void GtkDesktopUi::confirm(const std::string &title, const std::string &message,
                           const std::string &ok_label, const std::string &cancel_label,
                           const std::string &kind, std::function<void(bool)> done) {
  if (answers_) {
    auto answer = answers_->next({{"dialog", "confirm"},
                                  {"title", title},
                                  {"message", message},
                                  {"okLabel", ok_label},
                                  {"cancelLabel", cancel_label},
                                  {"kind", kind}});
    // A missing answer or one that is not a boolean counts as a refusal.
    done(answer && answer->is_boolean() && answer->get<bool>());
    return;
  }
  GtkWidget *dialog = gtk_message_dialog_new(window_, GTK_DIALOG_MODAL, message_type(kind),
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Quelvar Suite" : title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), cancel_label.empty() ? "Cancel" : cancel_label.c_str(),
                        GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.empty() ? "OK" : ok_label.c_str(),
                        GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Only the OK button gives true; Cancel, Escape and closing the window all give false, so `done`
  // hears about each outcome.
  connect_response(dialog, [done = std::move(done)](gint r) { done(r == GTK_RESPONSE_OK); });
  gtk_widget_show(dialog);
}

void GtkDesktopUi::save_dialog(const std::string &default_path,
                               const std::vector<host::DialogFilter> &filters,
                               std::function<void(std::optional<std::string>)> done) {
  if (answers_) {
    nlohmann::json shown_filters = nlohmann::json::array();
    for (const auto &f : filters) {
      shown_filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    }
    auto answer = answers_->next(
        {{"dialog", "save"}, {"defaultPath", default_path}, {"filters", shown_filters}});
    // Anything but a text, including null and an empty queue, means cancelled.
    done(answer && answer->is_string() ? std::optional(answer->get<std::string>()) : std::nullopt);
    return;
  }
  GtkWidget *dialog =
      gtk_file_chooser_dialog_new("Save", window_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto *chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!default_path.empty()) {
    const std::filesystem::path p(default_path);
    // For /home/u/report.pdf, where /home/u exists, the dialog opens in /home/u and proposes
    // report.pdf. If the path is itself a folder, the call below replaces the parent with it and
    // no name is proposed.
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path())) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    }
    if (std::filesystem::is_directory(p)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else if (p.has_filename()) {
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    }
  }
  for (const auto &f : filters) {
    GtkFileFilter *filter = gtk_file_filter_new(); // floating; the chooser sinks it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto &ext : f.extensions) {
      // Extensions are expected without a dot: "pdf" becomes "*.pdf".
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // The raw `chooser` pointer is the dialog itself, still alive here because connect_response
  // destroys it only after this handler.
  connect_response(dialog, [done = std::move(done), chooser](gint r) {
    if (r != GTK_RESPONSE_ACCEPT) {
      done(std::nullopt);
      return;
    }
    // The result is null when the choice has no local path, which is reported like a cancelled
    // dialog. The handle frees GLib's text.
    GCharPtr file(gtk_file_chooser_get_filename(chooser));
    done(file ? std::optional<std::string>(file.get()) : std::nullopt);
  });
  gtk_widget_show(dialog);
}

// Builds the script on the calling thread and leaves the web view to the main thread. Callback 7
// with {"end":3} becomes runHostCallback(7, {"end":3}), guarded so that a page without the bridge
// ignores it. The dump escapes non-ASCII characters and replaces invalid UTF-8 instead of
// throwing.
void GtkDesktopUi::run_page_callback(std::uint32_t callback_id, const nlohmann::json &data) {
  // The page's bridge settles or streams through its own callback table.
  std::string script = "window.__hostBridge && window.__hostBridge.runHostCallback(" +
                       std::to_string(callback_id) + ", " +
                       data.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
  // The closure keeps `this`, so the object must outlive what is still queued for the main thread.
  run_on_main([this, script = std::move(script)] {
    // Without a view the data is dropped silently.
    if (view_ == nullptr) {
      return;
    }
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

} // namespace quelvar::shell
