#pragma once
// The maker's update manifest, read for one platform:
//
//   { "version": "1.2.1", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//     "platforms": { "linux-x86_64": { "url": "https://...", "signature": "<Base64>" } } }
//
// version is required and must be a semantic version; notes may be absent; pub_date may
// be absent but, when present, must be an RFC 3339 date-time; the platform entry must
// exist and carry both url and signature as non-empty texts.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/services/updater/sem_ver.hpp"

namespace quelvar::host::updater {

/// The manifest key of the platform this program is built for. "windows-x86_64" is the
/// Windows installer's key; it is not built here.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

/// A manifest that cannot be used; the message is the updater's error text.
class ManifestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct UpdateManifest {
  SemVer version;
  std::string notes;                   ///< empty when absent
  std::optional<std::string> pub_date; ///< as written; validated
  std::string url;                     ///< package address (policy checked by the fetcher)
  std::string signature;               ///< Base64 minisign signature file
  nlohmann::json raw;                  ///< the whole manifest, for the page

  /// Parses `text` for platform `platform`. Throws ManifestError naming the problem.
  static UpdateManifest parse(std::string_view text, std::string_view platform = kPlatformKey);
};

/// Checks that a verified package may be installed for the offer `offered` over the running
/// version: its signed trusted comment names exactly the offered version, as the field
/// "version:<version>" (fields are separated by blanks or tabs, like minisign's own
/// "timestamp:<seconds>" and "file:<name>"), and that version is newer than `running`. So a
/// package signed for one release cannot be offered as another. Throws ManifestError naming
/// what fails.
void check_signed_version(std::string_view trusted_comment, const SemVer &offered,
                          const SemVer &running);

/// True when `text` is an RFC 3339 date-time with a valid calendar date and time.
bool is_rfc3339(std::string_view text);

} // namespace quelvar::host::updater
