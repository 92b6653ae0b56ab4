#pragma once
// Whose page the view shows: the origin of the last load that committed. Calls that do not
// name their origin are judged by it, never by the view's address, which already names a
// navigation still in progress (or one the shell stopped) while the old page runs on.
// Main thread only.

#include <optional>
#include <string>

#include "page_origin.hpp"

namespace quelvar::shell {

class ShownPage {
public:
  /// A load of `uri` committed: its page is now the one shown.
  void committed(const char *uri) { origin_ = origin_of(uri); }
  /// The shown page's origin; nullopt before the first commit or for an opaque one.
  const std::optional<std::string> &origin() const noexcept { return origin_; }

private:
  std::optional<std::string> origin_;
};

} // namespace quelvar::shell
