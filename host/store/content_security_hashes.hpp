#pragma once
// Content-security hashes a store carries for its pages.

#include <string>
#include <utility>
#include <vector>

namespace quelvar::store {

/// Hashes ("sha256-…") of inline scripts and styles that a content-security policy would
/// have to allow. The desktop configuration sets no such policy, so both lists are empty
/// and pages are served exactly as stored; they are kept as data so a configuration that
/// adds a policy has a place to put them.
struct ContentSecurityHashes {
  /// Hashes that apply to every page.
  std::vector<std::string> global;
  /// Hashes per HTML file: (store path, hashes).
  std::vector<std::pair<std::string, std::vector<std::string>>> per_html_file;
};

} // namespace quelvar::store
