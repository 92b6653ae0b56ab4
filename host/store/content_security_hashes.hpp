#pragma once
// Content-security hashes a store carries for its pages.

#include <string>
#include <utility>
#include <vector>

namespace quelvar::store {

/// Hashes ("sha256-…") of inline scripts and styles that a content-security policy would
/// have to allow. Both lists are empty: the policy the front end's build writes already names
/// the hashes of its pages' inline scripts (see FrontEndSettings), so pages are served exactly
/// as stored; the lists are kept as data for a store whose policy is made elsewhere.
struct ContentSecurityHashes {
  /// Hashes that apply to every page.
  std::vector<std::string> global;
  /// Hashes per HTML file: (store path, hashes).
  std::vector<std::pair<std::string, std::vector<std::string>>> per_html_file;
};

} // namespace quelvar::store
