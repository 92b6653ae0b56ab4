#include "host/config/scopes.hpp"

#include <algorithm>
#include <array>
#include <regex>
#include <system_error>

namespace quelvar::host {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRulePrefix = 64;

bool has_control_char(std::string_view s) noexcept {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

} // namespace

std::optional<fs::path> normalize_scope_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  // S1: absolute first, then weakly_canonical: links of the existing prefix are resolved
  // the way the kernel would, and ".." in the missing tail is folded lexically.
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) {
    return std::nullopt;
  }
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  if (ec) {
    return std::nullopt;
  }
  canonical = canonical.lexically_normal();
  // "a/b/" and "a/b" name the same entry; drop the empty last element.
  if (canonical.has_relative_path() && !canonical.has_filename()) {
    canonical = canonical.parent_path();
  }
  return canonical;
}

bool path_within(const fs::path &path, const fs::path &folder, bool include_folder) noexcept {
  // S2: compare component by component.
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty() && std::next(f) == folder.end()) {
      break; // a trailing separator on the folder
    }
    if (p == path.end() || *p != *f) {
      return false;
    }
  }
  if (p == path.end()) {
    return include_folder;
  }
  return true;
}

bool opener_url_in_scope(std::string_view url) noexcept {
  if (has_control_char(url)) { // S3
    return false;
  }
  static constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://",
                                                             "https://"};
  return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                     [&](std::string_view p) { return url.substr(0, p.size()) == p; });
}

bool shell_address_allowed(std::string_view address) {
  if (has_control_char(address)) { // S3
    return false;
  }
  // std::regex's \w follows the classic "C" locale here: ASCII letters, digits and "_".
  static const std::regex kRule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)",
                                std::regex::ECMAScript);
  // The shortest text the rule can match is "https://" plus two characters, so testing a
  // bounded prefix decides it exactly; it also keeps the recursive matcher of libstdc++
  // from overflowing the stack on a huge address.
  const std::string_view head = address.substr(0, kRulePrefix);
  return std::regex_search(head.begin(), head.end(), kRule);
}

} // namespace quelvar::host
