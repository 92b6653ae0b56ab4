/*
 * Wraps GIO's C-style calls in C++ ones: a GError or string that GLib allocates goes into a
 * unique_ptr whose deleter calls the matching free function, and a failure becomes a
 * std::runtime_error.
 */
#include "host/services/system_launcher.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace quelvar::host {
namespace {

struct GErrorDeleter {
  void operator()(GError *e) const noexcept { g_error_free(e); }
};
struct GFreeDeleter {
  void operator()(gchar *p) const noexcept { g_free(p); }
};

} // namespace

void SystemLauncher::open_uri(const std::string &uri) {
  if (const char *log = std::getenv("QUELVAR_TEST_OPEN_LOG"); log != nullptr && *log != '\0') {
    std::ofstream out(log, std::ios::app);
    out << uri << '\n';
    // A file that could not be opened leaves the stream in a failed state, so this one check
    // covers opening, writing and flushing.
    if (!out.flush()) {
      throw std::runtime_error(std::string("cannot write the open log ") + log);
    }
    return;
  }
  GError *raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    throw std::runtime_error("cannot open " + uri + ": " + (error ? error->message : "no handler"));
  }
}

std::string SystemLauncher::file_uri(const std::string &absolute_path) {
  GError *raw = nullptr;
  std::unique_ptr<gchar, GFreeDeleter> uri(g_filename_to_uri(absolute_path.c_str(), nullptr, &raw));
  if (!uri) {
    std::unique_ptr<GError, GErrorDeleter> error(raw);
    throw std::runtime_error("cannot name " + absolute_path +
                             " as an address: " + (error ? error->message : "invalid path"));
  }
  // The characters are copied into the returned string before uri frees its buffer.
  return uri.get();
}

} // namespace quelvar::host
