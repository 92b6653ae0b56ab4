#pragma once
// Test helpers: a temporary folder, a DesktopUi that answers as told, and a way to call a
// service and wait for its reply while the GLib main loop runs (as it does in the host).

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/services/desktop_ui.hpp"
#include "host/services/service.hpp"

namespace quelvar::host::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-svc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path = std::filesystem::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
};

inline HostCall make_call(std::string service, std::string operation,
                          nlohmann::json args = nlohmann::json::object()) {
  HostCall call;
  call.service = std::move(service);
  call.operation = std::move(operation);
  call.args = std::move(args);
  return call;
}

/// Runs the call and waits (iterating the default main context) for its one reply.
inline HostReply call_and_wait(Service &service, HostCall call,
                               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  struct Slot {
    std::mutex mutex;
    std::optional<HostReply> reply;
    int count = 0;
  };
  auto slot = std::make_shared<Slot>();
  service.call(std::move(call), [slot](HostReply r) {
    std::lock_guard lock(slot->mutex);
    ++slot->count;
    slot->reply = std::move(r);
  });
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(slot->mutex);
      if (slot->reply) {
        return *slot->reply;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("no reply in time");
    }
    if (!g_main_context_iteration(nullptr, FALSE)) {
      g_usleep(1000);
    }
  }
}

/// Answers dialogs with preset values and records what it was asked.
class TestUi : public DesktopUi {
public:
  std::optional<std::string> save_answer; ///< what save_dialog picks
  bool confirm_answer = false;
  std::vector<std::string> log; ///< one line per request
  std::mutex callbacks_mutex;
  std::vector<std::pair<std::uint32_t, nlohmann::json>> callbacks; ///< guarded by the mutex

  void show_message(const std::string &title, const std::string &message,
                    const std::string &kind) override {
    log.push_back("message|" + title + "|" + message + "|" + kind);
  }
  void confirm(const std::string &title, const std::string &message, const std::string &ok_label,
               const std::string &cancel_label, const std::string &kind,
               std::function<void(bool)> done) override {
    log.push_back("confirm|" + title + "|" + message + "|" + ok_label + "|" + cancel_label + "|" +
                  kind);
    done(confirm_answer);
  }
  void save_dialog(const std::string &default_path, const std::vector<DialogFilter> &filters,
                   std::function<void(std::optional<std::string>)> done) override {
    std::string line = "save|" + default_path;
    for (const auto &f : filters) {
      line += "|" + f.name + ":";
      for (const auto &e : f.extensions) {
        line += e + ",";
      }
    }
    log.push_back(line);
    done(save_answer);
  }
  void run_page_callback(std::uint32_t callback_id, const nlohmann::json &data) override {
    std::lock_guard lock(callbacks_mutex);
    callbacks.emplace_back(callback_id, data);
  }
};

} // namespace quelvar::host::testing
