#pragma once
// Hands an address or a file to the desktop's default handler (GIO).
//
// Test hook: when the environment variable QUELVAR_TEST_OPEN_LOG names a file, nothing is
// launched; each address is appended to that file as one line instead. It is read at every
// call and only when set, so end-to-end tests never start a real browser or viewer.

#include <string>

namespace quelvar::host {

class SystemLauncher {
public:
  virtual ~SystemLauncher() = default;
  /// Opens `uri` with its default handler; blocking, so call it off the main thread.
  /// Throws std::runtime_error with the system's reason when nothing could be launched.
  virtual void open_uri(const std::string &uri);
  /// The file: address of an absolute path.
  static std::string file_uri(const std::string &absolute_path);
};

} // namespace quelvar::host
