// Shared core header: small ASCII text helpers used by the parsers of every module.
#pragma once

#include <string>
#include <string_view>

namespace quelvar::gateway {

inline constexpr std::string_view kBlanks = " \t";         // inside header values
inline constexpr std::string_view kWhitespace = " \t\r\n"; // around whole lines and fields

// `s` without leading and trailing characters of `chars`.
std::string_view trim(std::string_view s, std::string_view chars = kBlanks);
// The value of one hexadecimal digit, or -1.
int hex_value(char c);
// ASCII letters lowered; other bytes (UTF-8 included) unchanged.
std::string lower_ascii(std::string_view s);
std::string upper_ascii(std::string_view s);
// `value` with every byte but the unreserved ones (letters, digits, "-._~") and those in `keep`
// percent-encoded (upper-case hex), as in a URL's path or query.
std::string percent_encode(std::string_view value, std::string_view keep = {});

} // namespace quelvar::gateway
