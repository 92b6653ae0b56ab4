/*
 * Chooses the data and download folders: a path given by the caller wins and is made absolute,
 * otherwise GLib's user folders apply.
 */
#include <glib.h>

#include "shell.hpp"

namespace quelvar::shell {

host::AppDirs app_dirs(const std::string &identifier,
                       const std::optional<std::filesystem::path> &root,
                       const std::optional<std::filesystem::path> &downloads) {
  host::AppDirs dirs;
  // On Linux the data and local data folders are one folder ($XDG_DATA_HOME/<identifier>).
  const std::filesystem::path base =
      root ? std::filesystem::absolute(*root)
           : std::filesystem::path(g_get_user_data_dir()) / identifier;
  // A given root is used without the identifier: /tmp/t stays /tmp/t.
  dirs.data = base;
  dirs.local_data = base;
  if (downloads) {
    dirs.downloads = std::filesystem::absolute(*downloads);
  } else if (const char *d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); d != nullptr) {
    dirs.downloads = d;
  } else {
    // GLib returns null when no download folder is configured.
    dirs.downloads = std::filesystem::path(g_get_home_dir()) / "Downloads";
  }
  return dirs;
}

} // namespace quelvar::shell
