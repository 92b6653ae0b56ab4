#pragma once
// Owning handles for GLib/GObject values. Copy is deleted, move empties the source.
// Main thread only unless the wrapped type says otherwise.

#include <glib-object.h>

#include <memory>
#include <string>

namespace quelvar::shell {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};

/// Holds one reference to a GObject-derived `T`.
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T> GObjectPtr<T> adopt(T *object) noexcept { return GObjectPtr<T>(object); }

/// Adds a reference to an object the caller does not own ("transfer none").
template <typename T> GObjectPtr<T> retain(T *object) noexcept {
  return GObjectPtr<T>(object == nullptr ? nullptr : static_cast<T *>(g_object_ref(object)));
}

struct GErrorFree {
  void operator()(GError *error) const noexcept {
    if (error != nullptr) {
      g_error_free(error);
    }
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
/// Text allocated by GLib (g_free).
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

inline std::string error_text(const GError *error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

} // namespace quelvar::shell
