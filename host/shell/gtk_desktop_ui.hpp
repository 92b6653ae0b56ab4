#pragma once
// The services' view of the window system on Linux: GTK dialogs and page callbacks.
// Constructed before GTK starts (the services are made before the window exists); the
// window and view are attached once they exist. Every member except run_page_callback
// runs on the main thread only.

#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "dialog_answers.hpp"
#include "host/services/desktop_ui.hpp"

namespace quelvar::shell {

class GtkDesktopUi : public host::DesktopUi {
public:
  explicit GtkDesktopUi(std::unique_ptr<DialogAnswers> answers);

  /// Main thread; both outlive every later call (they live until the loop ends).
  void attach(GtkWindow *window, WebKitWebView *view) noexcept;

  void show_message(const std::string &title, const std::string &message,
                    const std::string &kind) override;
  void confirm(const std::string &title, const std::string &message, const std::string &ok_label,
               const std::string &cancel_label, const std::string &kind,
               std::function<void(bool)> done) override;
  void save_dialog(const std::string &default_path, const std::vector<host::DialogFilter> &filters,
                   std::function<void(std::optional<std::string>)> done) override;
  /// Any thread: marshals to the main thread and runs the page's callback there.
  void run_page_callback(std::uint32_t callback_id, const nlohmann::json &data) override;

private:
  std::unique_ptr<DialogAnswers> answers_; ///< test hook; null in normal runs
  GtkWindow *window_ = nullptr;            ///< not owned; main thread only
  WebKitWebView *view_ = nullptr;          ///< not owned; main thread only
};

} // namespace quelvar::shell
