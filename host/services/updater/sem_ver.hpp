#pragma once
// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and its precedence:
// numeric parts compare as numbers, a pre-release sorts before its release, pre-release
// identifiers compare numerically when both are numeric, and build metadata is ignored.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::host::updater {

class SemVer {
public:
  /// Parses `text`; nullopt when it is not a semantic version.
  static std::optional<SemVer> parse(std::string_view text);

  std::strong_ordering operator<=>(const SemVer &other) const;
  bool operator==(const SemVer &other) const { return (*this <=> other) == 0; }

  /// The version as it was written.
  const std::string &text() const noexcept { return text_; }

private:
  std::uint64_t major_ = 0, minor_ = 0, patch_ = 0;
  std::vector<std::string> pre_; ///< pre-release identifiers; empty for a release
  std::string text_;
};

} // namespace quelvar::host::updater
