#pragma once
// Where host operations may reach: file paths for the file service and the opener, and
// addresses for the opener and the shell.
//
// Invariants (each cited where it is enforced in scopes.cpp):
//  S1. A path is made absolute and normalised (".", "..", repeated separators, symbolic
//      links of its existing part) BEFORE any scope test; the raw spelling is never
//      compared, so no spelling can walk out of a folder.
//  S2. "Below a folder" compares whole path components, never string prefixes:
//      "<data>-evil/x" is not below "<data>".
//  S3. Addresses containing control characters are refused before any pattern test.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::host {

/// Absolute, normalised form of `path` with the symbolic links of its longest existing
/// prefix resolved; relative paths are taken from the current directory. nullopt for an
/// empty path, a path holding a NUL byte, or one the file system cannot resolve.
std::optional<std::filesystem::path> normalize_scope_path(std::string_view path);

/// True when normalised `path` is `folder` itself (only when `include_folder`) or lies at
/// any depth below it. Both arguments must come from `normalize_scope_path`.
bool path_within(const std::filesystem::path &path, const std::filesystem::path &folder,
                 bool include_folder) noexcept;

/// The opener's address scope: "mailto:*", "tel:*", "http://*" or "https://*".
bool opener_url_in_scope(std::string_view url) noexcept;

/// The shell's built-in address rule "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+", with
/// \w as the ASCII word characters.
bool shell_address_allowed(std::string_view address);

} // namespace quelvar::host
